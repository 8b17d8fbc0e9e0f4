#pragma once

#include "features/calendar/views/calendar_view/calendar_types.h"

#include <QDateTime>
#include <QObject>

namespace vantorel::calendar {

// The view shown and the date it shows; the calendar view and the screen
// share one and follow its viewChanged.
class CalendarController : public QObject {
    Q_OBJECT
public:
    explicit CalendarController(QObject* parent = nullptr) : QObject(parent) {}

    CalendarViewKind view() const { return view_; }
    void setView(CalendarViewKind view);
    QDateTime displayDate() const { return displayDate_; }
    void setDisplayDate(const QDateTime& date);

    // The first and last day the current view shows.
    QDate firstVisibleDay() const;
    QDate lastVisibleDay() const;
    // One view page forward (+1) or back (-1).
    void page(int direction);

signals:
    void viewChanged();

private:
    CalendarViewKind view_ = CalendarViewKind::timelineWeek;
    QDateTime displayDate_ = QDateTime::currentDateTime();
};

} // namespace vantorel::calendar
