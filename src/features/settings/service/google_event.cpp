/*
 * Turns the JSON of a calendar event into a GoogleEvent: a text field that is missing or not a
 * string becomes an empty optional, and a time is read from its nested object.
 */
#include "features/settings/service/google_event.h"

#include "core/time.h"

namespace vantorel::settings {

namespace {

std::optional<QString> text(const QJsonObject& event, const QString& key)
{
    const QJsonValue value = event.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<QDateTime> dateTime(const QJsonObject& event, const QString& key)
{
    // toObject() gives an empty object for a missing key, so an absent start and an all-day one
    // with only "date" both end as nullopt.
    const std::optional<QString> moment = text(event.value(key).toObject(), QStringLiteral("dateTime"));
    return moment ? timeutil::parseIso(*moment) : std::nullopt;
}

} // namespace

GoogleEvent GoogleEvent::fromJson(const QJsonObject& event)
{
    GoogleEvent e;
    e.id = text(event, QStringLiteral("id")).value_or(QString());
    e.summary = text(event, QStringLiteral("summary"));
    e.description = text(event, QStringLiteral("description"));
    e.location = text(event, QStringLiteral("location"));
    e.start = dateTime(event, QStringLiteral("start"));
    e.end = dateTime(event, QStringLiteral("end"));
    return e;
}

} // namespace vantorel::settings
