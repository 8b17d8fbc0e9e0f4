#include "app/deep_link.h"

#include "app/release_site.h"
#include "app/url_state_provider.h"
#include "core/log.h"

#include <QUrl>

namespace vantorel::app {

namespace {

const QString urlPrefix = QStringLiteral("--url=");

int effectivePort(const QUrl& url)
{
    const QString scheme = url.scheme();
    const int fallback = scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1;
    return url.port(fallback);
}

QString withoutTrailingSlash(QString path)
{
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

bool isUnderReleaseSite(const QString& link, const QString& base)
{
    const QUrl url(link, QUrl::StrictMode);
    const QUrl site(base, QUrl::StrictMode);
    if (!url.isValid() || !site.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return false;
    if (url.scheme() != site.scheme() || url.host() != site.host() || effectivePort(url) != effectivePort(site))
        return false;
    const QString sitePath = withoutTrailingSlash(site.path());
    const QString path = url.path();
    return sitePath.isEmpty() || path == sitePath || path.startsWith(sitePath + u'/');
}

void handleDeepLinkArgs(const QStringList& arguments, state::ProviderContainer& container)
{
    const auto found = std::find_if(arguments.begin(), arguments.end(),
                                    [](const QString& a) { return a.startsWith(urlPrefix); });
    if (found == arguments.end())
        return;
    const QString link = found->mid(urlPrefix.size());
    if (!isUnderReleaseSite(link, releaseSiteBaseUrl()))
        return;
    container.setState(urlStateProvider, std::optional(link));
    // The link's query and fragment carry one-time codes or tokens: they stay out of the log.
    const QString shown = QUrl(link).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    vlog::info("Set URL state (Windows): ", shown);
}

} // namespace vantorel::app
