#include "features/calendar/views/appointment_flows.h"

#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/error.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "core/time.h"
#include "features/calendar/repositories/appointment_repository.h"
#include "features/calendar/service/notification_service.h"
#include "features/calendar/view_models/project_actions.h"

namespace vantorel::calendar {

using std::chrono::seconds;

// The service is handed the repository held beside it, so the two have to live and end together.
ReminderRows::ReminderRows(backend::BackendClient& client, NotificationService& notifications)
    : repository(client), service(repository, notifications)
{
}

namespace {

// The colour stored with an appointment made from a dropped todo (light green 500).
const QColor droppedTodoColor(0x8B, 0xC3, 0x4A);

void tell(const FlowContext& context, const QString& message,
          common::SnackBarColor color = common::SnackBarColor::standard)
{
    // The screen may be null; the flow then carries on without a message.
    if (context.screen)
        common::showSnackBar(context.screen, message, color);
}

// The reminder's text: the location, a line break and the notes.
QString reminderBody(const std::optional<QString>& location, const std::optional<QString>& notes)
{
    // The line break is there even when a part is missing: "Room 2" without notes gives "Room 2"
    // and an empty second line.
    return location.value_or(QString()) + QLatin1Char('\n') + notes.value_or(QString());
}

seconds wholeSeconds(const std::optional<std::chrono::milliseconds>& lead)
{
    // The cast drops the fraction: 1500 ms become 1 s, and 999 ms become 0 s, which the callers
    // treat as no reminder.
    return lead ? std::chrono::duration_cast<seconds>(*lead) : seconds(0);
}

// Everything a reminder needs, held by value so that the detached work can take its own copy.
struct Reminder {
    // The appointment's id; the timer and the rows are both found by it.
    QString id;
    QString body;
    seconds lead;
    QDateTime start;
    QString title;
};

// Arms the local timer at once, then (without waiting) replaces the reminder's
// rows: the old ones go before the new one is written. Only the rows are
// deleted, so the timer just armed stays in place meanwhile.
void armReminder(const FlowContext& context, Reminder reminder, bool replace, const char* done, const char* failed)
{
    // A new appointment has no earlier timer, so this is left out for it.
    if (replace)
        context.notifications->cancelNotification(reminder.id);
    context.notifications->scheduleAppointmentNotification(reminder.body, reminder.id, reminder.lead, reminder.start,
                                                           reminder.title);
    // The captures are copies because this work goes on after the caller has returned, when its
    // context may be gone.
    async::runDetached(
        [rows = context.reminders, reminder, replace, userId = context.userId, done, failed]() -> QCoro::Task<> {
            try {
                // If this deletion throws, the new row is not written, so old and new rows do not
                // stand side by side. When the new reminder time is already past, the service call
                // below writes no row, and the appointment is left without any.
                if (replace)
                    co_await rows->repository.deleteScheduledNotificationsByAppointment(reminder.id);
                co_await rows->service.scheduleAppointmentNotification(reminder.id, reminder.body, reminder.lead,
                                                                       reminder.start, reminder.title, userId);
                vlog::info(done, reminder.id);
            } catch (const std::exception& e) {
                vlog::error(failed, e.what());
            }
        },
        "reminder row");
}

// Takes the timer down at once and deletes the rows without waiting.
void dropReminder(const FlowContext& context, const QString& id, const char* done, const char* failed)
{
    context.notifications->cancelNotification(id);
    async::runDetached(
        [rows = context.reminders, id, done, failed]() -> QCoro::Task<> {
            try {
                // The service cancels the timer once more before it deletes the rows; the call
                // above has already done so without waiting for this task.
                co_await rows->service.cancelAppointmentNotification(id);
                // A null text means that the caller wants no line for success.
                if (done)
                    vlog::info(done, id);
            } catch (const std::exception& e) {
                vlog::error(failed, e.what());
            }
        },
        "reminder rows");
}

// Google steps run only on the creator's own connection: a partner's change
// must not make or change an event in the partner's calendar.
bool createdBy(const std::optional<AppointmentModel>& row, const QString& userId)
{
    // The test for an empty id keeps a signed-out user from matching a row whose creator is empty
    // too.
    return row && !userId.isEmpty() && row->creatorId == userId;
}

std::shared_ptr<AppointmentRepository> repositoryOf(const FlowContext& context)
{
    return context.container->read(appointmentRepo);
}

} // namespace

void moveReminder(const FlowContext& context, const AppointmentModel& row, const char* done, const char* failed)
{
    const seconds lead = wholeSeconds(row.preNotificationTime);
    // Without an id there is nothing to attach the timer to, and a lead under one second means no
    // reminder. In both cases an existing timer and its rows are left as they are.
    if (!row.id || lead.count() <= 0)
        return;
    armReminder(context, {*row.id, reminderBody(row.location, row.detailContent), lead, row.startTime, row.title}, true,
                done, failed);
}

void cancelReminder(const FlowContext& context, const QString& appointmentId, const char* failed)
{
    dropReminder(context, appointmentId, nullptr, failed);
}

AppointmentModel appointmentFrom(const CalendarEntry& entry, const QString& userId)
{
    AppointmentModel model;
    // An entry not stored yet has an empty id; the model's id then stays unset instead of holding
    // an empty string.
    if (!entry.id.isEmpty())
        model.id = entry.id;
    model.creatorId = userId;
    model.partnerId = entry.resourceIds;
    model.title = entry.subject;
    // Location and notes are set even when the entry has none, so saveNewAppointment can
    // dereference them without a test. The event id and the lead time are left for the caller to
    // fill in.
    model.location = entry.location.value_or(QString());
    model.detailContent = entry.notes.value_or(QString());
    model.color = entry.color;
    model.createdAt = QDateTime::currentDateTime();
    model.startTime = entry.start;
    model.endTime = entry.end;
    return model;
}

// The parameters are taken by value: a coroutine keeps its own copies, while references could
// dangle after the first co_await.
QCoro::Task<> saveNewAppointment(FlowContext context, CalendarEntry entry, seconds lead)
{
    vlog::info("[Calendar] Saving appointment at ", timeutil::toIso(entry.start), ", reminder ", qint64(lead.count()),
               " s (", qint64(lead.count() / 60), " min)");
    AppointmentModel model = appointmentFrom(entry, context.userId);
    model.preNotificationTime = lead;
    std::optional<QString> eventId;
    if (context.google.connected()) {
        // A failure here leaves eventId empty, and the appointment is stored without a Google
        // event.
        try {
            eventId = co_await context.google.insertEvent(entry.subject, entry.start, entry.end, *model.detailContent,
                                                          *model.location);
        } catch (const std::exception& e) {
            vlog::error("Google Calendar Event Creation Error: ", e.what());
        }
    }
    model.googleEventId = eventId;
    // C++ allows no co_await inside a catch handler, so the failure is noted here and the event is
    // removed after the block.
    bool failed = false;
    try {
        const QString id = co_await repositoryOf(context)->insertAppointment(model);
        vlog::info("[Calendar] Appointment created with ID: ", id);
        // The timer needs the id given by the insert, so it cannot be armed earlier. Nothing is
        // replaced, as the row has only just been made.
        if (lead.count() > 0)
            armReminder(context, {id, reminderBody(model.location, model.detailContent), lead, entry.start, entry.subject},
                        false, "[Calendar] Server notification sync completed for: ", "[Server sync error] ");
    } catch (const std::exception& e) {
        vlog::error("Error saving appointment: ", e.what());
        failed = true;
    }
    if (!failed)
        co_return;
    // The event made for this appointment goes again with it.
    if (eventId && context.google.connected()) {
        // Has its own try, so that a failed cleanup is logged and the user still gets the message
        // below.
        try {
            co_await context.google.deleteEvent(*eventId);
        } catch (const std::exception& e) {
            vlog::error("Failed to cleanup Google Calendar event: ", e.what());
        }
    }
    tell(context, QStringLiteral("일정 저장에 실패했습니다."), common::SnackBarColor::red);
}

QCoro::Task<> editAppointment(FlowContext context, CalendarEntry previous, CalendarEntry edited, seconds lead)
{
    try {
        const std::optional<AppointmentModel> existing = co_await repositoryOf(context)->getAppointment(previous.id);
        // Starts from the stored id even if the Google step is skipped, so an edit by a partner
        // writes the existing link back and does not clear it.
        std::optional<QString> eventId = existing ? existing->googleEventId : std::nullopt;
        if (context.google.connected() && createdBy(existing, context.userId)) {
            const QString notes = edited.notes.value_or(QString());
            const QString location = edited.location.value_or(QString());
            try {
                // An appointment without an event, for example one saved while Google was not
                // connected, gets its event now. The row update below then stores the new id.
                if (!eventId) {
                    eventId = co_await context.google.insertEvent(edited.subject, edited.start, edited.end, notes,
                                                                  location);
                } else {
                    co_await context.google.updateEvent(*eventId, edited.subject, edited.start, edited.end, notes,
                                                        location);
                    context.google.markPushed(previous.id);
                }
            } catch (const std::exception& e) {
                vlog::error("Google Calendar Event Update Error: ", e.what());
                // Only an event that exists can be marked for a later push; after a failed insert
                // there is no id and nothing to mark.
                if (eventId)
                    context.google.markUnpushed(previous.id);
            }
        }
        // The row is addressed by the id from before the edit, whatever id the edited entry
        // carries.
        edited.id = previous.id;
        AppointmentModel model = appointmentFrom(edited, context.userId);
        model.googleEventId = eventId;
        // "None" is stored as 0, so that later moves arm nothing.
        model.preNotificationTime = lead.count() >= 1 ? lead : seconds(0);
        co_await repositoryOf(context)->updateAppointment(model);

        // Reached after the row update, so a missing stored row costs the reminder step but not
        // the edit itself.
        if (!existing || !existing->id) {
            vlog::warn("[Calendar] Warning: existingAppointment.id is null, skipping server sync");
        } else if (lead.count() < 1) {
            // "None" was chosen: the old timer and rows have to go, since an earlier choice may
            // have left some.
            dropReminder(context, *existing->id, "[Calendar] Server notification cancelled for Edit (None): ",
                         "[Server sync error in Edit cancel] ");
        } else {
            armReminder(context, {*existing->id, reminderBody(edited.location, edited.notes), lead, edited.start,
                                  edited.subject},
                        true, "[Calendar] Server notification sync completed for Edit: ", "[Server sync error in Edit] ");
        }
        tell(context, QStringLiteral("일정이 수정되었습니다."));
    } catch (const std::exception& e) {
        vlog::error("Error updating appointment: ", e.what());
        tell(context, QStringLiteral("일정 수정에 실패했습니다."), common::SnackBarColor::red);
    }
}

QCoro::Task<> deleteAppointment(FlowContext context, CalendarEntry entry)
{
    try {
        const std::optional<AppointmentModel> existing = co_await repositoryOf(context)->getAppointment(entry.id);
        // createdBy is true only for a row that was read, so existing can be dereferenced in the
        // rest of the condition.
        if (context.google.connected() && createdBy(existing, context.userId) && existing->googleEventId) {
            try {
                co_await context.google.deleteEvent(*existing->googleEventId);
            } catch (const std::exception& e) {
                // The next sync pass deletes it, instead of importing it again.
                vlog::error("Google Calendar Event Deletion Error: ", e.what());
                context.google.markDeletionUnpushed(*existing->googleEventId);
            }
        }
        // By the entry's id, which is the row's: a row that cannot be read
        // leaves no reminder behind either.
        const QString id = existing && existing->id ? *existing->id : entry.id;
        if (!id.isEmpty())
            dropReminder(context, id, nullptr, "[Server sync error] ");
        // Without a stored row the model is built from the entry, so the deletion is still
        // attempted with the entry's id.
        const AppointmentModel model = existing ? *existing : appointmentFrom(entry, context.userId);
        co_await repositoryOf(context)->deleteAppointment(model);
        tell(context, QStringLiteral("일정이 삭제되었습니다."));
    } catch (const std::exception& e) {
        vlog::error("Error deleting appointment: ", e.what());
        tell(context, QStringLiteral("일정 삭제에 실패했습니다."), common::SnackBarColor::red);
    }
}

QCoro::Task<> storeNewTimes(FlowContext context, CalendarEntry previous, CalendarEntry changed, bool resize)
{
    try {
        const std::shared_ptr<AppointmentRepository> repository = repositoryOf(context);
        // One read serves the event id and the lead time the row keeps.
        const std::optional<AppointmentModel> stored = co_await repository->getAppointment(changed.id);
        std::optional<QString> eventId;
        if (context.google.connected() && createdBy(stored, context.userId)) {
            eventId = stored->googleEventId;
            if (eventId) {
                const QString notes = changed.notes.value_or(QString());
                const QString location = changed.location.value_or(QString());
                try {
                    co_await context.google.updateEvent(*eventId, changed.subject, changed.start, changed.end, notes,
                                                        location);
                    context.google.markPushed(changed.id);
                } catch (const std::exception& e) {
                    // The new times are stored all the same; the next sync pass pushes them.
                    vlog::error("Google Calendar Event Update Error: ", e.what());
                    context.google.markUnpushed(changed.id);
                }
            }
        }
        // The stored row was read by the changed entry's id, but the update is addressed by the id
        // from before the change.
        changed.id = previous.id;
        AppointmentModel model = appointmentFrom(changed, context.userId);
        // A resize passes missing location and notes on as unset, where appointmentFrom has turned
        // them into empty strings.
        if (resize) {
            model.location = changed.location;
            model.detailContent = changed.notes;
        }
        model.googleEventId = eventId;
        // The calendar entry carries no lead time, so the stored one is copied over; otherwise
        // this update would hand the repository a model without it.
        model.preNotificationTime = stored ? stored->preNotificationTime : std::nullopt;
        co_await repository->updateAppointment(model);

        const seconds lead = wholeSeconds(model.preNotificationTime);
        // A lead above zero can only have come from the stored row, so stored is set in this
        // branch. An entry with a lead of 600 s moved from 14:00 to 16:00 gets its reminder at
        // 15:50.
        if (lead.count() > 0) {
            if (!stored->id)
                vlog::warn("[Calendar] Warning: existingAppointment.id is null in Drag/Resize, skipping server sync");
            else
                armReminder(context, {*stored->id, reminderBody(changed.location, changed.notes), lead, changed.start,
                                      changed.subject},
                            true, "[Calendar] Server notification sync completed for Drag/Resize: ",
                            "[Server sync error in Drag/Resize] ");
        }
    } catch (const std::exception& e) {
        // A failed resize is reported like a failed move.
        vlog::error(resize ? "Error updating appointment during resize: " : "Error updating appointment: ", e.what());
        tell(context, QStringLiteral("일정 수정에 실패했습니다."), common::SnackBarColor::red);
    }
}

QCoro::Task<std::optional<seconds>> storedLeadTime(FlowContext context, QString appointmentId)
{
    if (appointmentId.isEmpty())
        co_return std::nullopt;
    try {
        const std::optional<AppointmentModel> row = co_await repositoryOf(context)->getAppointment(appointmentId);
        // A stored 0 is returned as 0 s, which means "None" was chosen. The empty result is kept
        // for no id, no row, no stored lead or a failed read.
        if (row && row->preNotificationTime)
            co_return wholeSeconds(row->preNotificationTime);
    } catch (const std::exception& e) {
        vlog::error("기존 알림 시간을 가져오는데 실패: ", e.what());
    }
    co_return std::nullopt;
}

QCoro::Task<> dropTodo(FlowContext context, TodoModel todo, std::optional<QDateTime> start, CalendarTarget target,
                       QString rowId)
{
    if (context.userId.isEmpty()) {
        vlog::info("Drop ignored. Current user not available.");
        co_return;
    }
    vlog::info("[Calendar] Todo drop: start ", start ? timeutil::toIso(*start) : QStringLiteral("(none)"), ", row ",
               rowId, ", target ", int(target));
    // The object lives in this coroutine's frame, so it outlasts the wait for the list below.
    ProjectActions actions(*context.container);
    QList<ProjectModel> projects;
    try {
        projects = co_await actions.currentProjects();
    } catch (const std::exception& e) {
        vlog::error("Error creating appointment from drop: ", e.what());
        tell(context, QStringLiteral("일정 생성 중 오류가 발생했습니다: ") + QString::fromUtf8(e.what()),
             common::SnackBarColor::red);
        co_return;
    }
    // Points into projects, which therefore has to stay unchanged until the checks are done.
    const ProjectModel* own = findDefaultProject(projects, context.userId);
    const bool daily = own && own->id == todo.projectId;
    QString assignee = context.userId;
    if (!daily) {
        const ProjectModel* listed = findProject(projects, todo.projectId);
        // A project missing from the list is replaced by an empty one, which has no members, so
        // the drop is refused below.
        const ProjectModel project = listed ? *listed : ProjectModel();
        // Outside the timelines the user's own membership decides.
        const QString targetId = rowId.isEmpty() ? context.userId : rowId;
        if (targetId != project.creatorId && !project.collaborators.contains(targetId)) {
            vlog::info("[Calendar] Drop refused: ", targetId, " is not a member of project ",
                       project.id.isEmpty() ? QStringLiteral("(not listed)") : project.id);
            tell(context, QStringLiteral("협업자의 일정에만 할 일을 추가할 수 있습니다."), common::SnackBarColor::orange);
            co_return;
        }
        if (todo.assigneeId && !todo.assigneeId->isEmpty())
            assignee = *todo.assigneeId;
        else if (!rowId.isEmpty())
            assignee = rowId;
    }
    // Tested after the membership, so a refused drop is explained to the user even if it has no
    // date, while a missing date is just logged.
    if (!start) {
        vlog::info("Drop ignored. Unable to resolve date.");
        co_return;
    }
    if (target != CalendarTarget::calendarCell && target != CalendarTarget::appointment &&
        target != CalendarTarget::monthCell) {
        vlog::info("Drop ignored. Unsupported element: ", int(target));
        co_return;
    }
    const QDateTime end = start->addSecs(3600);
    vlog::info("Creating appointment from todo ", todo.id, ": ", timeutil::toIso(*start), " - ",
               timeutil::toIso(end), ", for ", assignee);
    // The empty id marks the entry as not stored yet. The assignee becomes the model's partnerId,
    // while the current user becomes its creator; no lead time is set, so no reminder is armed.
    CalendarEntry entry{QString(), *start, end, todo.content, QString(), QString(), droppedTodoColor, {assignee}};
    try {
        const QString id = co_await repositoryOf(context)->insertAppointment(appointmentFrom(entry, context.userId));
        // An empty id counts as a failure and is thrown into the handler below, so it is logged
        // and told like a failed insert.
        if (id.isEmpty())
            throw Error(QStringLiteral("일정 생성에 실패했습니다."));
        vlog::info("Appointment created: ", id);
        tell(context, QStringLiteral("할 일 \"") + todo.content + QStringLiteral("\"이(가) 일정으로 생성되었습니다."),
             common::SnackBarColor::green);
    } catch (const std::exception& e) {
        vlog::error("Error creating appointment from drop: ", e.what());
        tell(context, QStringLiteral("일정 생성 중 오류가 발생했습니다: ") + QString::fromUtf8(e.what()),
             common::SnackBarColor::red);
    }
}

} // namespace vantorel::calendar
