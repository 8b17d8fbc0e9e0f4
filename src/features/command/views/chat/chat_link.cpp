/*
 * Decides whether an address from a chat may be opened, and either passes it to the launcher or
 * tells the user it was refused. Both public functions rest on the same check, so they agree on
 * what is refused.
 */
#include "features/command/views/chat/chat_link.h"

#include "common/services/snack_bar_host.h"
#include "common/services/url_launcher_service.h"
#include "core/log.h"
#include "platform/url_launcher/link_text.h"

namespace vantorel::command {

namespace {

constexpr std::chrono::milliseconds refusalDuration{4000};

} // namespace

bool isOpenableChatLink(const QString& url)
{
    const std::optional<QUrl> parsed = platform::parseLinkText(url.trimmed());
    return parsed && platform::isOpenableTextLink(*parsed);
}

bool openChatLink(QWidget* context, const QString& url, const QString& invalidMessage)
{
    if (!isOpenableChatLink(url)) {
        vlog::warn("[ChatLink] Refused to open a link that is not http, https or mailto");
        // A context without a snack bar host gets no message, but the link is refused all the
        // same.
        if (common::SnackBarHost* host = common::findSnackBarHost(context))
            host->showSnackBar(invalidMessage, refusalDuration, common::SnackBarColor::red);
        return false;
    }
    return common::UrlLauncherService::launch(url, context);
}

} // namespace vantorel::command
