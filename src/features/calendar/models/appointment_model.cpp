/*
 * Converts an appointment between its JSON row and AppointmentModel. fromJson goes column by
 * column and throws at the first one it cannot read, so a caller gets a complete model or none.
 * toJson is not an exact mirror: it leaves out id and two columns when they are unset, which lets
 * one form serve both inserts and updates.
 */
#include "features/calendar/models/appointment_model.h"

#include "core/error.h"
#include "core/json.h"
#include "core/row_fields.h"
#include "core/time.h"

#include <QJsonArray>

namespace vantorel::calendar {

namespace {

// Reads characters 1 to 6 as hexadecimal and sets alpha to full: "#1a2b3c" gives 0xFF1A2B3C.
QColor parseColor(const QString& text)
{
    bool ok = false;
    // A text under seven characters is not parsed at all; ok then stays false and the throw below
    // covers that case too.
    const uint rgb = text.size() >= 7 ? text.mid(1, 6).toUInt(&ok, 16) : 0;
    if (!ok)
        throw Error(QStringLiteral("\"color\" is not a colour: %1").arg(text));
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

// An unset value becomes an explicit JSON null, so the key stays in the object and an update
// clears the stored value.
QJsonValue optionalText(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(); }

} // namespace

QString colorText(const QColor& color)
{
    // The mask drops alpha and the zero padding keeps six digits: red 0, green 10, blue 255 gives
    // "#000aff".
    return QStringLiteral("#%1").arg(color.rgb() & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toLower();
}

AppointmentModel AppointmentModel::fromJson(const QJsonObject& json)
{
    AppointmentModel model;
    model.id = json::optString(json, QStringLiteral("id"));
    model.creatorId = json::requireString(json, QStringLiteral("creator_id"));
    model.title = json::requireString(json, QStringLiteral("title"));
    for (const QJsonValue& partner : json::requireArray(json, QStringLiteral("partner_id"))) {
        if (!partner.isString())
            throw Error(QStringLiteral("\"partner_id\" holds a value that is not a text"));
        model.partnerId.append(partner.toString());
    }
    model.color = parseColor(json::requireString(json, QStringLiteral("color")));
    model.location = json::optString(json, QStringLiteral("location"));
    model.detailContent = json::optString(json, QStringLiteral("detail_content"));
    model.googleEventId = json::optString(json, QStringLiteral("google_event_id"));
    model.createdAt = fields::requireTime(json, QStringLiteral("created_at"));
    model.startTime = fields::requireTime(json, QStringLiteral("start_time"));
    model.endTime = fields::requireTime(json, QStringLiteral("end_time"));
    // Whole seconds widen to milliseconds without loss: 600 becomes 600000.
    if (const std::optional<qint64> seconds = json::optInt(json, QStringLiteral("pre_notification_time")))
        model.preNotificationTime = std::chrono::seconds(*seconds);
    return model;
}

QJsonObject AppointmentModel::toJson() const
{
    QJsonObject json;
    json.insert(QLatin1String("creator_id"), creatorId);
    json.insert(QLatin1String("partner_id"), QJsonArray::fromStringList(partnerId));
    json.insert(QLatin1String("title"), title);
    json.insert(QLatin1String("color"), colorText(color));
    json.insert(QLatin1String("location"), optionalText(location));
    json.insert(QLatin1String("detail_content"), optionalText(detailContent));
    json.insert(QLatin1String("created_at"), timeutil::toIso(createdAt));
    json.insert(QLatin1String("start_time"), timeutil::toIso(startTime));
    json.insert(QLatin1String("end_time"), timeutil::toIso(endTime));
    // This key and the next are omitted when unset, not written as null, so an update leaves their
    // stored values alone.
    if (googleEventId)
        json.insert(QLatin1String("google_event_id"), *googleEventId);
    // The cast truncates: 90500 ms is written as 90.
    if (preNotificationTime)
        json.insert(QLatin1String("pre_notification_time"), qint64(std::chrono::duration_cast<std::chrono::seconds>(*preNotificationTime).count()));
    return json;
}

} // namespace vantorel::calendar
