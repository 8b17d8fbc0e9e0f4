/*
 * Parses link text, checks its scheme and asks the system to open it, in that order. Every way out
 * without an opened link goes through maybeShowError, which looks for a snack bar host from the
 * context upwards and stays silent when there is none.
 */
#include "common/services/url_launcher_service.h"

#include "common/services/snack_bar_host.h"
#include "core/log.h"
#include "platform/url_launcher/link_text.h"
#include "platform/url_launcher/url_opener.h"

namespace vantorel::common {

namespace {

const QString invalidLink = QStringLiteral("유효하지 않은 링크입니다.");
const QString cannotOpen = QStringLiteral("링크를 열 수 없어요.");
constexpr std::chrono::milliseconds snackBarDuration{4000};

} // namespace

bool UrlLauncherService::launch(const QString& text, QWidget* context)
{
    const std::optional<QUrl> url = platform::parseLinkText(text.trimmed());
    if (!url) {
        maybeShowError(context, invalidLink);
        return false;
    }
    if (!platform::isOpenableTextLink(*url)) {
        // The log gets the scheme, not the address.
        vlog::warn("[UrlLauncher] Refused to open a link with the scheme \"", url->scheme(), "\"");
        maybeShowError(context, cannotOpen);
        return false;
    }
    // An exception from the opener becomes a false result here, so callers such as click handlers
    // need no try of their own.
    try {
        const bool opened = platform::systemUrlOpener().open(*url);
        if (!opened)
            maybeShowError(context, cannotOpen);
        return opened;
    } catch (const std::exception& e) {
        vlog::warn("[UrlLauncher] Could not open a link: ", e.what());
        maybeShowError(context, cannotOpen);
        return false;
    }
}

void UrlLauncherService::maybeShowError(QWidget* context, const QString& message)
{
    if (SnackBarHost* host = findSnackBarHost(context))
        host->showSnackBar(message, snackBarDuration);
}

} // namespace vantorel::common
