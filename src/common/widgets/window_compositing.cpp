/*
 * Tells whether see-through windows are blended with what lies behind them. An override wins;
 * otherwise the X server is asked when running on xcb, and other platforms answer true.
 */
#include "common/widgets/window_compositing.h"

#include <QGuiApplication>
#include <QString>

#if QT_CONFIG(xcb) && __has_include(<xcb/xcb.h>)
#include <cstdlib>
#include <xcb/xcb.h>
#define VANTOREL_ASK_X11 1
#endif

namespace vantorel::common {

namespace {

// One value shared by the setter and the query; empty means no override.
std::optional<bool>& forced()
{
    static std::optional<bool> value;
    return value;
}

#ifdef VANTOREL_ASK_X11
// A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
bool x11CompositorRuns()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // The null name makes xcb read DISPLAY, so ":0.1" gives screen 1. On success the host string
    // is ours to free.
    if (xcb_parse_display(nullptr, &host, &display, &screen))
        std::free(host);
    const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S") + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return true;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    // A missing owner reply counts as no compositor, whereas a missing connection or atom counts
    // as one.
    const bool runs = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return runs;
}
#endif

} // namespace

bool windowsComposite()
{
    if (forced())
        return *forced();
#ifdef VANTOREL_ASK_X11
    // A build with xcb support can still run on another platform plugin, so this is checked at run
    // time.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return x11CompositorRuns();
#endif
    return true;
}

void setWindowsCompositeOverride(std::optional<bool> composite)
{
    forced() = composite;
}

} // namespace vantorel::common
