#pragma once

#include <QString>
#include <QStringList>

namespace vantorel::devserver {

// Where links and verify redirects may lead: the site URL itself, the
// application's link pages below it ("/email-confirmation", "/reset-password",
// with any query), and the configured redirect URLs (exact, or a prefix when the
// entry ends in "*"). Any other page of the site is refused too: a link's tokens
// must not reach a page that a user could have uploaded. Anything else, and no
// address at all, becomes the site URL.
class RedirectPolicy {
public:
    explicit RedirectPolicy(QString siteUrl);

    void setAllowList(QStringList urls) { allowList_ = std::move(urls); }
    const QString& siteUrl() const { return siteUrl_; }

    QString resolve(const QString& requested) const;
    bool allows(const QString& url) const;

private:
    QString siteUrl_;
    QStringList allowList_;
};

} // namespace vantorel::devserver
