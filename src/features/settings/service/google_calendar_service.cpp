/*
 * Connects to a user's Google Calendar by OAuth with PKCE and lists, creates, updates and deletes
 * events in the primary calendar. signInWithGoogle() waits for the browser's redirect on a
 * loopback listener, exchanges the code for tokens, writes them to secure storage and then fills
 * connection_. initializeFromStoredCredentials() reaches the same state from a refresh token; one
 * of the two must succeed before an event method can work. Event methods go through call(), which
 * takes its token from accessToken() and renews it when it nears its end or is refused. Sign-in
 * failures are logged and returned as false, whereas event methods log and rethrow.
 */
#include "features/settings/service/google_calendar_service.h"

#include "backend/auth/pkce.h"
#include "backend/backend_client.h"
#include "backend/functions/functions_client.h"
#include "common/services/backend_providers.h"
#include "common/services/signed_in_user.h"
#include "core/async/completion.h"
#include "core/error.h"
#include "core/json.h"
#include "core/log.h"
#include "platform/http/http_call.h"
#include "platform/http/loopback_http_server.h"
#include "platform/secure_storage/secure_storage.h"
#include "platform/secure_storage/secure_storage_keys.h"
#include "platform/url_launcher/url_opener.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>

namespace vantorel::settings {

namespace keys = platform::securekeys;
using Fields = QList<std::pair<QString, QString>>;

namespace {

// Shared text for two error codes: "not_connected" when there is no connection, "invalid_grant"
// when Google has just ended it. Callers tell them apart by the code, not the message.
const QString notConnected = QStringLiteral("Not connected to Google Calendar");
const QString clientIdKey = QStringLiteral("GOOGLE_CLIENT_ID");
// Both scopes are requested, but grantsCalendar() is content with either one.
const QString fullScope = QStringLiteral("https://www.googleapis.com/auth/calendar");
const QString eventsScope = QStringLiteral("https://www.googleapis.com/auth/calendar.events");
// 64 characters, so each random one carries 6 bits. All of them are allowed in a PKCE verifier and
// pass through a URL query unescaped.
const QLatin1String base64UrlAlphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
// An access token this close to its end is renewed before a call.
constexpr qint64 renewLeadSeconds = 60;

// Converting to UTC first makes the text end in "Z": 09:00 at +09:00 becomes 00:00:00Z of the same
// day. Fractions of a second are dropped.
QString utcText(const QDateTime& moment) { return moment.toUTC().toString(Qt::ISODate); }

// Every field is present even when empty, so an update with an empty description or location
// overwrites the event's old text instead of leaving it.
QJsonObject eventBody(const QString& summary, const QDateTime& start, const QDateTime& end, const QString& description,
                      const QString& location)
{
    // The zone is named UTC because utcText() has already converted the moment; the two must
    // change together.
    const auto at = [](const QDateTime& moment) {
        return QJsonObject{{QStringLiteral("dateTime"), utcText(moment)}, {QStringLiteral("timeZone"), QStringLiteral("UTC")}};
    };
    return QJsonObject{{QStringLiteral("summary"), summary},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("location"), location},
                       {QStringLiteral("start"), at(start)},
                       {QStringLiteral("end"), at(end)}};
}

// Unparsable text, an empty body or a JSON array all give an empty object, so later lookups yield
// empty strings instead of failing. The empty answer to a delete relies on this.
QJsonObject objectOf(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

// A Calendar failure from Google's error shape: its status, reason and message.
Error calendarError(int status, const QByteArray& body)
{
    const QJsonObject error = objectOf(body).value(QStringLiteral("error")).toObject();
    // A missing level at any point of this chain, an empty array included, falls through to an
    // empty string.
    const QString reason = error.value(QStringLiteral("errors")).toArray().first().toObject().value(QStringLiteral("reason")).toString();
    const QString message = error.value(QStringLiteral("message")).toString();
    // The reason becomes the error's code, with the status as fallback: a 403 with reason
    // "rateLimitExceeded" gives that code, a 502 with an HTML body gives "http_502". Reason and
    // message are filled in by one arg() call, so a "%3" inside the reason is not taken for a
    // placeholder.
    return Error(QStringLiteral("Google Calendar answered %1 (%2): %3").arg(status).arg(reason, message),
                 reason.isEmpty() ? QStringLiteral("http_%1").arg(status) : reason);
}

// How the wait for the browser ended. Neither error nor code is set when the redirect carried
// neither, which the sign-in then reports as "no_code".
struct Redirect {
    std::optional<QString> error; // Google's, or "timeout" / "cancelled"
    std::optional<Secret> code;
    QString scope;
};

// Wakes the waiting sign-in from the event loop, never from inside the
// listener's handler or a timer's signal, which its end destroys.
void settleLater(async::Completion<Redirect> done, Redirect redirect)
{
    QTimer::singleShot(0, QCoreApplication::instance(), [done, redirect]() mutable { done.setValue(redirect); });
}

void answerPage(QHttpServerResponder& responder, QHttpServerResponder::StatusCode status, const char* text)
{
    responder.write(QByteArray(text), QByteArray("text/html"), status);
    if (QTcpSocket* socket = responder.socket())
        socket->flush(); // before the listener closes
}

// Stops listening at once (the port is free again); the connections end with the object.
void closeListener(std::unique_ptr<platform::LoopbackHttpServer>& listener)
{
    // An empty pointer is accepted because the sign-in's failure path comes here whether or not a
    // listener was made or has already been closed.
    if (!listener)
        return;
    for (QTcpServer* server : listener->servers())
        server->close();
    // Releasing empties the caller's pointer, so a second call does nothing, and deleteLater()
    // leaves the object alive until control is back in the event loop.
    listener.release()->deleteLater();
}

// Compares whole scopes, not substrings: the full scope's text is also the beginning of narrower
// ones, so a search for it would accept "calendar.readonly", which cannot write events.
bool grantsCalendar(const QString& scope)
{
    const QStringList granted = scope.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return granted.contains(fullScope) || granted.contains(eventsScope);
}

} // namespace

// The live connection; a null connection_ means not connected. Renewal replaces the access token
// and its end in place and keeps the refresh token, which is empty if the sign-in's answer carried
// none.
struct GoogleCalendarService::Connection {
    Secret accessToken;
    QDateTime expiresAt; // invalid: not known
    // The refresh token it was made from, which renews it.
    Secret refreshToken;
};

// The token endpoint's reply, successful or not. Callers check the status first, then read either
// errorCode() or the tokens.
struct GoogleCalendarService::TokenAnswer {
    int status = 0;
    QJsonObject json;

    QString errorCode() const { return json.value(QStringLiteral("error")).toString(); }
    std::optional<qint64> expiresIn() const
    {
        // Only a JSON number counts: 3600 is a lifetime, while the string "3600" or a missing
        // field means not known.
        const QJsonValue value = json.value(QStringLiteral("expires_in"));
        return value.isDouble() ? std::optional<qint64>(value.toInteger()) : std::nullopt;
    }
    QDateTime expiresAt() const
    {
        const std::optional<qint64> seconds = expiresIn();
        // Counted from the moment of this call, not from the answer's arrival, so it should be
        // read soon after the request: 3600 read at 10:00:00 gives 11:00:00. An unknown lifetime
        // gives an invalid date, which accessToken() treats as no known end.
        return seconds ? QDateTime::currentDateTimeUtc().addSecs(*seconds) : QDateTime();
    }
    // Throws on a missing token, so callers that read it before storing leave storage and
    // connection_ as they were.
    Secret accessToken() const
    {
        const QString token = json.value(QStringLiteral("access_token")).toString();
        if (token.isEmpty())
            throw Error(QStringLiteral("The token answer has no access token"), QStringLiteral("invalid_response"));
        return Secret(token);
    }
};

// Built by call() for 2xx answers alone; other statuses become exceptions.
struct GoogleCalendarService::CallResult {
    int status = 0;
    QJsonObject json;
};

GoogleEndpoints GoogleEndpoints::fromEnvironment(const common::Environment& environment)
{
    const auto setting = [&environment](const char* key, const char* fallback) {
        return environment.value(QString::fromLatin1(key), QString::fromLatin1(fallback));
    };
    return GoogleEndpoints{setting("GOOGLE_AUTH_BASE_URL", "https://accounts.google.com"),
                           setting("GOOGLE_TOKEN_BASE_URL", "https://oauth2.googleapis.com"),
                           setting("GOOGLE_API_BASE_URL", "https://www.googleapis.com")};
}

// The endpoints are read from the member environment_, since the parameter has been moved from by
// then. This needs environment_ to be declared before endpoints_ in the class.
GoogleCalendarService::GoogleCalendarService(backend::BackendClient& backend,
                                             std::shared_ptr<platform::SecureStorage> storage,
                                             common::Environment environment)
    : backend_(backend), storage_(std::move(storage)), environment_(std::move(environment)),
      endpoints_(GoogleEndpoints::fromEnvironment(environment_))
{
}

GoogleCalendarService::~GoogleCalendarService()
{
    if (cancelWaiting_)
        cancelWaiting_();
}

// Space-separated, as OAuth expects and as grantsCalendar() splits it.
QString GoogleCalendarService::scopes() { return fullScope + QLatin1Char(' ') + eventsScope; }

QString GoogleCalendarService::generateCodeVerifier()
{
    // 128 characters is the longest verifier PKCE allows; the shortest is 43.
    return backend::pkce::makeVerifier(128, base64UrlAlphabet)
        .reveal();
}

QString GoogleCalendarService::generateCodeChallenge(const QString& verifier)
{
    // The challenge travels in the browser's address, while the verifier is held back until the
    // token request, where Google checks that the two match.
    return backend::pkce::challengeFor(Secret(verifier));
}

// The cancel callback doubles as the flag. It is cleared when the wait for the browser ends, so
// this is already false while the code is being exchanged for tokens.
bool GoogleCalendarService::isSigningIn() const { return bool(cancelWaiting_); }

// Only queues the "cancelled" outcome. The sign-in clears cancelWaiting_ itself when it resumes,
// so isSigningIn() stays true until then. Once the redirect has been taken up, this has no effect
// and the token exchange runs on.
void GoogleCalendarService::cancelSignIn()
{
    if (cancelWaiting_)
        cancelWaiting_();
}

QCoro::Task<bool> GoogleCalendarService::signInWithGoogle()
{
    std::unique_ptr<platform::LoopbackHttpServer> listener;
    QTimer timeout;
    // A second call made during a wait throws "busy" and passes through the same cleanup below;
    // without this flag it would clear the first call's cancelWaiting_.
    bool owner = false; // whether this call is the waiting sign-in
    try {
        if (cancelWaiting_)
            throw Error(QStringLiteral("A Google sign-in is already waiting for the browser"), QStringLiteral("busy"));
        const std::optional<QString> clientId = environment_.value(clientIdKey);
        if (!clientId)
            throw Error(QStringLiteral("GOOGLE_CLIENT_ID is not set"), QStringLiteral("not_configured"));
        const Secret verifier(generateCodeVerifier());
        const QString challenge = generateCodeChallenge(verifier.reveal());
        // Sent to Google and expected back in the redirect, which ties the answer to this attempt.
        // 43 characters of 6 bits give 258 random bits.
        const QString state = backend::pkce::makeVerifier(43, base64UrlAlphabet).reveal();

        listener = std::make_unique<platform::LoopbackHttpServer>();
        // Port 0 lets the system pick a free port, so the listener has to be running before the
        // redirect address can be written.
        const quint16 port = listener->start(0);
        vlog::info("Listening on 127.0.0.1:", int(port));
        // The token request repeats this exact text, because Google refuses a code whose redirect
        // address differs from the one in the authorization request.
        const QString redirectUri = QStringLiteral("http://127.0.0.1:%1/").arg(port);

        // Only "/" with this sign-in's state ends the wait, once; anything else gets 404.
        async::Completion<Redirect> redirect;
        // Held by shared pointer so that the flag outlives this block's locals and stays one flag
        // if the handler is copied.
        auto answered = std::make_shared<bool>(false);
        listener->route("GET", QStringLiteral("/"), [redirect, answered, state](const QHttpServerRequest& request,
                                                                               QHttpServerResponder& responder) {
            const QUrlQuery query = request.query();
            if (*answered || query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state) {
                responder.write(QHttpServerResponder::StatusCode::NotFound);
                return;
            }
            *answered = true;
            Redirect outcome;
            // Kept as a fallback for a token answer that does not name its scope.
            outcome.scope = query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded);
            if (query.hasQueryItem(QStringLiteral("error"))) {
                outcome.error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
                answerPage(responder, QHttpServerResponder::StatusCode::BadRequest,
                           "Authentication failed. You can close this window.");
            } else {
                if (query.hasQueryItem(QStringLiteral("code")))
                    outcome.code = Secret(query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded));
                answerPage(responder, QHttpServerResponder::StatusCode::Ok,
                           "Authentication successful! You can close this window.");
            }
            // The page is written first; the queued outcome then resumes the sign-in, which closes
            // the listener.
            settleLater(redirect, outcome);
        });
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, [redirect] {
            Redirect late;
            late.error = QStringLiteral("timeout");
            settleLater(redirect, late);
        });
        cancelWaiting_ = [redirect] {
            Redirect cancelled;
            cancelled.error = QStringLiteral("cancelled");
            settleLater(redirect, cancelled);
        };
        // From here until the wait ends, any failure must clear cancelWaiting_, or later sign-ins
        // would all be refused as "busy".
        owner = true;
        timeout.start(signInTimeout_);

        QUrl address = platform::joinUrl(endpoints_.authorization, QStringLiteral("/o/oauth2/v2/auth"));
        // Google gives a refresh token only for offline access, and to a user who has agreed
        // before only when consent is asked again. Without these two parameters a repeated sign-in
        // could not be renewed later.
        const Fields parameters{{QStringLiteral("response_type"), QStringLiteral("code")},
                                {QStringLiteral("client_id"), *clientId},
                                {QStringLiteral("redirect_uri"), redirectUri},
                                {QStringLiteral("scope"), scopes()},
                                {QStringLiteral("access_type"), QStringLiteral("offline")},
                                {QStringLiteral("prompt"), QStringLiteral("consent")},
                                {QStringLiteral("code_challenge"), challenge},
                                {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                                {QStringLiteral("state"), state}};
        // formEncoded() has already escaped the values, such as the space between the scopes, so
        // the query is set in strict mode, as finished text.
        address.setQuery(QString::fromLatin1(platform::formEncoded(parameters)), QUrl::StrictMode);
        if (!platform::systemUrlOpener().open(address))
            throw Error(QStringLiteral("The browser could not be opened"), QStringLiteral("no_browser"));

        // Suspends until the redirect, the timeout or a cancel settles the completion, whichever
        // comes first.
        const Redirect outcome = co_await redirect;
        timeout.stop();
        cancelWaiting_ = nullptr;
        // Ownership is given up before the next await. Another sign-in may start during the token
        // exchange, and a failure here must not clear that one's cancelWaiting_.
        owner = false;
        // The port is freed before the slower network steps; nothing more is expected from the
        // browser.
        closeListener(listener);
        if (outcome.error) {
            vlog::error("Error during authentication: ", *outcome.error);
            co_return false;
        }
        if (!outcome.code)
            throw Error(QStringLiteral("The redirect carried no authorization code"), QStringLiteral("no_code"));

        // Fetched only once a code is in hand, so a cancelled or timed-out sign-in never asks the
        // backend.
        const std::optional<Secret> clientSecret = co_await getGoogleClientSecret();
        if (!clientSecret)
            throw Error(QStringLiteral("Google Client Secret not available"), QStringLiteral("no_client_secret"));
        const Fields form{{QStringLiteral("code"), outcome.code->reveal()},
                          {QStringLiteral("client_id"), *clientId},
                          {QStringLiteral("client_secret"), clientSecret->reveal()},
                          {QStringLiteral("redirect_uri"), redirectUri},
                          {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                          {QStringLiteral("code_verifier"), verifier.reveal()}};
        const TokenAnswer tokens = co_await requestTokens(form);
        if (tokens.status != 200) {
            vlog::error("Failed to obtain tokens: ", tokens.status, " ", tokens.errorCode());
            co_return false;
        }
        // The token answer's scope takes precedence because it describes the token itself. An
        // empty string there still counts as an answer and fails the check; the redirect's scope
        // is used only when the field is absent or not a string.
        const QJsonValue tokenScope = tokens.json.value(QStringLiteral("scope"));
        if (!grantsCalendar(tokenScope.isString() ? tokenScope.toString() : outcome.scope))
            throw Error(QStringLiteral("Calendar access was not granted"), QStringLiteral("scope_missing"));
        // Read before anything is stored: an answer without an access token throws here and leaves
        // the earlier tokens in place.
        const Secret access = tokens.accessToken();
        // The refresh token is stored too, replacing or removing the former one. connection_ is
        // set only after the writes, so a storage failure leaves the previous connection in use.
        co_await storeTokens(tokens, true);
        const QString refresh = tokens.json.value(QStringLiteral("refresh_token")).toString();
        connection_ = std::make_unique<Connection>(Connection{access, tokens.expiresAt(), Secret(refresh)});
        vlog::info("Google Calendar connected");
        co_return true;
    } catch (const std::exception& e) {
        vlog::error("Error signing in with Google: ", e.what());
    }
    // Reached with owner still set when the failure came during the wait, for example because the
    // browser could not be opened.
    if (owner)
        cancelWaiting_ = nullptr;
    closeListener(listener);
    co_return false;
}

// Trades the given refresh token for a new access token over the network; the stored access token
// is not reused. The caller supplies the token, for instance from getRefreshToken(). A refused
// refresh returns false and changes neither storage nor connection_, even for "invalid_grant",
// which renewOnce() treats as the end of the connection.
QCoro::Task<bool> GoogleCalendarService::initializeFromStoredCredentials(Secret refreshToken)
{
    try {
        const TokenAnswer tokens = co_await refreshGrant(refreshToken);
        if (tokens.status != 200) {
            vlog::error("Failed to refresh token: ", tokens.status, " ", tokens.errorCode());
            co_return false;
        }
        const Secret access = tokens.accessToken();
        // Google's answer to a refresh normally brings no new refresh token, so the stored one is
        // left alone.
        co_await storeTokens(tokens, false);
        connection_ = std::make_unique<Connection>(Connection{access, tokens.expiresAt(), refreshToken});
        co_return true;
    } catch (const std::exception& e) {
        vlog::error("Error initializing from stored credentials: ", e.what());
    }
    co_return false;
}

QCoro::Task<std::optional<Secret>> GoogleCalendarService::getRefreshToken()
{
    co_return co_await storage_->read(keys::googleRefreshToken);
}

QCoro::Task<> GoogleCalendarService::signOut()
{
    co_await dropConnection();
    vlog::info("Google Calendar disconnected");
}

// Forgets the connection on this side only; nothing is sent to Google. Used for a sign-out and for
// a refresh token Google has rejected.
QCoro::Task<> GoogleCalendarService::dropConnection()
{
    // Memory goes first, so a call started while the removals are still pending finds no
    // connection and throws "not_connected".
    connection_.reset();
    const QStringList stored{keys::googleAccessToken, keys::googleRefreshToken, keys::googleExpiresIn,
                             keys::googleExpiresAt};
    for (const QString& key : stored)
        co_await storage_->remove(key);
}

// Every failure ends as nullopt: a failed function call is logged, while an answer that is not
// JSON or has an empty or non-text secret is not. Callers turn it into "no_client_secret".
QCoro::Task<std::optional<Secret>> GoogleCalendarService::getGoogleClientSecret()
{
    try {
        const backend::FunctionResponse response =
            co_await backend_.functions().invoke(QStringLiteral("get-google-client-secret"));
        const QJsonValue secret = response.isJson() ? response.json().toObject().value(QStringLiteral("clientSecret"))
                                                    : QJsonValue();
        if (secret.isString() && !secret.toString().isEmpty())
            co_return Secret(secret.toString());
    } catch (const std::exception& e) {
        vlog::error("Failed to get Google Client Secret: ", e.what());
    }
    co_return std::nullopt;
}

// Returns the answer whatever its status, because the callers need Google's error code from a
// refused request.
QCoro::Task<GoogleCalendarService::TokenAnswer> GoogleCalendarService::requestTokens(Fields fields)
{
    platform::HttpCallRequest request;
    request.method = "POST";
    request.url = platform::joinUrl(endpoints_.token, QStringLiteral("/token"));
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = platform::formEncoded(fields);
    // No redirect is followed, so the client secret and tokens in the form go to the configured
    // endpoint alone.
    request.maxRedirects = 0;
    const platform::HttpResult result = co_await platform::sendHttpOnce(platform::outsideNetwork(), request);
    co_return TokenAnswer{result.head.status, objectOf(result.body)};
}

// Throws when the client id or secret is missing but leaves a refused answer to its callers, which
// react differently. The client secret is fetched anew for each refresh.
QCoro::Task<GoogleCalendarService::TokenAnswer> GoogleCalendarService::refreshGrant(Secret refreshToken)
{
    const std::optional<QString> clientId = environment_.value(clientIdKey);
    if (!clientId)
        throw Error(QStringLiteral("GOOGLE_CLIENT_ID is not set"), QStringLiteral("not_configured"));
    const std::optional<Secret> clientSecret = co_await getGoogleClientSecret();
    if (!clientSecret)
        throw Error(QStringLiteral("Google Client Secret not available"), QStringLiteral("no_client_secret"));
    const Fields form{{QStringLiteral("client_id"), *clientId},
                      {QStringLiteral("client_secret"), clientSecret->reveal()},
                      {QStringLiteral("refresh_token"), refreshToken.reveal()},
                      {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}};
    co_return co_await requestTokens(form);
}

// Writes the answer under separate keys, one await at a time, so a failure midway leaves the
// earlier writes in place. The flag is true for a sign-in, which owns the refresh token entry, and
// false for a refresh, which must not touch it.
QCoro::Task<> GoogleCalendarService::storeTokens(const TokenAnswer& answer, bool withRefreshToken)
{
    // accessToken() throws on an empty token before the first write happens.
    co_await storage_->write(keys::googleAccessToken, answer.accessToken());
    if (withRefreshToken) {
        const QString refresh = answer.json.value(QStringLiteral("refresh_token")).toString();
        // Removing the entry keeps an earlier sign-in's refresh token from surviving beside the
        // new access token.
        if (refresh.isEmpty())
            co_await storage_->remove(keys::googleRefreshToken);
        else
            co_await storage_->write(keys::googleRefreshToken, Secret(refresh));
    }
    const std::optional<qint64> lifetime = answer.expiresIn();
    // An unknown lifetime is stored as the text "null", whereas an unknown end removes its entry.
    // A lifetime of 3600 is stored as "3600", with the end as UTC text.
    const QString lifetimeText = lifetime ? QString::number(*lifetime) : QStringLiteral("null");
    co_await storage_->write(keys::googleExpiresIn, Secret(lifetimeText));
    const QDateTime expiresAt = answer.expiresAt();
    if (expiresAt.isValid())
        co_await storage_->write(keys::googleExpiresAt, Secret(utcText(expiresAt)));
    else
        co_await storage_->remove(keys::googleExpiresAt);
}

// Gives the token for the next request, renewed first if needed. With no known end it is handed
// out as it is, and call() renews it if Google answers 401.
QCoro::Task<Secret> GoogleCalendarService::accessToken()
{
    if (!connection_)
        throw Error(notConnected, QStringLiteral("not_connected"));
    const QDateTime expiresAt = connection_->expiresAt;
    // With 59 seconds left the token is renewed, with 60 it is still used. A moment already past
    // gives a negative number and renews too.
    if (expiresAt.isValid() && QDateTime::currentDateTimeUtc().secsTo(expiresAt) < renewLeadSeconds)
        co_return co_await renew();
    // A copy: co_return of an lvalue moves it into the task's result.
    const Secret current = connection_->accessToken;
    co_return current;
}

// Both accessToken() and call() renew through here, not through renewOnce(), so that every renewal
// passes through renewing_.
QCoro::Task<Secret> GoogleCalendarService::renew()
{
    // A named local lives in this coroutine's frame and therefore outlasts the await below.
    auto work = [this] { return renewOnce(); };
    co_return co_await renewing_.run(work);
}

QCoro::Task<Secret> GoogleCalendarService::renewOnce()
{
    if (!connection_)
        throw Error(notConnected, QStringLiteral("not_connected"));
    // The connection's own token: the store may still hold another account's.
    const Secret refresh = connection_->refreshToken;
    const TokenAnswer tokens = co_await refreshGrant(refresh);
    if (tokens.status != 200) {
        vlog::error("Failed to refresh token: ", tokens.status, " ", tokens.errorCode());
        // Other failures, such as a 500, keep the connection so that a later call can try again.
        if (tokens.errorCode() == QLatin1String("invalid_grant")) {
            // Google no longer honours the refresh token: only a new sign-in helps.
            co_await dropConnection();
            throw Error(notConnected, QStringLiteral("invalid_grant"));
        }
        throw Error(QStringLiteral("Could not renew the Google Calendar access (status %1)").arg(tokens.status),
                    QStringLiteral("refresh_failed"));
    }
    // Taken out before storing, so an answer without a token changes nothing.
    const Secret access = tokens.accessToken();
    co_await storeTokens(tokens, false);
    // Checked again because signOut() can have reset connection_ during the awaits above; the
    // writes below would otherwise go through a null pointer.
    if (!connection_)
        throw Error(notConnected, QStringLiteral("not_connected"));
    connection_->accessToken = access;
    connection_->expiresAt = tokens.expiresAt();
    vlog::info("Google Calendar access renewed");
    co_return access;
}

QString GoogleCalendarService::eventsPath(const QString& eventId) const
{
    // Without an id this is the collection, used to list and insert; updates and deletes need a
    // non-empty id to name one event. The id is escaped as a single path segment, so "a/b" becomes
    // "a%2Fb".
    QString path = QStringLiteral("/calendar/v3/calendars/primary/events");
    if (!eventId.isEmpty())
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(eventId));
    return path;
}

// Sends one Calendar request and returns its JSON, renewing the token once if it is refused. The
// parameters are taken by value because the coroutine still needs them after it has been
// suspended.
QCoro::Task<GoogleCalendarService::CallResult> GoogleCalendarService::call(QByteArray method, QString path,
                                                                          QList<std::pair<QString, QString>> query,
                                                                          QByteArray body)
{
    platform::HttpCallRequest request;
    request.method = method;
    request.url = platform::joinUrl(endpoints_.api, path);
    if (!query.isEmpty())
        request.url.setQuery(QString::fromLatin1(platform::formEncoded(query)), QUrl::StrictMode);
    request.body = body;
    request.maxRedirects = 0;
    Secret token = co_await accessToken();
    // At most two sends. A 401 on the first renews and goes round again; a 401 on the second falls
    // to the status check and is thrown, so a token that keeps being refused cannot loop.
    for (int attempt = 0;; ++attempt) {
        // A fresh copy for each attempt, so the retry carries the renewed token and not a second
        // Authorization header.
        platform::HttpCallRequest sent = request;
        const QByteArray bearer = QByteArray("Bearer ") + token.reveal().toUtf8();
        sent.headers.clear();
        sent.headers.append(std::pair<QByteArray, QByteArray>("Authorization", bearer));
        if (!body.isEmpty())
            sent.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
        const platform::HttpResult result = co_await platform::sendHttpOnce(platform::outsideNetwork(), sent);
        const int status = result.head.status;
        if (status == 401 && attempt == 0) {
            vlog::info("Google Calendar refused the access token; renewing it");
            token = co_await renew();
            continue;
        }
        // A 204 without a body passes and yields an empty object; a 404 is thrown with Google's
        // reason as its code.
        if (status < 200 || status >= 300)
            throw calendarError(status, result.body);
        co_return CallResult{status, objectOf(result.body)};
    }
}

// Collects the events of a window around now from all result pages. A failure on any page throws
// and discards the pages already read.
QCoro::Task<GoogleEventListing> GoogleCalendarService::listEvents()
{
    try {
        if (!connection_)
            throw Error(notConnected, QStringLiteral("not_connected"));
        GoogleEventListing listing;
        // Taken once, before the loop: a page token is only good for the query it came from, so
        // the time bounds must stay the same from page to page.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        listing.from = now.addSecs(-windowBeforeSeconds);
        listing.to = now.addSecs(windowAfterSeconds);
        QString pageToken;
        int pages = 0;
        for (;;) {
            // Google allows ordering by start time only with singleEvents, which also turns a
            // repeating event into its separate occurrences. With full pages of 1000, 2300 events
            // take three requests.
            QList<std::pair<QString, QString>> query{{QStringLiteral("maxResults"), QStringLiteral("1000")},
                                                     {QStringLiteral("orderBy"), QStringLiteral("startTime")},
                                                     {QStringLiteral("singleEvents"), QStringLiteral("true")},
                                                     {QStringLiteral("timeMin"), utcText(listing.from)},
                                                     {QStringLiteral("timeMax"), utcText(listing.to)}};
            if (!pageToken.isEmpty())
                query.append({QStringLiteral("pageToken"), pageToken});
            const QByteArray method = "GET";
            const QString path = eventsPath();
            const QByteArray none;
            const CallResult page = co_await call(method, path, query, none);
            ++pages;
            for (const QJsonValue& item : page.json.value(QStringLiteral("items")).toArray()) {
                const QJsonObject event = item.toObject();
                // Cancelled entries are left out of the listing.
                if (event.value(QStringLiteral("status")).toString() != QLatin1String("cancelled"))
                    listing.events.append(GoogleEvent::fromJson(event));
            }
            // The last page has no token, which reads as an empty string and ends the loop. A page
            // without items does not end it, since a token may still follow.
            pageToken = page.json.value(QStringLiteral("nextPageToken")).toString();
            if (pageToken.isEmpty())
                break;
        }
        vlog::info("Total events fetched: ", int(listing.events.size()), " (", pages, " pages)");
        co_return listing;
    } catch (const std::exception& e) {
        vlog::error("Error listing events: ", e.what());
        throw;
    }
}

// Returns the id Google gave the event, which updateEvent() and deleteEvent() need to name it.
QCoro::Task<QString> GoogleCalendarService::insertEvent(QString summary, QDateTime start, QDateTime end,
                                                        QString description, QString location)
{
    try {
        const QByteArray method = "POST";
        const QString path = eventsPath();
        const QList<std::pair<QString, QString>> query;
        const QByteArray body = QJsonDocument(eventBody(summary, start, end, description, location)).toJson(QJsonDocument::Compact);
        const CallResult created = co_await call(method, path, query, body);
        const QString id = created.json.value(QStringLiteral("id")).toString();
        // A success status alone is not enough: an empty id would make eventsPath() name the whole
        // collection later.
        if (id.isEmpty())
            throw Error(QStringLiteral("Failed to create event: No event ID returned"), QStringLiteral("no_event_id"));
        vlog::info("Created Google event ", id);
        co_return id;
    } catch (const std::exception& e) {
        vlog::error("Error creating event: ", e.what());
        throw;
    }
}

// PATCH replaces the fields in the body and leaves the event's others, such as attendees and
// reminders, as they are. Summary, times, description and location are all sent, so the caller
// must pass the unchanged ones too.
QCoro::Task<> GoogleCalendarService::updateEvent(QString eventId, QString summary, QDateTime start, QDateTime end,
                                                 QString description, QString location)
{
    try {
        const QByteArray method = "PATCH";
        const QString path = eventsPath(eventId);
        const QList<std::pair<QString, QString>> query;
        const QByteArray body = QJsonDocument(eventBody(summary, start, end, description, location)).toJson(QJsonDocument::Compact);
        co_await call(method, path, query, body);
        vlog::info("Updated Google event ", eventId);
    } catch (const std::exception& e) {
        vlog::error("Error updating event ", eventId, ": ", e.what());
        throw;
    }
}

// Success is judged by the status alone and the answer's content is ignored. An event Google no
// longer knows gives an error status and so throws.
QCoro::Task<> GoogleCalendarService::deleteEvent(QString eventId)
{
    try {
        const QByteArray method = "DELETE";
        const QString path = eventsPath(eventId);
        const QList<std::pair<QString, QString>> query;
        const QByteArray none;
        co_await call(method, path, query, none);
        vlog::info("Deleted Google event ", eventId);
    } catch (const std::exception& e) {
        vlog::error("Error deleting event ", eventId, ": ", e.what());
        throw;
    }
}

const state::Provider<std::shared_ptr<GoogleCalendarService>> googleCalendarServiceProvider([](state::Ref& ref) {
    // Another account of the window starts unconnected: the previous one's
    // connection must not carry its calendar over.
    ref.watch(common::signedInUserIdProvider);
    return std::make_shared<GoogleCalendarService>(common::backendClient(ref), ref.watch(common::secureStorageProvider),
                                                   ref.watch(common::environmentProvider));
});

} // namespace vantorel::settings
