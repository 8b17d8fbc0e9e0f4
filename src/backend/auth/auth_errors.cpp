#include "backend/auth/auth_errors.h"

#include <QJsonObject>

namespace vantorel::backend {

namespace {

QString textOf(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

} // namespace

BackendError authErrorFromResponse(const HttpResponse& response)
{
    const QJsonValue parsed = response.json();
    if (!parsed.isObject())
        return BackendError::fromResponse(response);
    const QJsonObject o = parsed.toObject();
    QString message;
    for (const char* key : {"msg", "message", "error_description", "error"})
        if (message.isEmpty())
            message = textOf(o, key);
    if (message.isEmpty())
        message = QStringLiteral("HTTP %1").arg(response.status);
    QString code = textOf(o, response.header("x-supabase-api-version").isEmpty() ? "error_code" : "code");
    if (code.isEmpty())
        code = textOf(o, "error"); // OAuth-style answers
    if (code.isEmpty())
        code = QString::number(response.status);
    const QJsonValue weak = o.value(QStringLiteral("weak_password"));
    return BackendError(response.status, code, message, weak.isUndefined() ? QJsonValue(QJsonValue::Null) : weak, QJsonValue::Null, o);
}

BackendError sessionMissing()
{
    return BackendError(400, QStringLiteral("session_missing"), QStringLiteral("Auth session missing!"));
}

BackendError verifierMissing()
{
    return BackendError(400, QStringLiteral("pkce_code_verifier_not_found"),
                        QStringLiteral("PKCE code verifier not found in storage. The link must be opened on the device that asked for it."));
}

bool isRetryable(const BackendError& error) { return error.isNetwork() || error.status() >= 500; }

} // namespace vantorel::backend
