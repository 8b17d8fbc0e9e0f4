/*
 * Reads timestamp columns from JSON rows, with requireTime built on optTime so that both treat
 * unreadable text alike.
 */
#include "features/calendar/models/model_fields.h"

#include "core/error.h"
#include "core/json.h"
#include "core/time.h"

namespace vantorel::calendar::fields {

QDateTime requireTime(const QJsonObject& json, const QString& key)
{
    // Unreadable text has already thrown inside optTime, so an empty result here means the key was
    // absent or null.
    const std::optional<QDateTime> time = optTime(json, key);
    if (!time)
        throw Error(QStringLiteral("Missing timestamp \"%1\"").arg(key));
    return *time;
}

std::optional<QDateTime> optTime(const QJsonObject& json, const QString& key)
{
    const std::optional<QString> text = json::optString(json, key);
    if (!text)
        return std::nullopt;
    const std::optional<QDateTime> time = timeutil::parseIso(*text);
    if (!time)
        throw Error(QStringLiteral("\"%1\" is not a timestamp: %2").arg(key, *text));
    return time;
}

} // namespace vantorel::calendar::fields
