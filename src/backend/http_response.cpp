/*
 * Looks up response headers, where the first match wins, and parses the body as JSON, reporting
 * failure as an undefined value instead of an exception.
 */
#include "backend/http_response.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vantorel::backend {

QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QJsonValue HttpResponse::json() const
{
    if (body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    // QJsonDocument reads containers only; a scalar is read inside an array.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &error);
    // The size check rejects text that is valid only inside the brackets: a body of 1,2 parses as
    // [1,2] and has two elements.
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().first();
}

} // namespace vantorel::backend
