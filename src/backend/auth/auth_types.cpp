/*
 * Converts the auth types to and from JSON. The same fromJson functions read the server's answers
 * and the text AuthSessionStore has saved with toJson, so both directions must keep the same keys.
 * Required fields throw when they are missing, while the others fall back to a default or stay
 * absent. AuthResponse tells by the keys present which kind of answer it has and passes it on to
 * Session or User.
 */
#include "backend/auth/auth_types.h"

#include "core/json.h"
#include "core/time.h"

#include <QDateTime>

namespace vantorel::backend {

namespace {

std::optional<QDateTime> timestamp(const QJsonObject& o, const QString& key)
{
    const std::optional<QString> text = json::optString(o, key);
    return text ? timeutil::parseIso(*text) : std::nullopt;
}

// An absent value writes no key, so it reads back as absent. Times are converted to UTC first,
// whatever zone the value carries.
void putTimestamp(QJsonObject& o, const QString& key, const std::optional<QDateTime>& value)
{
    if (value)
        o.insert(key, timeutil::toIso(value->toUTC()));
}

// The exp claim of a JWT, read without checking the signature (the server checks it).
std::optional<qint64> expiryOf(const QString& jwt)
{
    // A signed JWT is header.payload.signature; any other number of parts gives no expiry.
    const QList<QString> parts = jwt.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    const auto payload = QByteArray::fromBase64Encoding(parts[1].toLatin1(), QByteArray::Base64UrlEncoding);
    if (!payload)
        return std::nullopt;
    // A payload that is not a JSON object becomes an empty one here, so it ends as "no exp" and
    // not as an error.
    const QJsonObject claims = QJsonDocument::fromJson(*payload).object();
    const QJsonValue exp = claims.value(QStringLiteral("exp"));
    // A string in exp is ignored. The cast cuts off a fraction: 1700000000.9 becomes 1700000000.
    return exp.isDouble() ? std::optional<qint64>(qint64(exp.toDouble())) : std::nullopt;
}

} // namespace

// Just "id" is required. A missing email stays absent, whereas a missing phone, aud or role
// becomes an empty string, so those cannot be told from ones sent empty.
User User::fromJson(const QJsonObject& o)
{
    User u;
    u.id = json::requireString(o, QStringLiteral("id"));
    u.aud = json::optString(o, QStringLiteral("aud")).value_or(QString());
    u.role = json::optString(o, QStringLiteral("role")).value_or(QString());
    u.email = json::optString(o, QStringLiteral("email"));
    u.phone = json::optString(o, QStringLiteral("phone")).value_or(QString());
    u.emailConfirmedAt = timestamp(o, QStringLiteral("email_confirmed_at"));
    u.confirmedAt = timestamp(o, QStringLiteral("confirmed_at"));
    u.confirmationSentAt = timestamp(o, QStringLiteral("confirmation_sent_at"));
    u.recoverySentAt = timestamp(o, QStringLiteral("recovery_sent_at"));
    u.lastSignInAt = timestamp(o, QStringLiteral("last_sign_in_at"));
    u.createdAt = timestamp(o, QStringLiteral("created_at"));
    u.updatedAt = timestamp(o, QStringLiteral("updated_at"));
    u.appMetadata = json::optObject(o, QStringLiteral("app_metadata")).value_or(QJsonObject());
    u.userMetadata = json::optObject(o, QStringLiteral("user_metadata")).value_or(QJsonObject());
    // A missing list and an empty one look the same afterwards, which matters to code that reads
    // an empty list as "this address already has an account".
    u.identities = json::optArray(o, QStringLiteral("identities")).value_or(QJsonArray());
    u.isAnonymous = json::optBool(o, QStringLiteral("is_anonymous")).value_or(false);
    return u;
}

QJsonObject User::toJson() const
{
    QJsonObject o{
        {QStringLiteral("id"), id},
        {QStringLiteral("aud"), aud},
        {QStringLiteral("role"), role},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("app_metadata"), appMetadata},
        {QStringLiteral("user_metadata"), userMetadata},
        {QStringLiteral("identities"), identities},
        {QStringLiteral("is_anonymous"), isAnonymous},
    };
    // Written only when set, to keep "no email" apart from an empty one on the way back.
    if (email)
        o.insert(QStringLiteral("email"), *email);
    putTimestamp(o, QStringLiteral("email_confirmed_at"), emailConfirmedAt);
    putTimestamp(o, QStringLiteral("confirmed_at"), confirmedAt);
    putTimestamp(o, QStringLiteral("confirmation_sent_at"), confirmationSentAt);
    putTimestamp(o, QStringLiteral("recovery_sent_at"), recoverySentAt);
    putTimestamp(o, QStringLiteral("last_sign_in_at"), lastSignInAt);
    putTimestamp(o, QStringLiteral("created_at"), createdAt);
    putTimestamp(o, QStringLiteral("updated_at"), updatedAt);
    return o;
}

// Throws without an access token, a refresh token or a user; AuthSessionStore catches this when it
// loads a saved session.
Session Session::fromJson(const QJsonObject& o)
{
    Session s;
    s.accessToken = Secret(json::requireString(o, QStringLiteral("access_token")));
    s.tokenType = json::optString(o, QStringLiteral("token_type")).value_or(QStringLiteral("bearer"));
    s.expiresIn = json::optInt(o, QStringLiteral("expires_in")).value_or(0);
    s.refreshToken = Secret(json::requireString(o, QStringLiteral("refresh_token")));
    s.user = User::fromJson(json::requireObject(o, QStringLiteral("user")));
    // A saved session carries expires_at, so it keeps its first deadline however often it is
    // loaded. The last fallback counts from the moment of reading: 3600 read at 1700000000 gives
    // 1700003600. If expires_in is missing too, the session counts as expired at once.
    if (const std::optional<qint64> at = json::optInt(o, QStringLiteral("expires_at")))
        s.expiresAt = *at;
    else if (const std::optional<qint64> exp = expiryOf(s.accessToken.reveal()))
        s.expiresAt = *exp;
    else
        s.expiresAt = QDateTime::currentSecsSinceEpoch() + s.expiresIn;
    return s;
}

QJsonObject Session::toJson() const
{
    return QJsonObject{
        {QStringLiteral("access_token"), accessToken.reveal()},
        {QStringLiteral("token_type"), tokenType},
        {QStringLiteral("expires_in"), expiresIn},
        {QStringLiteral("expires_at"), expiresAt},
        {QStringLiteral("refresh_token"), refreshToken.reveal()},
        {QStringLiteral("user"), user.toJson()},
    };
}

// The limit is inclusive: with 60 s left, 60 gives true and 59 false. A session already past its
// end has a negative rest and is true for 0 and above.
bool Session::expiresWithin(qint64 seconds) const { return expiresAt - QDateTime::currentSecsSinceEpoch() <= seconds; }

QString authEventName(AuthEventKind kind)
{
    // There is no default, so compilers that check enum switches can report a new kind without a
    // name. The return below serves values outside the enumerators.
    switch (kind) {
    case AuthEventKind::InitialSession: return QStringLiteral("INITIAL_SESSION");
    case AuthEventKind::SignedIn: return QStringLiteral("SIGNED_IN");
    case AuthEventKind::SignedOut: return QStringLiteral("SIGNED_OUT");
    case AuthEventKind::TokenRefreshed: return QStringLiteral("TOKEN_REFRESHED");
    case AuthEventKind::UserUpdated: return QStringLiteral("USER_UPDATED");
    case AuthEventKind::PasswordRecovery: return QStringLiteral("PASSWORD_RECOVERY");
    }
    return QStringLiteral("UNKNOWN");
}

AuthResponse AuthResponse::fromJson(const QJsonValue& value)
{
    AuthResponse r;
    // A value that is not an object becomes an empty object, which leaves both user and session
    // unset.
    const QJsonObject o = value.toObject();
    // Tested first because a session answer holds its user one level down. The user is copied up,
    // so callers find it in r.user for either kind of answer.
    if (o.contains(QStringLiteral("access_token"))) {
        r.session = Session::fromJson(o);
        r.user = r.session->user;
    } else if (o.contains(QStringLiteral("id"))) {
        r.user = User::fromJson(o);
    }
    return r;
}

} // namespace vantorel::backend
