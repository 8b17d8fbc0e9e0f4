#pragma once

#include "common/services/environment.h"
#include "core/async/single_flight.h"
#include "core/secret.h"
#include "core/state/value_providers.h"
#include "features/settings/service/google_event.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantorel::platform {
class SecureStorage;
}
namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::settings {

// The hosts of Google's OAuth and Calendar endpoints: settings of the
// environment, Google's own by default.
struct GoogleEndpoints {
    QString authorization; // GOOGLE_AUTH_BASE_URL; "/o/oauth2/v2/auth" below it
    QString token;         // GOOGLE_TOKEN_BASE_URL; "/token" below it
    QString api;           // GOOGLE_API_BASE_URL; "/calendar/v3/" below it

    static GoogleEndpoints fromEnvironment(const common::Environment& environment);
};

// The signed-in user's Google account and primary calendar. Sign-in is the
// authorization-code flow with PKCE: the browser is sent to Google's page and
// the answer comes back to a one-request listener on a free loopback port.
// The tokens live in the secure storage (never in a log line); the client
// secret is fetched from the backend for each token request and not kept.
//
// Connected once a sign-in or a renewal succeeded, until signOut or until
// Google refuses the refresh token (invalid_grant). A call whose access token
// has run out, or that Google answers with 401, renews the token (one renewal
// at a time) and is repeated once.
class GoogleCalendarService {
public:
    // The endpoints and the client id (GOOGLE_CLIENT_ID, read at each use) come from `environment`.
    GoogleCalendarService(backend::BackendClient& backend, std::shared_ptr<platform::SecureStorage> storage,
                          common::Environment environment);
    ~GoogleCalendarService();

    // Google's full calendar scope and its events scope, joined by a blank.
    static QString scopes();
    // 128 characters of the base64url alphabet from the system's secure source.
    static QString generateCodeVerifier();
    // base64url(SHA-256(verifier)) without padding: 43 characters.
    static QString generateCodeChallenge(const QString& verifier);

    // True when connected; false on any failure, a refusal, a time-out or cancelSignIn.
    QCoro::Task<bool> signInWithGoogle();
    // Ends a sign-in that waits for the browser: it returns false.
    void cancelSignIn();
    bool isSigningIn() const;
    // How long a sign-in waits for the browser (5 minutes unless set).
    void setSignInTimeout(std::chrono::milliseconds timeout) { signInTimeout_ = timeout; }

    // Connects from a refresh token (the one saved in the profile).
    QCoro::Task<bool> initializeFromStoredCredentials(Secret refreshToken);
    QCoro::Task<std::optional<Secret>> getRefreshToken();
    QCoro::Task<> signOut();
    bool isConnected() const { return connection_ != nullptr; }

    // Every timed and all-day event of the primary calendar that overlaps the
    // sync window (now minus 60 days to now plus 180 days), every page read;
    // a page that fails fails the whole listing.
    QCoro::Task<GoogleEventListing> listEvents();
    static constexpr qint64 windowBeforeSeconds = 5184000;
    static constexpr qint64 windowAfterSeconds = 15552000;

    // The new event's id. Times are sent as UTC instants with time zone "UTC".
    QCoro::Task<QString> insertEvent(QString summary, QDateTime start, QDateTime end, QString description,
                                     QString location);
    // Patches the five fields: what else the event holds in Google stays.
    QCoro::Task<> updateEvent(QString eventId, QString summary, QDateTime start, QDateTime end, QString description,
                              QString location);
    QCoro::Task<> deleteEvent(QString eventId);

private:
    struct Connection;
    struct TokenAnswer;
    struct CallResult;

    QCoro::Task<std::optional<Secret>> getGoogleClientSecret();
    // The token endpoint's answer to a form; a failed call throws.
    QCoro::Task<TokenAnswer> requestTokens(QList<std::pair<QString, QString>> fields);
    // The refresh grant for that token (client id and a freshly fetched secret).
    QCoro::Task<TokenAnswer> refreshGrant(Secret refreshToken);
    QCoro::Task<> storeTokens(const TokenAnswer& answer, bool withRefreshToken);
    // A fresh access token, renewing first when the current one has run out.
    QCoro::Task<Secret> accessToken();
    QCoro::Task<Secret> renew();
    QCoro::Task<Secret> renewOnce();
    QCoro::Task<> dropConnection();
    // A Calendar call with the bearer token; renews and repeats once on 401.
    QCoro::Task<CallResult> call(QByteArray method, QString path, QList<std::pair<QString, QString>> query,
                                 QByteArray body);
    QString eventsPath(const QString& eventId = {}) const;

    backend::BackendClient& backend_;
    std::shared_ptr<platform::SecureStorage> storage_;
    common::Environment environment_;
    GoogleEndpoints endpoints_;
    std::unique_ptr<Connection> connection_;
    async::SingleFlight<Secret> renewing_;
    std::chrono::milliseconds signInTimeout_{std::chrono::minutes(5)};
    std::function<void()> cancelWaiting_;
};

// The window's one service, kept for the container's life: whatever connects
// it connects it for every reader in that window.
extern const state::Provider<std::shared_ptr<GoogleCalendarService>> googleCalendarServiceProvider;

} // namespace vantorel::settings
