#include "backend/auth/auth_client.h"

#include "backend/auth/auth_errors.h"
#include "backend/auth/auth_requests.h"
#include "backend/auth/pkce.h"
#include "backend/backend_client.h"
#include "core/async/detached.h"
#include "core/log.h"

#include <QDateTime>
#include <QPointer>
#include <algorithm>
#include <climits>

namespace vantorel::backend {

namespace {

// A request found its token this close to expiry: refresh first.
constexpr qint64 kRequestMarginSeconds = 10;
// A refresh that could not reach the server is tried again after this long.
constexpr int kRetryMilliseconds = 15'000;

qint64 now() { return QDateTime::currentSecsSinceEpoch(); }

} // namespace

AuthClient::AuthClient(BackendClient& client) : client_(client), store_(defaultStorageKey(client.projectUrl()))
{
    refreshTimer_.setSingleShot(true);
    connect(&refreshTimer_, &QTimer::timeout, this, &AuthClient::refreshInBackground);
    client_.setAccessTokenProvider([this]() { return tokenForRequest(); });
}

AuthClient::~AuthClient() { client_.setAccessTokenProvider({}); }

QString AuthClient::defaultStorageKey(const QUrl& projectUrl)
{
    const QString host = projectUrl.host();
    return QStringLiteral("sb-%1-auth-token").arg(host.section(QLatin1Char('.'), 0, 0));
}

void AuthClient::setStorage(std::shared_ptr<platform::SecureStorage> storage)
{
    if (initialized_ || initializing_.isRunning())
        vlog::warn("[Auth] storage set after the session was restored; it is used from now on");
    store_.setStorage(std::move(storage));
}

std::optional<User> AuthClient::currentUser() const
{
    if (!session_)
        return std::nullopt;
    return session_->user;
}

state::Stream<AuthEvent> AuthClient::authStateChanges()
{
    QPointer<AuthClient> self(this);
    return state::Stream<AuthEvent>([self](state::StreamSink<AuthEvent> sink) -> std::function<void()> {
        if (!self)
            return {};
        if (self->latest_)
            sink.add(*self->latest_);
        const QMetaObject::Connection connection =
            connect(self.data(), &AuthClient::authStateChanged, self.data(), [sink](const AuthEvent& event) { sink.add(event); });
        return [self, connection]() {
            if (self)
                disconnect(connection);
        };
    });
}

void AuthClient::emitEvent(AuthEventKind kind)
{
    latest_ = AuthEvent{kind, session_};
    vlog::info("[Auth] ", authEventName(kind));
    emit authStateChanged(*latest_);
}

void AuthClient::adopt(std::optional<Session> session)
{
    const bool hadSession = session_.has_value();
    session_ = std::move(session);
    // A token the backend client was given by hand stays until a session replaces it.
    if (session_)
        client_.setAccessToken(session_->accessToken);
    else if (hadSession)
        client_.setAccessToken(Secret());
    scheduleRefresh();
}

void AuthClient::scheduleRefresh()
{
    refreshTimer_.stop();
    if (!session_)
        return;
    // A short-lived token is refreshed at half its life rather than at once.
    const qint64 lead = std::min(refreshLeadSeconds, std::max<qint64>(session_->expiresIn, 0) / 2);
    const qint64 delay = std::max<qint64>(0, session_->expiresAt - lead - now());
    refreshTimer_.start(int(std::min<qint64>(delay * 1000, INT_MAX)));
}

void AuthClient::refreshInBackground()
{
    // The failure is handled inside (sign-out, or another try later); only logged here.
    async::runDetached([this]() { return refreshSession(); }, "automatic token refresh");
}

QCoro::Task<QJsonValue> AuthClient::call(BackendRequest request)
{
    // send() asks tokenForRequest() for a bearer before its first suspension;
    // the counter tells it this request brings its own and must not wait on a refresh.
    ++ownRequests_;
    QCoro::Task<HttpResponse> sending = client_.send(std::move(request));
    --ownRequests_;
    const HttpResponse response = co_await std::move(sending);
    if (!response.ok())
        throw authErrorFromResponse(response);
    QJsonValue body = response.json();
    co_return body;
}

QCoro::Task<Secret> AuthClient::tokenForRequest()
{
    if (session_ && initialized_ && ownRequests_ == 0 && !refreshing_.isRunning() && session_->expiresWithin(kRequestMarginSeconds)) {
        try {
            co_await refreshSession();
        } catch (const std::exception&) {
            // signed out or retried later inside; the request goes with what is left
        }
    }
    // Without a session: whatever token the backend client was given by hand (or none).
    Secret token = client_.accessToken();
    if (session_)
        token = session_->accessToken;
    co_return token;
}

QCoro::Task<> AuthClient::startSession(Session session, AuthEventKind kind)
{
    Session kept = session;
    co_await store_.saveSession(std::move(kept)); // stored before anyone can use it
    adopt(std::move(session));
    emitEvent(kind);
}

QCoro::Task<> AuthClient::endSession()
{
    adopt(std::nullopt);
    co_await store_.removeSession();
    emitEvent(AuthEventKind::SignedOut);
}

QCoro::Task<> AuthClient::initialize()
{
    if (initialized_)
        co_return;
    co_await initializing_.run([this]() { return restore(); });
}

QCoro::Task<> AuthClient::restore()
{
    std::optional<Session> stored = co_await store_.loadSession();
    bool dropStored = false;
    bool refreshed = false;
    bool refused = false;
    // A session that looks valid is shown to the server first: one it refuses
    // (another server's signature, an unknown user, a revoked session) must not
    // come back as a signed-in state whose every request fails. Only a refusal
    // counts; offline or a server fault keeps the session for later.
    if (stored && !stored->expiresWithin(refreshLeadSeconds)) {
        try {
            const QJsonValue body = co_await call(authrequests::getUser(stored->accessToken));
            stored->user = User::fromJson(body.toObject());
        } catch (const BackendError& e) {
            refused = !isRetryable(e);
            vlog::warn("[Auth] the stored session could not be checked: ", e.code());
        } catch (const std::exception& e) {
            vlog::warn("[Auth] the stored session could not be checked: ", e.what());
        }
    }
    // A refused token may still come with a live refresh token: one try.
    if (stored && (refused || stored->expiresWithin(refreshLeadSeconds))) {
        try {
            BackendRequest request = authrequests::refresh(client_.anonKey(), stored->refreshToken);
            const QJsonValue body = co_await call(std::move(request));
            stored = Session::fromJson(body.toObject());
            refreshed = true;
        } catch (const BackendError& e) {
            // Offline or a server fault: keep the session and try again later.
            dropStored = !isRetryable(e);
            vlog::warn("[Auth] the stored session could not be refreshed: ", e.code());
        } catch (const std::exception& e) {
            vlog::warn("[Auth] the stored session could not be refreshed: ", e.what());
        }
    }
    if (dropStored) {
        stored.reset();
        co_await store_.removeSession();
    } else if (refreshed) {
        Session fresh = *stored;
        co_await store_.saveSession(std::move(fresh));
    }
    adopt(stored);
    if (session_ && session_->expiresWithin(refreshLeadSeconds))
        refreshTimer_.start(kRetryMilliseconds);
    initialized_ = true;
    emitEvent(AuthEventKind::InitialSession);
}

QCoro::Task<Session> AuthClient::refreshSession()
{
    co_await initialize();
    Session fresh = co_await refreshing_.run([this]() { return rotate(); });
    co_return fresh;
}

QCoro::Task<Session> AuthClient::rotate()
{
    if (!session_)
        throw sessionMissing();
    Session base = *session_;

    // Another window may have refreshed first: its tokens are the live ones,
    // and presenting the used refresh token again would end the session.
    const std::optional<Session> stored = co_await store_.loadSession();
    if (stored && !(stored->refreshToken == base.refreshToken)) {
        if (!stored->expiresWithin(refreshLeadSeconds)) {
            const bool otherUser = stored->user.id != base.user.id;
            adopt(*stored);
            emitEvent(otherUser ? AuthEventKind::SignedIn : AuthEventKind::TokenRefreshed);
            Session adopted = *stored;
            co_return adopted;
        }
        base = *stored;
    }

    std::optional<Session> fresh;
    std::optional<BackendError> failure;
    try {
        BackendRequest request = authrequests::refresh(client_.anonKey(), base.refreshToken);
        const QJsonValue body = co_await call(std::move(request));
        fresh = Session::fromJson(body.toObject());
    } catch (const BackendError& e) {
        failure = e;
    }
    if (failure) {
        if (isRetryable(*failure)) {
            refreshTimer_.start(kRetryMilliseconds);
        } else {
            vlog::warn("[Auth] the session ended: ", failure->code());
            co_await endSession();
        }
        throw *failure;
    }
    Session result = *fresh;
    Session started = result;
    co_await startSession(std::move(started), AuthEventKind::TokenRefreshed);
    co_return result;
}

QCoro::Task<AuthResponse> AuthClient::signUp(QString email, Secret password, SignUpOptions options)
{
    co_await initialize();
    const Secret verifier = pkce::makeVerifier();
    StoredVerifier kept;
    kept.verifier = verifier;
    co_await store_.saveVerifier(std::move(kept));
    BackendRequest request = authrequests::signUp(client_.anonKey(), email, password, options, pkce::challengeFor(verifier));
    const QJsonValue body = co_await call(std::move(request));
    AuthResponse response = AuthResponse::fromJson(body);
    if (response.session) { // confirmed without a link: the verifier is not needed
        co_await store_.removeVerifier();
        Session started = *response.session;
        co_await startSession(std::move(started), AuthEventKind::SignedIn);
    }
    co_return response;
}

QCoro::Task<Session> AuthClient::signInWithPassword(QString email, Secret password)
{
    co_await initialize();
    BackendRequest request = authrequests::signInWithPassword(client_.anonKey(), email, password);
    const QJsonValue body = co_await call(std::move(request));
    Session session = Session::fromJson(body.toObject());
    Session started = session;
    co_await startSession(std::move(started), AuthEventKind::SignedIn);
    co_return session;
}

QCoro::Task<> AuthClient::signOut(SignOutScope scope)
{
    co_await initialize();
    Secret token;
    if (session_)
        token = session_->accessToken;
    if (scope != SignOutScope::Others)
        co_await endSession();
    if (token.isEmpty())
        co_return;
    ++ownRequests_;
    BackendRequest request = authrequests::logout(token, scope);
    QCoro::Task<HttpResponse> sending = client_.send(std::move(request));
    --ownRequests_;
    const HttpResponse response = co_await std::move(sending);
    // A session the server no longer knows, or a token it no longer takes, is signed out already.
    if (!response.ok() && response.status != 401 && response.status != 403 && response.status != 404)
        throw authErrorFromResponse(response);
}

QCoro::Task<> AuthClient::resetPasswordForEmail(QString email, QString redirectTo)
{
    co_await initialize();
    const Secret verifier = pkce::makeVerifier();
    StoredVerifier kept;
    kept.verifier = verifier;
    kept.recovery = true;
    co_await store_.saveVerifier(std::move(kept));
    BackendRequest request = authrequests::recover(client_.anonKey(), email, redirectTo, pkce::challengeFor(verifier));
    const QJsonValue answer = co_await call(std::move(request));
    Q_UNUSED(answer);
}

QCoro::Task<Session> AuthClient::exchangeCodeForSession(Secret authCode)
{
    co_await initialize();
    const std::optional<StoredVerifier> verifier = co_await store_.loadVerifier();
    if (!verifier)
        throw verifierMissing();
    BackendRequest request = authrequests::exchangeCode(client_.anonKey(), authCode, verifier->verifier);
    const QJsonValue body = co_await call(std::move(request));
    Session session = Session::fromJson(body.toObject());
    co_await store_.removeVerifier();
    const AuthEventKind kind = verifier->recovery ? AuthEventKind::PasswordRecovery : AuthEventKind::SignedIn;
    Session started = session;
    co_await startSession(std::move(started), kind);
    co_return session;
}

QCoro::Task<User> AuthClient::updateUser(UserAttributes attributes)
{
    co_await initialize();
    if (!session_)
        throw sessionMissing();
    if (session_->expiresWithin(kRequestMarginSeconds))
        co_await refreshSession();
    if (!session_)
        throw sessionMissing();
    BackendRequest request = authrequests::updateUser(session_->accessToken, attributes);
    const QJsonValue body = co_await call(std::move(request));
    User user = User::fromJson(body.toObject());
    if (session_) {
        Session updated = *session_;
        updated.user = user;
        co_await startSession(std::move(updated), AuthEventKind::UserUpdated);
    }
    co_return user;
}

} // namespace vantorel::backend
