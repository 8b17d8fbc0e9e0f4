/*
 * Reads the query and JSON body of an auth request and throws AuthError for input it refuses.
 * body() parses and checks the whole object, and the authbody helpers then pick typed fields out
 * of what it returned. The query has a separate NUL check that param() does not make, so
 * refuseNulInQuery() has to run before parameters are relied on.
 */
#include "devserver/auth/auth_call.h"

#include "devserver/auth/auth_error.h"
#include "devserver/http_message.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace vantorel::devserver {

namespace {

// A NUL would cut the text short where it meets C strings (libpq, bcrypt).
bool holdsNul(const QString& text) { return text.contains(QChar(u'\0')); }

bool holdsNul(const QJsonValue& value)
{
    if (value.isString())
        return holdsNul(value.toString());
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        // The lambda is needed because holdsNul is overloaded, and its bare name would not tell
        // any_of which one to call.
        return std::any_of(array.begin(), array.end(), [](const QJsonValue& v) { return holdsNul(v); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (holdsNul(it.key()) || holdsNul(it.value()))
                return true;
    }
    return false;
}

AuthError nulRefused() { return AuthError::validation(QStringLiteral("Request must not contain NUL characters")); }

} // namespace

void AuthCall::refuseNulInQuery() const
{
    for (const auto& [key, value] : query)
        if (holdsNul(key) || holdsNul(value))
            throw nulRefused();
}

QString AuthCall::client() const { return request.remoteAddress().toString(); }

QString AuthCall::param(const QString& name) const { return queryValue(query, name); }

QJsonObject AuthCall::body() const
{
    // Trimmed first, so a body of nothing but whitespace counts as empty too.
    const QByteArray raw = request.body().trimmed();
    if (raw.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
    // Well-formed JSON whose top level is not an object, such as [1], gets the same bad_json
    // answer as a syntax error.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw AuthError(400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"));
    if (holdsNul(QJsonValue(doc.object())))
        throw nulRefused();
    return doc.object();
}

namespace authbody {

QString text(const QJsonObject& body, const QString& key)
{
    const QJsonValue v = body.value(key);
    // A missing key and an explicit null both read as empty text, so callers test isEmpty() for a
    // required field. A number such as 5 is refused, not converted.
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isString())
        throw AuthError::validation(QStringLiteral("\"%1\" must be text").arg(key));
    return v.toString();
}

std::optional<QJsonObject> object(const QJsonObject& body, const QString& key)
{
    const QJsonValue v = body.value(key);
    // Returns nullopt rather than {}, so a caller can tell an absent object from an empty one.
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isObject())
        throw AuthError::validation(QStringLiteral("\"%1\" must be an object").arg(key));
    return v.toObject();
}

QString email(const QJsonObject& body)
{
    const QString address = text(body, QStringLiteral("email")).trimmed();
    // Counts code points, not UTF-16 units: a character outside the basic plane is one here but
    // two in size(). 255 pass and 256 are refused.
    if (address.toUcs4().size() > maxEmailLength)
        throw AuthError(422, QStringLiteral("validation_failed"),
                        QStringLiteral("Unable to validate email address: longer than %1 characters").arg(maxEmailLength));
    return address;
}

} // namespace authbody

} // namespace vantorel::devserver
