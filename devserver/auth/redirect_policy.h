#pragma once

#include <QString>
#include <QStringList>

namespace vantorel::devserver {

// Where links and verify redirects may lead: addresses on the site URL's origin
// and the configured redirect URLs (exact, or a prefix when the entry ends in
// "*"). Anything else, and no address at all, becomes the site URL.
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
