#pragma once

#include "core/state/async_providers.h"
#include "core/state/stream.h"
#include "core/state/value_providers.h"
#include "features/calendar/models/appointment_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::calendar {

// The table appointments. Updates and deletions name their row by id and
// throw vantorel::Error when no row was changed: an appointment that is gone,
// or one the caller may not change (a partner's update), is a failure.
class AppointmentRepository {
public:
    explicit AppointmentRepository(backend::BackendClient& client) : client_(client) {}

    // Every appointment the user may read, live; a row that cannot be read
    // makes that delivery an error.
    state::Stream<QList<AppointmentModel>> getAppointments() const;
    // Every appointment the user may read, read once now; failures throw.
    QCoro::Task<QList<AppointmentModel>> readAppointments() const;
    // The row of that id; every failure is logged and gives nothing.
    QCoro::Task<std::optional<AppointmentModel>> getAppointment(QString id) const;
    // The new row's id.
    QCoro::Task<QString> insertAppointment(AppointmentModel appointment) const;
    // Writes the record's columns into its row (appointment.id); a stored
    // google_event_id or lead time is kept when the record has none.
    QCoro::Task<> updateAppointment(AppointmentModel appointment) const;
    QCoro::Task<> deleteAppointment(AppointmentModel appointment) const;
    // Whether a row of that creator carries that Google event id (another
    // user's import of a shared event is not the creator's).
    QCoro::Task<bool> checkGoogleEventExists(QString googleEventId, QString creatorId) const;

private:
    backend::BackendClient& client_;
};

extern const state::Provider<std::shared_ptr<AppointmentRepository>> appointmentRepo;
// The appointments the signed-in user may read, live.
extern const state::StreamProvider<QList<AppointmentModel>> appointmentStreamProvider;

} // namespace vantorel::calendar
