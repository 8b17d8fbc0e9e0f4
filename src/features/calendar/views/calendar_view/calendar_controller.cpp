/*
 * Works out which days the calendar shows from two pieces of state, the view kind and the display
 * date, and pages that date forward or back. Both setters emit viewChanged after storing and stay
 * silent when the value is unchanged, so a listener can read the new visible days at once. The day
 * span is derived on each call and not stored.
 */
#include "features/calendar/views/calendar_view/calendar_controller.h"

namespace vantorel::calendar {

QString entryTimeRange(const CalendarEntry& entry)
{
    return entry.start.toString(QStringLiteral("HH:mm")) + QLatin1Char('-') + entry.end.toString(QStringLiteral("HH:mm"));
}

void CalendarController::setView(CalendarViewKind view)
{
    if (view_ == view)
        return;
    view_ = view;
    emit viewChanged();
}

void CalendarController::setDisplayDate(const QDateTime& date)
{
    if (displayDate_ == date)
        return;
    displayDate_ = date;
    emit viewChanged();
}

QDate CalendarController::firstVisibleDay() const
{
    const QDate day = displayDate_.date();
    switch (view_) {
    case CalendarViewKind::day:
        return day;
    case CalendarViewKind::timelineWeek:
        // dayOfWeek runs from 1 (Monday) to 7 (Sunday), so the remainder is 0 on Sunday: a
        // Wednesday (3) goes back three days.
        return day.addDays(-(day.dayOfWeek() % 7)); // weeks start on Sunday
    case CalendarViewKind::timelineMonth:
        return QDate(day.year(), day.month(), 1);
    case CalendarViewKind::month: {
        const QDate first(day.year(), day.month(), 1);
        return first.addDays(-(first.dayOfWeek() % 7));
    }
    }
    return day;
}

QDate CalendarController::lastVisibleDay() const
{
    const QDate first = firstVisibleDay();
    switch (view_) {
    case CalendarViewKind::day:
        return first;
    case CalendarViewKind::timelineWeek:
        return first.addDays(6);
    case CalendarViewKind::timelineMonth:
        return first.addDays(first.daysInMonth() - 1);
    case CalendarViewKind::month:
        // Six full weeks make 42 cells, whatever the month's length.
        return first.addDays(41);
    }
    return first;
}

void CalendarController::page(int direction)
{
    switch (view_) {
    case CalendarViewKind::day:
        setDisplayDate(displayDate_.addDays(direction));
        break;
    case CalendarViewKind::timelineWeek:
        setDisplayDate(displayDate_.addDays(7 * direction));
        break;
    case CalendarViewKind::timelineMonth:
    case CalendarViewKind::month:
        // addMonths shortens the day where needed: 31 January pages to the last of February, and
        // from there to 28 or 29 March.
        setDisplayDate(displayDate_.addMonths(direction));
        break;
    }
}

} // namespace vantorel::calendar
