#pragma once

#include "features/calendar/views/widgets/appointment_form_dialog.h"

namespace vantorel::calendar {

// "일정 수정하기": the new appointment form prefilled from an entry. Its
// colour opens as the nearest palette colour; a stored lead time that is no
// preset counts as custom. The result carries no id: the opener keeps the
// edited entry.
class EditAppointmentDialog : public AppointmentFormDialog {
    Q_OBJECT
public:
    EditAppointmentDialog(QWidget* parent, const CalendarEntry& entry, const QList<QColor>& palette, SaveCallback onSave,
                          QList<users::UserProfileModel> coworkers,
                          std::optional<std::chrono::seconds> storedNotificationTime);

    CalendarEntry result() const override;

    // The palette colour nearest to `color` (red, green and blue; the earlier of equals).
    static QColor findClosestColor(const QColor& color, const QList<QColor>& palette);
    static double colorDistance(const QColor& a, const QColor& b);

protected:
    void coworkerChanged() override;

private:
    QString ownerId_; // the edited entry's first resource id
    QStringList resourceIds_;
};

} // namespace vantorel::calendar
