#pragma once

#include <QString>

class QWidget;

namespace vantorel::common {

// Opens a link that came from text (a source link in a chat answer, a release
// page) with the system's default handler. Links without a scheme are taken
// as https; only http, https and mailto are opened. When it cannot, the user is
// told in a snack bar of the context's window (when it has one).
class UrlLauncherService {
public:
    UrlLauncherService() = delete;

    // Whether the link was opened. Never throws.
    static bool launch(const QString& text, QWidget* context = nullptr);

private:
    static void maybeShowError(QWidget* context, const QString& message);
};

} // namespace vantorel::common
