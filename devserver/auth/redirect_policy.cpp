/*
 * Decides whether a requested redirect address may be used and falls back to the site URL if not.
 * resolve asks allows, which parses the address strictly and then tries the site URL, the link
 * pages and the allow list in turn.
 */
#include "devserver/auth/redirect_policy.h"

#include <QUrl>

#include <algorithm>

namespace vantorel::devserver {

namespace {

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(-1) == b.port(-1);
}

const QStringList kLinkPages = {QStringLiteral("/email-confirmation"), QStringLiteral("/reset-password")};

// One of the link pages below the site URL, compared exactly as encoded: an
// encoded slash, a dot segment or a longer path does not match.
bool isLinkPage(const QUrl& url, const QUrl& site)
{
    if (!sameOrigin(url, site))
        return false;
    QString base = site.path(QUrl::FullyEncoded);
    // The site path /app/ becomes /app, which gives /app/reset-password without a double slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString path = url.path(QUrl::FullyEncoded);
    return std::any_of(kLinkPages.begin(), kLinkPages.end(), [&](const QString& page) { return path == base + page; });
}

} // namespace

RedirectPolicy::RedirectPolicy(QString siteUrl) : siteUrl_(std::move(siteUrl)) {}

bool RedirectPolicy::allows(const QString& url) const
{
    const QUrl parsed(url, QUrl::StrictMode);
    // Comes before the list, so no entry can admit a relative address or one with user info.
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty() || !parsed.userInfo().isEmpty())
        return false;
    if (url == siteUrl_ || isLinkPage(parsed, QUrl(siteUrl_)))
        return true;
    for (const QString& entry : allowList_) {
        if (entry.endsWith(QLatin1Char('*'))) {
            QString prefix = entry;
            while (prefix.endsWith(QLatin1Char('*')))
                prefix.chop(1);
            // An entry of just "*" leaves an empty prefix and is skipped; otherwise it would match
            // every address.
            if (!prefix.isEmpty() && url.startsWith(prefix))
                return true;
        } else if (url == entry) {
            return true;
        }
    }
    return false;
}

QString RedirectPolicy::resolve(const QString& requested) const
{
    return !requested.isEmpty() && allows(requested) ? requested : siteUrl_;
}

} // namespace vantorel::devserver
