// The web engine module's entry: the application resolves this one function
// when it opens its first web view.
#include "platform/web_engine/engine_web_page.h"

#include <QQuickWindow>
#include <QtGlobal>

#if defined(_WIN32)
#define VANTOREL_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define VANTOREL_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

VANTOREL_MODULE_EXPORT vantorel::platform::WebPageEngine*
vantorelCreateWebPageEngine(const vantorel::platform::WebProfileChoice& profile,
                            vantorel::platform::WebPageEngineHooks hooks, QWidget* parent)
{
    // The engine draws through OpenGL; it is the scene graph's default only on some
    // systems, and no Quick window exists before the first page.
    static const bool graphicsChosen = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        return true;
    }();
    Q_UNUSED(graphicsChosen);
    return new vantorel::platform::EngineWebPage(profile, std::move(hooks), parent);
}
