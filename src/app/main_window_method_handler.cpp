/*
 * Builds the function that answers calls on the main window's channel. It matches the method name,
 * acts on the container or the window, and returns a status object, or nullopt for an unknown
 * name. The container is captured by reference and must outlive the handler; the window is a
 * QPointer, which turns null if the window is destroyed first.
 */
#include "app/main_window_method_handler.h"

#include "app/deep_link.h"
#include "common/widgets/bring_forward.h"
#include "features/calendar/view_models/projects_stream_provider.h"

#include <QJsonObject>

namespace vantorel::app {

platform::WindowMethodHandler mainWindowMethodHandler(state::ProviderContainer& container, QPointer<QWidget> mainWindow)
{
    return [&container, mainWindow](const QString& method, const QJsonValue& arguments, int) -> std::optional<QJsonValue> {
        if (method == u"todo-toggle" || method == u"tasks-mutated") {
            container.invalidate(calendar::projectsStreamProvider);
            return QJsonObject{{QStringLiteral("status"), QStringLiteral("ack")}};
        }
        if (method == u"request-focus") {
            if (mainWindow)
                common::bringForward(*mainWindow);
            return QJsonObject{{QStringLiteral("status"), QStringLiteral("focused")}};
        }
        if (method == u"open-link") {
            // A missing or non-string "url" reads as an empty string, which keepDeepLink refuses,
            // so the answer is "ignored".
            const QString url = arguments.toObject().value(QStringLiteral("url")).toString();
            const bool kept = keepDeepLink(url, container);
            if (kept && mainWindow)
                common::bringForward(*mainWindow);
            return QJsonObject{{QStringLiteral("status"), kept ? QStringLiteral("opened") : QStringLiteral("ignored")}};
        }
        return std::nullopt;
    };
}

} // namespace vantorel::app
