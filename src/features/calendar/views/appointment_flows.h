#pragma once

#include "features/calendar/models/appointment_model.h"
#include "features/calendar/models/todo_model.h"
#include "features/calendar/service/google_event_steps.h"
#include "features/calendar/service/scheduled_notification_repository.h"
#include "features/calendar/service/scheduled_notification_service.h"
#include "features/calendar/views/calendar_view/calendar_types.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

namespace vantorel::backend {
class BackendClient;
}
namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::calendar {

class NotificationService;

// The reminder rows' service with the repository it writes through. Shared,
// so that a row written without waiting outlives the screen that started it.
struct ReminderRows {
    ReminderRows(backend::BackendClient& client, NotificationService& notifications);
    ScheduledNotificationRepository repository;
    ScheduledNotificationService service;
};

// What every appointment flow works with. The container and the toast
// service outlive the screen; snack bars go to the screen while it is shown.
struct FlowContext {
    state::ProviderContainer* container = nullptr;
    NotificationService* notifications = nullptr;
    std::shared_ptr<ReminderRows> reminders;
    QPointer<QWidget> screen;
    QString userId;
    GoogleEventSteps google;
};

// The stored appointment's reminder follows its new start (cancelled, then
// armed and its row replaced) when it has a lead time of a second or more.
void moveReminder(const FlowContext& context, const AppointmentModel& row, const char* done, const char* failed);
// Takes the appointment's timer down and deletes its rows without waiting.
void cancelReminder(const FlowContext& context, const QString& appointmentId, const char* failed);

// The row an entry writes: the signed-in user as creator, its resource ids
// as partners, absent location and notes as empty texts, created now.
AppointmentModel appointmentFrom(const CalendarEntry& entry, const QString& userId);

// Stores a new appointment, then arms its reminder when it has a lead time.
// A failure shows "일정 저장에 실패했습니다.".
QCoro::Task<> saveNewAppointment(FlowContext context, CalendarEntry entry, std::chrono::seconds lead);
// Stores an edit by the entry's id and moves its reminder: "일정이 수정되었습니다."
// or "일정 수정에 실패했습니다." (also when the row is not the user's to change).
// A lead under one second turns the reminder off and stores 0.
QCoro::Task<> editAppointment(FlowContext context, CalendarEntry previous, CalendarEntry edited,
                              std::chrono::seconds lead);
// Cancels the reminder and deletes the row: "일정이 삭제되었습니다." or "일정 삭제에 실패했습니다.".
QCoro::Task<> deleteAppointment(FlowContext context, CalendarEntry entry);
// A moved or resized entry at its new times: the row keeps its lead time and
// its reminder follows the new start. A failure shows "일정 수정에 실패했습니다.".
QCoro::Task<> storeNewTimes(FlowContext context, CalendarEntry previous, CalendarEntry changed, bool resize);
// The appointment's stored lead time, for the details and edit dialogs;
// nothing when the row is missing or cannot be read.
QCoro::Task<std::optional<std::chrono::seconds>> storedLeadTime(FlowContext context, QString appointmentId);

// A todo dropped on the calendar: a one-hour appointment from `start` in the
// row of `rowId` (empty outside the timelines), for the todo's assignee.
// Outside the rows of its project's members it only shows the orange notice.
QCoro::Task<> dropTodo(FlowContext context, TodoModel todo, std::optional<QDateTime> start, CalendarTarget target,
                       QString rowId);

} // namespace vantorel::calendar
