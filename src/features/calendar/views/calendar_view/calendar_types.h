#pragma once

#include <QColor>
#include <QDateTime>
#include <QMetaType>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantorel::calendar {

// One row of the timelines: a person.
struct CalendarRow {
    QString displayName;
    QString id; // the user id
    QColor color;
    QPixmap avatar; // null: the initial on the row's colour
};

// One appointment as the calendar view draws it; it shows in every row whose
// id is among resourceIds.
struct CalendarEntry {
    QString id;
    QDateTime start;
    QDateTime end;
    QString subject;
    std::optional<QString> location;
    std::optional<QString> notes;
    QColor color;
    QStringList resourceIds;
};

enum class CalendarViewKind { day, month, timelineWeek, timelineMonth };

// Whether the view is one of the timelines, with a row per person.
inline bool showsTimeline(CalendarViewKind view)
{
    return view == CalendarViewKind::timelineWeek || view == CalendarViewKind::timelineMonth;
}

// What lies under a point of the calendar view.
enum class CalendarTarget { none, header, resourceHeader, calendarCell, appointment, monthCell };

struct CalendarHit {
    CalendarTarget target = CalendarTarget::none;
    std::optional<QDateTime> time; // whole minutes
    int row = -1;                  // index into the rows (timelines)
    int entry = -1;                // index into the entries (target appointment)
};

// "09:05-10:30".
QString entryTimeRange(const CalendarEntry& entry);

} // namespace vantorel::calendar

Q_DECLARE_METATYPE(vantorel::calendar::CalendarHit)
