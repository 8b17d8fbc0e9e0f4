/*
 * Finds a "--url=" link among the start arguments and either keeps it in this process or passes it
 * to a main window that already runs. Here keepDeepLink is the one way into urlStateProvider, and
 * it asks isUnderReleaseSite first. handOverDeepLink sends the link without that check, because
 * the receiving window's handler calls keepDeepLink itself.
 */
#include "app/deep_link.h"

#include "app/environment.h"
#include "common/services/url_state_provider.h"
#include "core/log.h"
#include "platform/window_channel/window_channel.h"

#include <QJsonObject>
#include <QUrl>

namespace vantorel::app {

namespace {

const QString urlPrefix = QStringLiteral("--url=");

// An explicit port wins, else the scheme decides: an https link without a port and one with ":443"
// both give 443. Other schemes without a port give -1 and so compare equal.
int effectivePort(const QUrl& url)
{
    const QString scheme = url.scheme();
    const int fallback = scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1;
    return url.port(fallback);
}

QString withoutTrailingSlash(QString path)
{
    // A loop, as several slashes may follow each other: "/app//" becomes "/app", and "/" becomes
    // an empty path.
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString openLinkMethod() { return QStringLiteral("open-link"); }
QJsonObject openLinkArguments(const QString& link) { return QJsonObject{{QStringLiteral("url"), link}}; }

void logHandOver(const std::optional<QJsonValue>& answer)
{
    const QString status = answer ? answer->toObject().value(QStringLiteral("status")).toString() : QStringLiteral("no answer");
    vlog::info("[Startup] the link went to the running main window: ", status);
}

} // namespace

bool isUnderReleaseSite(const QString& link, const QString& base)
{
    // Strict parsing makes a malformed link invalid, where Qt's default mode would try to repair
    // it.
    const QUrl url(link, QUrl::StrictMode);
    const QUrl site(base, QUrl::StrictMode);
    if (!url.isValid() || !site.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return false;
    if (url.scheme() != site.scheme() || url.host() != site.host() || effectivePort(url) != effectivePort(site))
        return false;
    const QString sitePath = withoutTrailingSlash(site.path());
    const QString path = url.path();
    // An empty site path admits the whole host. Otherwise the added slash keeps segments whole:
    // for the site path "/app", "/app/x" passes and "/apple" does not.
    return sitePath.isEmpty() || path == sitePath || path.startsWith(sitePath + u'/');
}

std::optional<QString> deepLinkArgument(const QStringList& arguments)
{
    const auto found = std::find_if(arguments.begin(), arguments.end(),
                                    [](const QString& a) { return a.startsWith(urlPrefix); });
    if (found == arguments.end())
        return std::nullopt;
    // A bare "--url=" gives an empty link rather than nullopt; keepDeepLink then refuses it as an
    // invalid URL.
    return found->mid(urlPrefix.size());
}

bool keepDeepLink(const QString& link, state::ProviderContainer& container)
{
    if (!isUnderReleaseSite(link, releaseSiteBaseUrl()))
        return false;
    container.setState(common::urlStateProvider, std::optional(link));
    // The link's query and fragment carry one-time codes or tokens: they stay out of the log.
    vlog::info("Set URL state (Windows): ", vlog::linkForLog(link));
    return true;
}

bool handleDeepLinkArgs(const QStringList& arguments, state::ProviderContainer& container)
{
    const std::optional<QString> link = deepLinkArgument(arguments);
    return link && keepDeepLink(*link, container);
}

QCoro::Task<bool> handOverDeepLink(QStringList arguments)
{
    constexpr int mainWindowId = 0;
    const std::optional<QString> link = deepLinkArgument(arguments);
    // Without a link the channel is not even asked, so a plain start goes straight on.
    if (!link || !co_await platform::WindowChannel::isWindowOpen(mainWindowId))
        co_return false;
    // The sender takes no calls itself: its channel never listens.
    platform::WindowChannel sender(-1);
    const std::optional<QJsonValue> answer = co_await sender.invokeMethod(mainWindowId, openLinkMethod(), openLinkArguments(*link));
    logHandOver(answer);
    // The receiver's status is only logged: a link it answers with "ignored" ends this start as
    // well.
    co_return true;
}

} // namespace vantorel::app
