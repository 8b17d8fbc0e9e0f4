#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace vantorel::settings {

// The fields of a Google Calendar event that the calendar uses. An all-day
// event has dates, not date-times: its start and end stay empty.
struct GoogleEvent {
    QString id;
    std::optional<QString> summary;
    std::optional<QString> description;
    std::optional<QString> location;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;

    bool isTimed() const { return !id.isEmpty() && start && end; }

    // An event resource of the Calendar API; a "dateTime" that is no timestamp counts as none.
    static GoogleEvent fromJson(const QJsonObject& event);
};

// The events of one listing with the window it covered: an event missing
// from it is gone from Google only when its time overlaps [from, to).
struct GoogleEventListing {
    QList<GoogleEvent> events;
    QDateTime from;
    QDateTime to;
};

} // namespace vantorel::settings
