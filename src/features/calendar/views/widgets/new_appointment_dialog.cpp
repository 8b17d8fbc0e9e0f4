/*
 * Opens the shared appointment form with defaults for a new entry and ties the result to one
 * calendar row. The row is kept here because the form itself has no notion of it.
 */
#include "features/calendar/views/widgets/new_appointment_dialog.h"

#include "common/theme/app_theme.h"

namespace vantorel::calendar {

// The end is start plus 3600 seconds, so 14:00 opens as 14:00 to 15:00. An empty palette falls
// back to the theme's blue.
NewAppointmentDialog::NewAppointmentDialog(QWidget* parent, const QDateTime& start, const QList<QColor>& palette,
                                           CalendarRow row, SaveCallback onSave,
                                           QList<users::UserProfileModel> coworkers, std::optional<QString> initialTitle)
    : AppointmentFormDialog(parent,
                            Setup{QStringLiteral("새로운 일정잡기"), QStringLiteral("newAppointmentDialog"),
                                  QStringLiteral("시작"), QStringLiteral("종료"), QStringLiteral(": "), start,
                                  start.addSecs(3600), std::move(initialTitle), std::nullopt, std::nullopt,
                                  palette.value(0, common::themecolors::blue), std::nullopt, std::nullopt, false, true},
                            palette, coworkers, std::move(onSave)),
      row_(std::move(row))
{
}

CalendarEntry NewAppointmentDialog::result() const
{
    CalendarEntry entry = formEntry(QStringLiteral("New Appointment"));
    // The row's id must come first and the co-worker second: the edit dialog reads the owner and
    // the co-worker back from these positions.
    entry.resourceIds = {row_.id};
    if (selectedCoworkerId_)
        entry.resourceIds.append(*selectedCoworkerId_);
    return entry;
}

} // namespace vantorel::calendar
