/*
 * Forwards inserting, updating and deleting Google events to a service read from the container at
 * construction, and keeps the ids of appointments whose change is still to be pushed. The event
 * coroutines check that a service exists, while connected() also asks whether it is connected, so
 * callers ask that first. The id set is held by shared pointer, so copies of this object mark the
 * same set.
 */
#include "features/calendar/service/google_event_steps.h"

#include "core/error.h"
#include "core/state/provider_container.h"
#include "features/settings/service/google_calendar_service.h"

namespace vantorel::calendar {

const state::Provider<std::shared_ptr<UnpushedGoogleEdits>> unpushedGoogleEditsProvider(
    [](state::Ref&) { return std::make_shared<UnpushedGoogleEdits>(); });

GoogleEventSteps::GoogleEventSteps(state::ProviderContainer& container)
    : service_(container.read(settings::googleCalendarServiceProvider)),
      unpushed_(container.read(unpushedGoogleEditsProvider))
{
}

// A default-constructed object holds no service, so the null check comes first and the answer is
// false.
bool GoogleEventSteps::connected() const { return service_ && service_->isConnected(); }

QCoro::Task<std::optional<QString>> GoogleEventSteps::insertEvent(QString summary, QDateTime start, QDateTime end,
                                                                  QString description, QString location) const
{
    // Thrown inside a coroutine, so the caller meets the error when it awaits the task.
    if (!service_)
        throw Error(QStringLiteral("Not connected to Google Calendar"), QStringLiteral("not_connected"));
    co_return co_await service_->insertEvent(summary, start, end, description, location);
}

QCoro::Task<> GoogleEventSteps::updateEvent(QString eventId, QString summary, QDateTime start, QDateTime end,
                                            QString description, QString location) const
{
    if (!service_)
        throw Error(QStringLiteral("Not connected to Google Calendar"), QStringLiteral("not_connected"));
    co_await service_->updateEvent(eventId, summary, start, end, description, location);
}

QCoro::Task<> GoogleEventSteps::deleteEvent(QString eventId) const
{
    if (!service_)
        throw Error(QStringLiteral("Not connected to Google Calendar"), QStringLiteral("not_connected"));
    co_await service_->deleteEvent(eventId);
}

void GoogleEventSteps::markUnpushed(const QString& appointmentId) const
{
    // An empty id names no appointment and is not stored.
    if (unpushed_ && !appointmentId.isEmpty())
        unpushed_->appointmentIds.insert(appointmentId);
}

void GoogleEventSteps::markPushed(const QString& appointmentId) const
{
    if (unpushed_)
        unpushed_->appointmentIds.remove(appointmentId);
}

} // namespace vantorel::calendar
