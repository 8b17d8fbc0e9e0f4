#pragma once

#include "features/calendar/views/calendar_view/calendar_types.h"

#include <QDate>
#include <QList>
#include <QRectF>

class QPainter;

namespace vantorel::calendar {

// How many entry chips a month cell of that height shows: 16 pixels each below
// the 28 of the day number, at most 3.
int monthCellChipCount(double cellHeight);

// The calendar screen's month cell: the day number (today bold dark blue on a
// light blue disc, neighbouring months grey), "+N" for the entries left out,
// one chip per shown entry and a thin grey border; tinted blue while a todo
// hovers over it.
void paintMonthCell(QPainter& painter, const QRectF& cell, const QDate& day, const QList<const CalendarEntry*>& entries,
                    bool inMonth, bool hovered);

} // namespace vantorel::calendar
