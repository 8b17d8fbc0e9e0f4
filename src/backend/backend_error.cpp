/*
 * Turns a failed HTTP answer, or a failure to get one, into an exception with one common set of
 * fields. fromResponse() parses the body, tries the key names in a fixed order and falls back to
 * the HTTP status where none of them yields text. network() uses status 0, the value isNetwork()
 * tests for.
 */
#include "backend/backend_error.h"

#include "backend/http_response.h"

#include <QJsonObject>

namespace vantorel::backend {

BackendError::BackendError(int status, QString code, QString message, QJsonValue details, QJsonValue hint, QJsonValue body)
    : Error(std::move(message), std::move(code)), status_(status), details_(std::move(details)), hint_(std::move(hint)),
      body_(std::move(body))
{
}

namespace {

QString text(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    // A numeric code becomes decimal text, so 409 and "409" read the same. Null, booleans and
    // nested values fall through to the empty string, which makes firstText() try the next key.
    if (v.isDouble())
        return QString::number(v.toInteger());
    return {};
}

QString firstText(const QJsonObject& o, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (const QString t = text(o.value(QLatin1String(key))); !t.isEmpty())
            return t;
    return {};
}

} // namespace

BackendError BackendError::fromResponse(const HttpResponse& response)
{
    const QJsonValue parsed = response.json();
    // Empty and non-JSON bodies, arrays and bare scalars all end here. The message is cut to 500
    // characters while the body field keeps the whole trimmed text.
    if (!parsed.isObject()) {
        const QString raw = QString::fromUtf8(response.body).trimmed();
        return BackendError(response.status, QString::number(response.status),
                            raw.isEmpty() ? QStringLiteral("HTTP %1").arg(response.status) : raw.left(500), QJsonValue::Null,
                            QJsonValue::Null, raw.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(raw));
    }
    const QJsonObject o = parsed.toObject();
    // The older auth shape carries the HTTP status as a number in "code" and the real code in "error_code".
    QString code = firstText(o, {"error_code", "code", "error", "statusCode"});
    if (code.isEmpty())
        code = QString::number(response.status);
    QString message = firstText(o, {"message", "msg", "error_description", "error"});
    if (message.isEmpty())
        message = QStringLiteral("HTTP %1").arg(response.status);
    // An absent key reads as undefined; null matches the constructor's defaults.
    const auto orNull = [](const QJsonValue& v) { return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v; };
    return BackendError(response.status, code, message, orNull(o.value(QStringLiteral("details"))),
                        orNull(o.value(QStringLiteral("hint"))), o);
}

BackendError BackendError::network(const QString& message)
{
    return BackendError(0, QStringLiteral("network"), message);
}

} // namespace vantorel::backend
