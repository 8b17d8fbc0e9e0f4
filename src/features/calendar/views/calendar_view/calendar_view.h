#pragma once

#include "features/calendar/views/calendar_view/calendar_controller.h"
#include "features/calendar/views/calendar_view/calendar_types.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;

namespace vantorel::calendar {

// The MIME type of a todo dragged onto the calendar.
inline const QString todoMimeType = QStringLiteral("application/x-vantorel-todo");

// The calendar of appointments: a day, a month, and the timelines of a week
// and a month with one row per person. A header carries the view switcher, the
// date and the today button. Timelines lay hours out as 100-pixel slots and
// shade weekends; an entry shows in every row its resource ids name. Entries
// can be dragged (also between rows) and their edges resized; a todo dropped
// on the view reports the date-time and row under it. Times given out are
// whole minutes.
class CalendarView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using CellBuilder = std::function<void(QPainter&, const QRectF& cell, const QDate& day,
                                           const QList<const CalendarEntry*>& entries, bool inMonth, bool hovered)>;

    static constexpr int slotWidth = 100;     // one hour in the timelines
    static constexpr int resourceWidth = 150; // the timelines' row names
    static constexpr int rowHeight = 64;
    static constexpr int hourHeight = 60;     // the day view
    static constexpr int timeAxisWidth = 64;
    static constexpr int toolbarHeight = 48;
    static constexpr int timelineHeaderHeight = 52;
    static constexpr int dayHeaderHeight = 36;
    static constexpr int monthHeaderHeight = 28;

    explicit CalendarView(CalendarController& controller, QWidget* parent = nullptr);

    CalendarController& controller() const { return controller_; }
    void setRows(QList<CalendarRow> rows);
    void setEntries(QList<CalendarEntry> entries);
    const QList<CalendarRow>& rows() const { return rows_; }
    const QList<CalendarEntry>& entries() const { return entries_; }
    // Draws a month cell; the default shows the day and its entries as chips.
    void setCellBuilder(CellBuilder builder);

    // What lies under a point of the viewport.
    CalendarHit hitTest(const QPoint& viewportPoint) const;
    // Where an entry is drawn in the viewport, in a row (timelines) or the day.
    std::optional<QRectF> entryRect(int entryIndex, int row = -1) const;
    // The viewport point of a time in a row (timelines) or the day view.
    QPoint pointOf(const QDateTime& time, int row = 0) const;
    // Scrolls so that the time is at the left (timelines) or top (day).
    void scrollToTime(const QDateTime& time);

    // Paints an entry's box: one line under 40 pixels, two lines from there.
    static void paintEntry(QPainter& painter, const QRectF& box, const CalendarEntry& entry);
    static void paintDefaultCell(QPainter& painter, const QRectF& cell, const QDate& day,
                                 const QList<const CalendarEntry*>& entries, bool inMonth, bool hovered);

signals:
    void tapped(const CalendarHit& hit);
    // A drag that ended: the entry at its new times, from one row to another
    // (-1 outside the timelines).
    void entryMoved(int entryIndex, const QDateTime& start, const QDateTime& end, int sourceRow, int targetRow);
    // An entry's edge pulled: its new times and the row it lies in (-1 outside the timelines).
    void entryResized(int entryIndex, const QDateTime& start, const QDateTime& end, int row);
    // A todo dropped: the data of its MIME type and what lay under it.
    void todoDropped(const QByteArray& todo, const CalendarHit& hit);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Placed {
        int entry;
        int lane;
        int lanes;
        double startMinute; // from the start of the visible range
        double endMinute;
    };
    enum class Gesture { none, pressed, moving, resizeStart, resizeEnd };

    bool isTimeline() const;
    QDateTime rangeStart() const;
    int dayCount() const;
    void relayout();
    void updateScrollBars();
    void updateToolbar();
    QRectF monthCell(int index) const;
    int monthCellAt(const QPoint& p) const;
    QDateTime timeAtX(int x) const;
    QDateTime timeAtY(int y) const;
    double xOf(const QDateTime& time) const;
    double yOf(const QDateTime& time) const;
    QDateTime snapped(const QDateTime& time) const;
    void paintTimeline(QPainter& painter);
    void paintDay(QPainter& painter);
    void paintMonth(QPainter& painter);
    QRectF placedRect(const Placed& placed, int row) const;

    CalendarController& controller_;
    QList<CalendarRow> rows_;
    QList<CalendarEntry> entries_;
    CellBuilder cellBuilder_;
    // Per row (timelines) or one list (day: index 0): entries in the visible range, with lanes.
    QList<QList<Placed>> placed_;
    QHash<QString, int> rowIndex_;
    QDateTime rangeStart_; // of the last layout

    QWidget* toolbar_;
    QLabel* dateLabel_;
    QComboBox* viewSwitch_;

    Gesture gesture_ = Gesture::none;
    int gestureEntry_ = -1;
    int gestureRow_ = -1;
    QPoint pressPoint_;
    QPoint lastPoint_;
    int hoveredMonthCell_ = -1;
    bool openedAtDisplayDate_ = false;
};

} // namespace vantorel::calendar
