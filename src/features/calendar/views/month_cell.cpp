/*
 * Paints one day of the month grid straight onto a painter handed in, keeping no state of its own.
 * The cell height alone sets how many entry chips there is room for; the number of entries then
 * caps that, and whatever is left over becomes the "+N" text beside the day number. Layers go down
 * in order: hover tint, border, day number, overflow text, chips.
 */
#include "features/calendar/views/month_cell.h"

#include "common/theme/palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace vantorel::calendar {

namespace {
constexpr double headerHeight = 28;
constexpr double chipHeight = 16;
const QColor blue = common::themecolors::blue;
const QColor blue800 = common::palette::calendarToday;
} // namespace

int monthCellChipCount(double cellHeight)
{
    // The clamp to 0 covers a cell lower than the header. A height of 70 leaves 42, and 42 / 16
    // cut to an integer gives 2 chips; from 76 upwards the result stays 3.
    const double free = std::max(0.0, cellHeight - headerHeight);
    return std::clamp(int(free / chipHeight), 0, 3);
}

void paintMonthCell(QPainter& painter, const QRectF& cell, const QDate& day, const QList<const CalendarEntry*>& entries,
                    bool inMonth, bool hovered)
{
    painter.save();
    if (hovered)
        painter.fillRect(cell, QColor(blue.red(), blue.green(), blue.blue(), 20));
    painter.setPen(QPen(common::palette::calendarLine, 0.3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(cell);

    const bool today = day == QDate::currentDate();
    QFont number = painter.font();
    number.setPixelSize(14);
    number.setBold(today);
    painter.setFont(number);
    const QRectF disc(cell.left() + 3, cell.top() + 3, 22, 22);
    if (today) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(blue.red(), blue.green(), blue.blue(), 77));
        painter.drawEllipse(disc);
    }
    painter.setPen(today ? blue800 : inMonth ? QColor(Qt::black) : common::palette::calendarOtherMonth);
    painter.drawText(disc, Qt::AlignCenter, QString::number(day.day()));

    const int shown = std::min(monthCellChipCount(cell.height()), int(entries.size()));
    // Five entries with room for 3 chips give "+2"; with room for none, "+5".
    if (shown < entries.size()) {
        QFont more = painter.font();
        more.setPixelSize(9);
        more.setBold(false);
        painter.setFont(more);
        painter.setPen(common::palette::calendarMoreText);
        painter.drawText(QRectF(disc.right() + 2, disc.top(), cell.right() - disc.right() - 4, disc.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("+%1").arg(entries.size() - shown));
    }

    // The painter's font is by now the day number's or that of the "+N" text, so size and weight
    // are both set again; otherwise today's chips could come out bold.
    QFont chipFont = painter.font();
    chipFont.setPixelSize(12);
    chipFont.setBold(false);
    painter.setFont(chipFont);
    const QFontMetricsF metrics(chipFont);
    double y = cell.top() + headerHeight + 2;
    for (int i = 0; i < shown; ++i) {
        const QRectF chip(cell.left() + 2, y + 1, cell.width() - 4, chipHeight - 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(entries[i]->color);
        painter.drawRoundedRect(chip, 2, 2);
        painter.setPen(Qt::white);
        const QRectF text = chip.adjusted(3, 0, -3, 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(entries[i]->subject, Qt::ElideRight, text.width()));
        y += chipHeight;
    }
    painter.restore();
}

} // namespace vantorel::calendar
