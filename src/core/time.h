#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Timestamps travel as ISO 8601 with an explicit UTC offset and are shown in
// local time. Text without a zone (older rows) is read as local time.
namespace vantorel::timeutil {

// "2026-12-21T09:30:00.000+09:00": the instant with the offset it carries
// (local time's offset for a local QDateTime).
QString toIso(const QDateTime& moment);

// Accepts "T" or " " between date and time, any number of fraction digits,
// and "Z", "+09", "+0900" or "+09:00" zones. No zone: local time.
// Returns a local-time QDateTime, or nullopt for text that is no timestamp.
std::optional<QDateTime> parseIso(const QString& text);

// What a QDateTime drops of a timestamp text: the microseconds beyond the
// millisecond (0 to 999) and whether the text named a zone.
struct TimeTextDetail {
    int microseconds = 0;
    bool hasZone = false;
    bool operator==(const TimeTextDetail&) const = default;
};
TimeTextDetail detailOf(const QString& text);

// "2025-03-04 05:06:07.000Z": date, a space, the time with three fraction
// digits, six when the detail carries microseconds; in UTC with a trailing "Z"
// when the text named a zone, else in local time without one.
QString spacedTimeText(const QDateTime& moment, const TimeTextDetail& detail);

// Epoch milliseconds as text, the form of the system's time-based ids.
QString epochMsId();
QString epochMsId(const QDateTime& moment);

} // namespace vantorel::timeutil
