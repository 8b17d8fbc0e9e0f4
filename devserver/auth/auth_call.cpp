#include "devserver/auth/auth_call.h"

#include "devserver/auth/auth_error.h"

#include <QJsonDocument>

namespace vantorel::devserver {

QString AuthCall::param(const QString& name) const
{
    for (const auto& [key, value] : query)
        if (key == name)
            return value;
    return {};
}

QJsonObject AuthCall::body() const
{
    const QByteArray raw = request.body().trimmed();
    if (raw.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw AuthError(400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"));
    return doc.object();
}

namespace authbody {

QString text(const QJsonObject& body, const QString& key)
{
    const QJsonValue v = body.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isString())
        throw AuthError::validation(QStringLiteral("\"%1\" must be text").arg(key));
    return v.toString();
}

std::optional<QJsonObject> object(const QJsonObject& body, const QString& key)
{
    const QJsonValue v = body.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isObject())
        throw AuthError::validation(QStringLiteral("\"%1\" must be an object").arg(key));
    return v.toObject();
}

} // namespace authbody

} // namespace vantorel::devserver
