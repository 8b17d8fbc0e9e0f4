#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

namespace vantorel::calendar {

// The Google Calendar steps of the appointment flows, through the signed-in
// user's own connection. No Google account can be connected yet: connected()
// is false and every step does nothing, so the flows write only their rows.
class GoogleEventSteps {
public:
    bool connected() const { return false; }

    // The new event's id; nothing while not connected.
    QCoro::Task<std::optional<QString>> insertEvent(QString, QDateTime, QDateTime, QString, QString) const
    {
        co_return std::nullopt;
    }
    QCoro::Task<> updateEvent(QString, QString, QDateTime, QDateTime, QString, QString) const { co_return; }
    QCoro::Task<> deleteEvent(QString) const { co_return; }
};

} // namespace vantorel::calendar
