#pragma once

#include "core/state/value_providers.h"

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace vantorel::settings {
class GoogleCalendarService;
}
namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::calendar {

// Appointments whose last change did not reach Google Calendar: the next sync
// pass pushes them instead of taking Google's older values over them. Kept
// for the window's life.
struct UnpushedGoogleEdits {
    QSet<QString> appointmentIds;
};
extern const state::Provider<std::shared_ptr<UnpushedGoogleEdits>> unpushedGoogleEditsProvider;

// The Google Calendar steps of the appointment flows, through the window's
// one connection of the signed-in user. Without a connection every step is
// skipped by its caller (connected() is false).
class GoogleEventSteps {
public:
    GoogleEventSteps() = default;
    explicit GoogleEventSteps(state::ProviderContainer& container);

    bool connected() const;

    // The new event's id.
    QCoro::Task<std::optional<QString>> insertEvent(QString summary, QDateTime start, QDateTime end,
                                                    QString description, QString location) const;
    QCoro::Task<> updateEvent(QString eventId, QString summary, QDateTime start, QDateTime end, QString description,
                              QString location) const;
    QCoro::Task<> deleteEvent(QString eventId) const;

    // The appointment's change is still to reach Google, or has now.
    void markUnpushed(const QString& appointmentId) const;
    void markPushed(const QString& appointmentId) const;

private:
    std::shared_ptr<settings::GoogleCalendarService> service_;
    std::shared_ptr<UnpushedGoogleEdits> unpushed_;
};

} // namespace vantorel::calendar
