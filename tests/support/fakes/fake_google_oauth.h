#pragma once

#include "platform/url_launcher/url_opener.h"
#include "support/fakes/fake_service.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <memory>
#include <QSet>
#include <QStringList>
#include <optional>

// Google's OAuth 2.0 endpoints for installed apps: the authorization page
// (which answers at once with a 302 to the loopback redirect) and the token
// endpoint with its code and refresh grants. Codes are single-use and bound
// to their PKCE challenge and redirect address; the client id and secret are
// checked; a refresh answer carries no refresh_token.
namespace vantorel::testing {

class FakeGoogleOAuth : public FakeService {
public:
    FakeGoogleOAuth(QString clientId, QString clientSecret, QObject* parent = nullptr);

    // What the user does on the consent page.
    enum class Consent { grant, deny, narrowScope, wrongState };
    Consent consent = Consent::grant;
    // The lifetime of issued access tokens.
    qint64 expiresIn = 3599;
    // The next token answer fails with this status and `error` code.
    std::optional<std::pair<int, QString>> nextTokenFailure;

    // Valid: issued, neither expired nor revoked.
    bool acceptsAccessToken(const QByteArray& token) const;
    // Every issued access token is refused from now on (Google answers 401).
    void expireAccessTokens() { validAccess_.clear(); }
    void revokeRefreshTokens() { validRefresh_.clear(); }
    int refreshGrants() const { return refreshGrants_; }
    // Every code, access token and refresh token it ever issued, and the client secret.
    QStringList secrets() const;

private:
    struct IssuedCode {
        QString challenge;
        QString redirectUri;
    };
    JsonReply token(const RecordedRequest& request);
    JsonReply issue(bool withRefreshToken);

    QString clientId_;
    QString clientSecret_;
    QHash<QString, IssuedCode> codes_;
    QSet<QString> validAccess_;
    QSet<QString> validRefresh_;
    QStringList issued_;
    int counter_ = 0;
    int refreshGrants_ = 0;
};

// The browser of a test: opens an address by fetching it with an HTTP client
// that follows redirects, as the user's browser would reach the loopback
// listener. Installed as the system's opener while it lives.
class FollowingBrowser : public platform::UrlOpener {
public:
    FollowingBrowser();
    ~FollowingBrowser() override;

    bool open(const QUrl& url) override;

    QList<QUrl> opened;
    // Whether open() follows the address (false: only records it).
    bool follow = true;
    // The status of the last page the browser ended on; 0 while none.
    int lastStatus = 0;

private:
    std::unique_ptr<QNetworkAccessManager> network_;
};

} // namespace vantorel::testing
