#pragma once

#include "features/calendar/views/widgets/appointment_form_dialog.h"

namespace vantorel::calendar {

// "새로운 일정잡기": a new appointment in one calendar row, starting at the
// tapped time and lasting an hour. Saved without a title it is
// "New Appointment" (or the initial title).
class NewAppointmentDialog : public AppointmentFormDialog {
    Q_OBJECT
public:
    NewAppointmentDialog(QWidget* parent, const QDateTime& start, const QList<QColor>& palette, CalendarRow row,
                         SaveCallback onSave, QList<users::UserProfileModel> coworkers,
                         std::optional<QString> initialTitle = std::nullopt);

    CalendarEntry result() const override;

private:
    CalendarRow row_;
};

} // namespace vantorel::calendar
