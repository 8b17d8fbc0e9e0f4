/*
 * Plays both ends of an OAuth code flow in memory. The GET route turns a valid authorization
 * request into a redirect carrying a fresh code, and the POST route trades that code, or a later
 * refresh token, for access tokens through token() and issue(). The stored challenge and redirect
 * address tie the two requests together. consent, expiresIn and nextTokenFailure are read while a
 * request is handled, so a change takes effect from the next one. FollowingBrowser stands in for
 * the user by fetching the authorization address, which needs a running event loop.
 */
#include "support/fakes/fake_google_oauth.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QHttpServerResponder>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace vantorel::testing {

namespace {

JsonReply tokenError(int status, const QString& error, const QString& description)
{
    return JsonReply{QJsonObject{{QStringLiteral("error"), error}, {QStringLiteral("error_description"), description}},
                     status,
                     {}};
}

QString value(const QUrlQuery& query, const QString& key) { return query.queryItemValue(key, QUrl::FullyDecoded); }

// Accepts plain http to three loopback hosts, on any port and path. QUrl::host() gives an IPv6
// address without its brackets, hence the bare ::1.
bool isLoopback(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost") ||
            url.host() == QLatin1String("::1"));
}

const QString calendarScopes = QStringLiteral(
    "https://www.googleapis.com/auth/calendar https://www.googleapis.com/auth/calendar.events");

} // namespace

FakeGoogleOAuth::FakeGoogleOAuth(QString clientId, QString clientSecret, QObject* parent)
    : FakeService(parent), clientId_(std::move(clientId)), clientSecret_(std::move(clientSecret))
{
    // The client secret starts the list that secrets() returns. Codes and tokens join it as they
    // are made and stay in it after they are spent, expired or revoked.
    issued_ << clientSecret_;
    handleRaw("GET", QStringLiteral("/o/oauth2/v2/auth"), [this](const RecordedRequest& request, QHttpServerResponder& responder) {
        const QUrlQuery& q = request.query;
        const QUrl redirect(value(q, QStringLiteral("redirect_uri")));
        if (value(q, QStringLiteral("client_id")) != clientId_ || !isLoopback(redirect) ||
            value(q, QStringLiteral("response_type")) != QLatin1String("code") ||
            value(q, QStringLiteral("code_challenge_method")) != QLatin1String("S256") ||
            value(q, QStringLiteral("code_challenge")).isEmpty()) {
            // Answers on the spot without redirecting, since the redirect address may itself be
            // what failed the check.
            writeAnswer(responder, 400, "text/html", "invalid_request");
            return;
        }
        QUrlQuery back;
        const QString state = value(q, QStringLiteral("state"));
        // The altered state (abc comes back as abcx) still travels with a working code, so only a
        // client that compares states notices.
        back.addQueryItem(QStringLiteral("state"), consent == Consent::wrongState ? state + QStringLiteral("x") : state);
        if (consent == Consent::deny) {
            back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
        } else {
            // One counter numbers the codes and both kinds of token, so no value repeats: a first
            // sign-in gives code-1, access-2 and refresh-3, and a refresh after it access-4.
            const QString code = QStringLiteral("4/code-%1").arg(++counter_);
            issued_ << code;
            codes_.insert(code, IssuedCode{value(q, QStringLiteral("code_challenge")), redirect.toString()});
            // addQueryItem() expects text that is already percent-encoded; the slash of 4/code-1
            // goes out as %2F.
            back.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
            back.addQueryItem(QStringLiteral("scope"),
                              consent == Consent::narrowScope ? QStringLiteral("openid email") : calendarScopes);
            back.addQueryItem(QStringLiteral("authuser"), QStringLiteral("0"));
        }
        QUrl target = redirect;
        target.setQuery(back);
        responder.write({{"Location", target.toEncoded()}, {"Content-Length", "0"}}, QHttpServerResponder::StatusCode::Found);
    });
    handleJson("POST", QStringLiteral("/token"), [this](const RecordedRequest& request) { return token(request); });
}

bool FakeGoogleOAuth::acceptsAccessToken(const QByteArray& token) const
{
    return validAccess_.contains(QString::fromUtf8(token));
}

QStringList FakeGoogleOAuth::secrets() const { return issued_; }

JsonReply FakeGoogleOAuth::token(const RecordedRequest& request)
{
    const QUrlQuery form(QString::fromUtf8(request.body));
    if (request.header("Content-Type") != "application/x-www-form-urlencoded")
        return tokenError(400, QStringLiteral("invalid_request"), QStringLiteral("Bad content type"));
    if (value(form, QStringLiteral("client_id")) != clientId_ || value(form, QStringLiteral("client_secret")) != clientSecret_)
        return tokenError(401, QStringLiteral("invalid_client"), QStringLiteral("Unauthorized"));
    // Placed after the client checks and before the grants: a request with a wrong client does not
    // use up the injected failure, and the request that meets it leaves its code unspent and
    // refreshGrants_ unchanged, so the same code can be tried again.
    if (nextTokenFailure) {
        const auto [status, error] = *nextTokenFailure;
        nextTokenFailure.reset();
        return tokenError(status, error, QStringLiteral("Injected failure"));
    }
    const QString grant = value(form, QStringLiteral("grant_type"));
    if (grant == QLatin1String("authorization_code")) {
        const QString code = value(form, QStringLiteral("code"));
        // take() removes the code before the verifier and redirect address are compared, so a
        // failed exchange spends it too and a second try ends in invalid_grant.
        const std::optional<IssuedCode> issued = codes_.contains(code) ? std::optional(codes_.take(code)) : std::nullopt;
        if (!issued)
            return tokenError(400, QStringLiteral("invalid_grant"), QStringLiteral("Malformed auth code."));
        // The S256 method of PKCE: 32 hash bytes become 43 base64url characters without padding,
        // which must equal the stored challenge exactly.
        const QByteArray challenge = QCryptographicHash::hash(value(form, QStringLiteral("code_verifier")).toUtf8(),
                                                              QCryptographicHash::Sha256)
                                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        if (QString::fromLatin1(challenge) != issued->challenge)
            return tokenError(400, QStringLiteral("invalid_grant"), QStringLiteral("Invalid code verifier."));
        // Compared as text with the address as QUrl wrote it out, port and path included.
        if (value(form, QStringLiteral("redirect_uri")) != issued->redirectUri)
            return tokenError(400, QStringLiteral("redirect_uri_mismatch"), QStringLiteral("Bad Request"));
        return issue(true);
    }
    if (grant == QLatin1String("refresh_token")) {
        // Counts attempts, not successes: a revoked or unknown refresh token is counted too.
        ++refreshGrants_;
        if (!validRefresh_.contains(value(form, QStringLiteral("refresh_token"))))
            return tokenError(400, QStringLiteral("invalid_grant"), QStringLiteral("Token has been expired or revoked."));
        return issue(false);
    }
    return tokenError(400, QStringLiteral("unsupported_grant_type"), QStringLiteral("Invalid grant_type: ") + grant);
}

// Builds the answer to either grant and makes its tokens valid. The scope follows consent as it
// stands now, not as it stood when the code was issued.
JsonReply FakeGoogleOAuth::issue(bool withRefreshToken)
{
    const QString access = QStringLiteral("ya29.access-%1").arg(++counter_);
    validAccess_.insert(access);
    issued_ << access;
    QJsonObject answer{{QStringLiteral("access_token"), access},
                       {QStringLiteral("expires_in"), expiresIn},
                       {QStringLiteral("scope"), consent == Consent::narrowScope ? QStringLiteral("openid email") : calendarScopes},
                       {QStringLiteral("token_type"), QStringLiteral("Bearer")}};
    if (withRefreshToken) {
        const QString refresh = QStringLiteral("1//refresh-%1").arg(++counter_);
        validRefresh_.insert(refresh);
        issued_ << refresh;
        answer.insert(QStringLiteral("refresh_token"), refresh);
    }
    return JsonReply{answer, 200, {}};
}

FollowingBrowser::FollowingBrowser() : network_(std::make_unique<QNetworkAccessManager>())
{
    // Registers this object by raw pointer; the destructor passes null in its place, not the
    // opener that was set before.
    platform::setSystemUrlOpener(this);
}

FollowingBrowser::~FollowingBrowser() { platform::setSystemUrlOpener(nullptr); }

// Returns before the page is fetched. lastStatus changes when the reply finishes in the event
// loop, so a test has to wait for it; true does not mean that the page loaded.
bool FollowingBrowser::open(const QUrl& url)
{
    opened.append(url);
    if (!follow)
        return true;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
        // After redirects this is the status of the last answer. With no HTTP answer at all, as
        // when the connection is refused, the attribute is unset and toInt() gives 0.
        lastStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
    });
    return true;
}

} // namespace vantorel::testing
