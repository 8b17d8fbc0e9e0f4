/*
 * Reads and writes accounts in auth.users and turns a row into the user JSON that clients receive.
 * Passwords are hashed and compared inside PostgreSQL by pgcrypto: the plain password goes there
 * as a bound parameter, and the stored hash is not fetched into this code. Statements that make a
 * new hash share one SQL fragment, which fixes the password as parameter $2. find and findByEmail
 * share one query that skips accounts marked deleted; the updates go by id, some with a further
 * condition on the row.
 */
#include "devserver/auth/auth_users.h"

#include "core/time.h"
#include "devserver/database.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace vantorel::devserver {

namespace {

// Gives the JSON text that the statements below bind and cast to jsonb.
QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// create stores this and decoy answers with it, so a real and an invented account show the same
// app_metadata.
const QString kEmailAppMetadata = QStringLiteral(R"({"provider":"email","providers":["email"]})");

// A new bcrypt hash of parameter $2, at AuthUsers::bcryptCost.
const QString kNewHash = QStringLiteral("extensions.crypt($2, extensions.gen_salt('bf', %1))").arg(AuthUsers::bcryptCost);

} // namespace

// The where text is pasted into the SQL and may bring its own ORDER BY and LIMIT, so it has to be
// a fixed fragment; the value from outside is bound as $1. Only the first row is used.
std::optional<AuthUserRecord> AuthUsers::one(const QString& where, const QString& value)
{
    const PgResult r = database_.exec(
        QStringLiteral("SELECT id::text, coalesce(email, ''), email_confirmed_at IS NOT NULL, "
                       "coalesce(raw_app_meta_data, '{}'::jsonb), coalesce(raw_user_meta_data, '{}'::jsonb) "
                       "FROM auth.users WHERE deleted_at IS NULL AND ") + where,
        {value});
    if (r.rows() == 0)
        return std::nullopt;
    // The column numbers follow the SELECT list above, so the two must change together. PostgreSQL
    // writes a true boolean as "t" in text form.
    return AuthUserRecord{r.text(0, 0), r.text(0, 1), r.text(0, 2) == QLatin1String("t"), r.json(0, 3).toObject(),
                          r.json(0, 4).toObject()};
}

std::optional<AuthUserRecord> AuthUsers::find(const QString& id)
{
    // Text that is no UUID would fail at the cast with an SQL error; it is answered as an unknown
    // account instead.
    if (QUuid::fromString(id).isNull())
        return std::nullopt;
    return one(QStringLiteral("id = $1::uuid"), id);
}

std::optional<AuthUserRecord> AuthUsers::findByEmail(const QString& email)
{
    // Should several rows share an address when case is ignored, the oldest account wins.
    return one(QStringLiteral("lower(email) = lower($1) ORDER BY created_at LIMIT 1"), email);
}

// The password must stay second in the parameter list, because kNewHash reads $2. When confirmed
// is false, the CASE has no ELSE and leaves email_confirmed_at null. Returns the id of the new
// row.
QString AuthUsers::create(const QString& email, const Secret& password, const QJsonObject& metadata, bool confirmed)
{
    const PgResult r = database_.exec(
        QStringLiteral("INSERT INTO auth.users (aud, role, email, encrypted_password, email_confirmed_at, "
                       "raw_app_meta_data, raw_user_meta_data) "
                       "VALUES ('authenticated', 'authenticated', lower($1), %1, "
                       "CASE WHEN $3::boolean THEN now() END, $4::jsonb, $5::jsonb) RETURNING id::text").arg(kNewHash),
        {email, password.reveal(), confirmed ? QStringLiteral("true") : QStringLiteral("false"), kEmailAppMetadata, compact(metadata)});
    return r.text(0, 0);
}

// The test on email_confirmed_at is part of the UPDATE itself, so an account confirmed since the
// caller looked it up keeps its password and metadata.
void AuthUsers::replaceUnconfirmed(const QString& id, const Secret& password, const QJsonObject& metadata)
{
    database_.exec(QStringLiteral("UPDATE auth.users SET encrypted_password = %1, "
                                  "raw_user_meta_data = $3::jsonb, updated_at = now() WHERE id = $1::uuid AND email_confirmed_at IS NULL").arg(kNewHash),
                   {id, password.reveal(), compact(metadata)});
}

// crypt takes salt and cost from the stored hash, so hashing the right password with it gives the
// same text again. That is why a hash of cost 10 verifies as well as one of cost 12. An unknown id
// and a null or empty hash give false.
bool AuthUsers::passwordMatches(const QString& id, const Secret& password)
{
    const PgResult r = database_.exec(
        QStringLiteral("SELECT encrypted_password IS NOT NULL AND encrypted_password <> '' AND "
                       "encrypted_password = extensions.crypt($2, encrypted_password) FROM auth.users WHERE id = $1::uuid"),
        {id, password.reveal()});
    return r.rows() == 1 && r.text(0, 0) == QLatin1String("t");
}

void AuthUsers::setPassword(const QString& id, const Secret& password)
{
    database_.exec(QStringLiteral("UPDATE auth.users SET encrypted_password = %1, updated_at = now() WHERE id = $1::uuid").arg(kNewHash),
                   {id, password.reveal()});
}

// The cost is read from the two digits after the bcrypt prefix: a hash starting with $2a$10$ gives
// 10, which is below 12, so it is replaced, while $2a$12$ stays. A hash of another form does not
// match the pattern, counts as 0 and is replaced too. Unlike setPassword this leaves updated_at
// alone, since the password itself is the same.
void AuthUsers::strengthenHash(const QString& id, const Secret& password)
{
    // Only while the stored hash is still the one this password opens, and weaker
    // than a new one (a lower bcrypt cost, or another kind of hash).
    database_.exec(QStringLiteral("UPDATE auth.users SET encrypted_password = %1 WHERE id = $1::uuid "
                                  "AND encrypted_password = extensions.crypt($2, encrypted_password) "
                                  "AND coalesce(substring(encrypted_password from '^\\$2[abxy]?\\$([0-9]{2})\\$')::int, 0) < %2")
                       .arg(kNewHash)
                       .arg(bcryptCost),
                   {id, password.reveal()});
}

// Replaces the whole object, so a caller that wants to keep existing keys merges first, as
// updateUser does.
void AuthUsers::setUserMetadata(const QString& id, const QJsonObject& metadata)
{
    database_.exec(QStringLiteral("UPDATE auth.users SET raw_user_meta_data = $2::jsonb, updated_at = now() WHERE id = $1::uuid"),
                   {id, compact(metadata)});
}

void AuthUsers::touch(const QString& column, const QString& id)
{
    // `column` is one of the fixed names of the callers below.
    database_.exec(QStringLiteral("UPDATE auth.users SET %1 = now(), updated_at = now() WHERE id = $1::uuid").arg(column), {id});
}

// A repeated confirmation matches no row, so the time of the first one stays.
void AuthUsers::confirmEmail(const QString& id)
{
    database_.exec(QStringLiteral("UPDATE auth.users SET email_confirmed_at = now(), updated_at = now() "
                                  "WHERE id = $1::uuid AND email_confirmed_at IS NULL"),
                   {id});
}

void AuthUsers::markSignedIn(const QString& id) { touch(QStringLiteral("last_sign_in_at"), id); }
void AuthUsers::markConfirmationSent(const QString& id) { touch(QStringLiteral("confirmation_sent_at"), id); }
void AuthUsers::markRecoverySent(const QString& id) { touch(QStringLiteral("recovery_sent_at"), id); }

QJsonObject AuthUsers::json(const QString& id)
{
    const PgResult r = database_.exec(
        QStringLiteral("SELECT jsonb_build_object("
                       "'id', id, 'aud', coalesce(aud, 'authenticated'), 'role', coalesce(role, 'authenticated'), "
                       "'email', coalesce(email, ''), 'phone', coalesce(phone, ''), "
                       "'email_confirmed_at', email_confirmed_at, 'confirmation_sent_at', confirmation_sent_at, "
                       "'confirmed_at', confirmed_at, 'recovery_sent_at', recovery_sent_at, "
                       "'last_sign_in_at', last_sign_in_at, "
                       "'app_metadata', coalesce(raw_app_meta_data, '{}'::jsonb), "
                       "'user_metadata', coalesce(raw_user_meta_data, '{}'::jsonb), "
                       "'created_at', created_at, 'updated_at', updated_at, 'is_anonymous', is_anonymous) "
                       "FROM auth.users WHERE id = $1::uuid"),
        {id});
    QJsonObject user = r.rows() == 1 ? r.json(0, 0).toObject() : QJsonObject();
    // Null columns arrive as JSON nulls. Once they are removed, contains() below tells whether a
    // timestamp is set. keys() returns a separate list, so removing entries does not disturb the
    // loop.
    for (const QString& key : user.keys())
        if (user.value(key).isNull())
            user.remove(key);
    // No row was found for the id; the empty object goes back without identities.
    if (user.isEmpty())
        return user;

    // Accounts of this server have one identity, the e-mail address.
    const QString email = user.value(QStringLiteral("email")).toString();
    // A version 5 UUID is computed from its inputs, here the user id and the word "email", so a
    // user has the same identity_id in every answer although it is not stored.
    QJsonObject identity{
        {QStringLiteral("identity_id"), QUuid::createUuidV5(QUuid::fromString(id), QStringLiteral("email")).toString(QUuid::WithoutBraces)},
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), id},
        {QStringLiteral("identity_data"), QJsonObject{{QStringLiteral("email"), email},
                                                      {QStringLiteral("email_verified"), user.contains(QStringLiteral("email_confirmed_at"))},
                                                      {QStringLiteral("phone_verified"), false},
                                                      {QStringLiteral("sub"), id}}},
        {QStringLiteral("provider"), QStringLiteral("email")},
        {QStringLiteral("email"), email},
        {QStringLiteral("created_at"), user.value(QStringLiteral("created_at"))},
        {QStringLiteral("updated_at"), user.value(QStringLiteral("updated_at"))},
    };
    // Left out before the first sign-in, as in the user object itself.
    if (user.contains(QStringLiteral("last_sign_in_at")))
        identity.insert(QStringLiteral("last_sign_in_at"), user.value(QStringLiteral("last_sign_in_at")));
    user.insert(QStringLiteral("identities"), QJsonArray{identity});
    return user;
}

// Built in memory, with nothing stored. The address is lower-cased as create would store it, and
// email_confirmed_at is absent, as it is for a new account awaiting confirmation.
QJsonObject AuthUsers::decoy(const QString& email, const QJsonObject& metadata)
{
    const QString now = timeutil::toIso(QDateTime::currentDateTimeUtc());
    return QJsonObject{
        {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("email"), email.toLower()},
        {QStringLiteral("phone"), QString()},
        {QStringLiteral("confirmation_sent_at"), now},
        {QStringLiteral("app_metadata"), QJsonDocument::fromJson(kEmailAppMetadata.toUtf8()).object()},
        {QStringLiteral("user_metadata"), metadata},
        {QStringLiteral("identities"), QJsonArray()},
        {QStringLiteral("created_at"), now},
        {QStringLiteral("updated_at"), now},
        {QStringLiteral("is_anonymous"), false},
    };
}

} // namespace vantorel::devserver
