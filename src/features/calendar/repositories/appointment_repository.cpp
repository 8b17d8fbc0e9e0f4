/*
 * Reads and writes rows of the appointments table and publishes them as a live list, with
 * AppointmentModel converting in both directions. Failures surface in three ways: the live stream
 * passes them on as stream errors, getAppointment turns them into an empty result, and the other
 * calls let them reach the caller. Updates and deletions ask for the ids of the rows they touched,
 * which is how a write that matched nothing is noticed.
 */
#include "features/calendar/repositories/appointment_repository.h"

#include "backend/backend_client.h"
#include "backend/realtime/realtime_client.h"
#include "backend/rest/query_builder.h"
#include "common/services/backend_providers.h"
#include "common/services/signed_in_user.h"
#include "core/error.h"
#include "core/json.h"
#include "core/log.h"
#include "core/time.h"

#include <QJsonArray>

namespace vantorel::calendar {

namespace {
const QString table = QStringLiteral("appointments");
const QString idColumn = QStringLiteral("id");

// Every row as a model; a row that cannot be read throws.
QList<AppointmentModel> modelsOf(const QJsonArray& rows)
{
    QList<AppointmentModel> appointments;
    appointments.reserve(rows.size());
    // A row that is not an object is read as an empty one and so fails on its missing creator_id.
    for (const QJsonValue& row : rows)
        appointments.append(AppointmentModel::fromJson(row.toObject()));
    return appointments;
}

// Stops an update or deletion before any request is built when the model has no id. The code
// not_found is the same one used when no row matches.
QString requireId(const AppointmentModel& appointment)
{
    if (!appointment.id)
        throw Error(QStringLiteral("The appointment is not stored yet"), QStringLiteral("not_found"));
    return *appointment.id;
}
} // namespace

state::Stream<QList<AppointmentModel>> AppointmentRepository::getAppointments() const
{
    // The stream captures the client and not this, so it may outlive the repository but not the
    // client.
    backend::BackendClient* client = &client_;
    return state::Stream<QList<AppointmentModel>>([client](state::StreamSink<QList<AppointmentModel>> sink) {
        // std::function needs a copyable callable; through the shared pointer its copies all
        // cancel the same subscription.
        const std::shared_ptr<state::StreamSubscription> subscription =
            std::make_shared<state::StreamSubscription>(client->realtime().stream(table).listen(
                [sink](const QJsonArray& rows) {
                    QList<AppointmentModel> appointments;
                    try {
                        appointments = modelsOf(rows);
                    } catch (const Error& error) {
                        // One unreadable row turns the whole delivery into an error, but the
                        // subscription stays open for the next delivery.
                        sink.addError(error);
                        return;
                    }
                    // Kept outside the try, so that only errors from reading the rows are reported
                    // as such.
                    sink.add(appointments);
                },
                [sink](const Error& error) { sink.addError(error); }));
        return std::function<void()>([subscription] { subscription->cancel(); });
    });
}

QCoro::Task<QList<AppointmentModel>> AppointmentRepository::readGoogleLinked(QString creatorId) const
{
    const QJsonArray rows = co_await client_.from(table)
                                .select()
                                .eq(QStringLiteral("creator_id"), creatorId)
                                .is(QStringLiteral("google_event_id"), backend::IsValue::NotNull)
                                .execute();
    co_return modelsOf(rows);
}

// The id is taken by value so that the coroutine frame owns it across the await; a reference could
// dangle by then.
QCoro::Task<std::optional<AppointmentModel>> AppointmentRepository::getAppointment(QString id) const
{
    try {
        vlog::info("Fetching appointment with ID: ", id);
        const QJsonObject row = co_await client_.from(table).select().eq(idColumn, id).single();
        AppointmentModel appointment = AppointmentModel::fromJson(row);
        vlog::info("Parsed appointment: ", appointment.title, ", ", timeutil::toIso(appointment.startTime));
        co_return appointment;
    } catch (const std::exception& e) {
        // A failed request and an unreadable row end alike, so a caller cannot tell them apart by
        // the result.
        vlog::error("Error fetching appointment: ", e.what());
    }
    co_return std::nullopt;
}

QCoro::Task<QString> AppointmentRepository::insertAppointment(AppointmentModel appointment) const
{
    // toJson carries no id, so one already set on the model is not sent; the id returned is the
    // one in the stored row.
    const QJsonObject row = co_await client_.from(table).insert(appointment.toJson()).select(idColumn).single();
    co_return json::requireString(row, idColumn);
}

QCoro::Task<> AppointmentRepository::updateAppointment(AppointmentModel appointment) const
{
    const QString id = requireId(appointment);
    // This is the whole record, so creator_id and created_at are written again too, and an unset
    // location clears the stored one.
    const QJsonObject values = appointment.toJson();
    vlog::info("Update Appointment ", id, ": ", values.size(), " fields");
    // Selecting the id makes the reply list the changed rows; without it there would be nothing to
    // tell a match from a miss.
    const QJsonArray changed = co_await client_.from(table).update(values).eq(idColumn, id).select(idColumn).execute();
    if (changed.isEmpty())
        throw Error(QStringLiteral("No appointment was changed"), QStringLiteral("not_found"));
}

QCoro::Task<> AppointmentRepository::deleteAppointment(AppointmentModel appointment) const
{
    // Only the model's id matters here; its other fields may be out of date.
    const QString id = requireId(appointment);
    const QJsonArray removed = co_await client_.from(table).remove().eq(idColumn, id).select(idColumn).execute();
    if (removed.isEmpty())
        throw Error(QStringLiteral("No appointment was deleted"), QStringLiteral("not_found"));
}

QCoro::Task<bool> AppointmentRepository::checkGoogleEventExists(QString googleEventId, QString creatorId) const
{
    // maybeSingle lets "no such row" come back as an empty optional, an ordinary answer and not an
    // error.
    const std::optional<QJsonObject> row = co_await client_.from(table)
                                               .select(idColumn)
                                               .eq(QStringLiteral("google_event_id"), googleEventId)
                                               .eq(QStringLiteral("creator_id"), creatorId)
                                               .maybeSingle();
    co_return row.has_value();
}

const state::Provider<std::shared_ptr<AppointmentRepository>> appointmentRepo(
    [](state::Ref& ref) { return std::make_shared<AppointmentRepository>(common::backendClient(ref)); });

const state::StreamProvider<QList<AppointmentModel>> appointmentStreamProvider =
    state::StreamProvider<QList<AppointmentModel>>::autoDispose(
        [](state::Ref& ref) {
            // The value is not used, as getAppointments takes no user; watching makes the provider
            // depend on the account, while the repository below is merely read.
            ref.watch(common::signedInUserIdProvider); // the rows this account may read
            return ref.read(appointmentRepo)->getAppointments();
        });

} // namespace vantorel::calendar
