#pragma once

#include "backend/auth/auth_session_store.h"
#include "backend/auth/auth_types.h"
#include "backend/http_response.h"
#include "core/async/single_flight.h"
#include "core/state/stream.h"
#include "platform/secure_storage/secure_storage.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>

namespace vantorel::backend {

class BackendClient;

// E-mail and password accounts of the backend: sign-up and recovery through
// e-mailed links in the PKCE code flow, password sign-in, sign-out, user
// updates, and the session that the other services' requests carry.
//
// The session is kept in secure storage under one key per project, so every
// window of the user shares it; initialize() restores it at start. The access
// token is refreshed before it expires (one refresh at a time; the new tokens
// are stored before anything else happens). Every change is an AuthEvent,
// delivered by authStateChanged and by authStateChanges(), whose new listeners
// get the latest event at once. Tokens never reach a log line: auth lines
// name the event kind only.
//
// Failures are BackendErrors with the service's code (invalid_credentials,
// email_not_confirmed, weak_password, …) or, before any request,
// session_missing and pkce_code_verifier_not_found.
class AuthClient : public QObject {
    Q_OBJECT
public:
    explicit AuthClient(BackendClient& client);
    ~AuthClient() override;

    // Refresh this long before the access token expires (at start too).
    static constexpr qint64 refreshLeadSeconds = 60;

    // "sb-<first label of the host>-auth-token"; the verifier lives under "<key>-code-verifier".
    static QString defaultStorageKey(const QUrl& projectUrl);
    const QString& storageKey() const { return store_.sessionKey(); }

    // Where the session and the PKCE verifier are kept; memory when never set. Set before initialize().
    void setStorage(std::shared_ptr<platform::SecureStorage> storage);

    // Restores the stored session (refreshing it when it has expired or is about
    // to), then emits INITIAL_SESSION with it or without one. Runs once; every
    // other operation waits for it first.
    QCoro::Task<> initialize();
    bool isInitialized() const { return initialized_; }

    // A confirmation mail is sent unless the project confirms by itself, in which
    // case the answer has a session and SIGNED_IN follows.
    QCoro::Task<AuthResponse> signUp(QString email, Secret password, SignUpOptions options = {});
    QCoro::Task<Session> signInWithPassword(QString email, Secret password);
    // Local and Global forget the session here first (SIGNED_OUT), then end it on
    // the server; an already ended or invalid session there is not an error.
    QCoro::Task<> signOut(SignOutScope scope = SignOutScope::Local);
    QCoro::Task<> resetPasswordForEmail(QString email, QString redirectTo = {});
    // The code from a link's redirect, with the verifier stored when the link was
    // asked for: SIGNED_IN, or PASSWORD_RECOVERY for a recovery link.
    QCoro::Task<Session> exchangeCodeForSession(Secret authCode);
    QCoro::Task<User> updateUser(UserAttributes attributes);
    QCoro::Task<Session> refreshSession();

    std::optional<Session> currentSession() const { return session_; }
    std::optional<User> currentUser() const;
    std::optional<AuthEvent> latestEvent() const { return latest_; }

    // Every event from now on, and the latest one at once to each new listener.
    state::Stream<AuthEvent> authStateChanges();

signals:
    void authStateChanged(const vantorel::backend::AuthEvent& event);

private:
    QCoro::Task<> restore();
    QCoro::Task<Session> rotate();
    QCoro::Task<QJsonValue> call(BackendRequest request);
    QCoro::Task<Secret> tokenForRequest();
    QCoro::Task<> startSession(Session session, AuthEventKind kind);
    QCoro::Task<> endSession();
    void adopt(std::optional<Session> session);
    void emitEvent(AuthEventKind kind);
    void scheduleRefresh();
    void refreshInBackground();

    BackendClient& client_;
    AuthSessionStore store_;
    std::optional<Session> session_;
    std::optional<AuthEvent> latest_;
    bool initialized_ = false;
    int ownRequests_ = 0; // auth's own requests under way: they carry their own bearer
    async::SingleFlight<> initializing_;
    async::SingleFlight<Session> refreshing_;
    QTimer refreshTimer_;
};

} // namespace vantorel::backend
