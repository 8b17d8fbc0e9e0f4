#include "features/calendar/views/calendar_view/calendar_view.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"

#include <QComboBox>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

namespace vantorel::calendar {

namespace {

constexpr int edgeGrip = 6;  // pixels of an entry's edge that resize it
constexpr int dragSlop = 4;  // pixels before a press becomes a drag
// Has to agree with the controller's month range of 42 days, since cell indexes are added to
// firstVisibleDay as days.
constexpr int monthRows = 6;
const QColor lineColor = common::palette::calendarLine;
const QColor weekendShade = common::palette::calendarWeekend;
const QColor headerText = common::palette::calendarHeaderText;

// Date and hour labels use this fixed locale, so they do not change with the system language.
const QLocale english(QLocale::English, QLocale::UnitedStates);

bool isWeekend(const QDate& day) { return day.dayOfWeek() >= 6; }

// Greedy lanes for entries sorted by start: overlapping ones sit side by side.
QList<std::tuple<int, int, int>> assignLanes(QList<int> indices, const QList<CalendarEntry>& entries)
{
    // Lanes are handed out in start order, which is what lets one pass suffice: a lane is free
    // again once its last entry has ended.
    std::sort(indices.begin(), indices.end(),
              [&](int a, int b) { return entries[a].start < entries[b].start; });
    QList<std::tuple<int, int, int>> result;
    QList<QDateTime> laneEnds;
    // A cluster is a run of entries linked by overlaps. Its members share one lane count, known
    // only when the cluster ends, so results first carry 1 and closeCluster fills in the real
    // number.
    qsizetype clusterBegin = 0;
    QDateTime clusterEnd;
    const auto closeCluster = [&](qsizetype end) {
        const int lanes = int(laneEnds.size());
        for (qsizetype i = clusterBegin; i < end; ++i)
            std::get<2>(result[i]) = lanes;
        laneEnds.clear();
        clusterBegin = end;
    };
    for (int index : indices) {
        const CalendarEntry& entry = entries[index];
        // An entry that starts when the cluster's latest end is reached begins a new cluster. With
        // 9:00-10:00, 9:30-11:00 and 10:00-12:00 the lanes are 0, 1 and 0 of two; an entry at
        // 12:00 then stands alone with the full space.
        if (!result.isEmpty() && entry.start >= clusterEnd)
            closeCluster(result.size());
        int lane = 0;
        // Takes the first lane whose last entry is over. An end equal to the new start counts as
        // over, so back-to-back entries can share a lane.
        while (lane < laneEnds.size() && laneEnds[lane] > entry.start)
            ++lane;
        if (lane == laneEnds.size())
            laneEnds.append(entry.end);
        else
            laneEnds[lane] = entry.end;
        // The first entry has to set the end itself, as clusterEnd is still an invalid date then.
        // Later the furthest end is kept, because a long early entry can outlast the ones that
        // start after it.
        clusterEnd = result.isEmpty() || entry.end > clusterEnd ? entry.end : clusterEnd;
        result.append({index, lane, 1});
    }
    // The last cluster has no following entry to close it.
    closeCluster(result.size());
    return result;
}

} // namespace

CalendarView::CalendarView(CalendarController& controller, QWidget* parent)
    : QAbstractScrollArea(parent), controller_(controller), cellBuilder_(&CalendarView::paintDefaultCell)
{
    setObjectName(QStringLiteral("calendarView"));
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Sends move events without a pressed button, which mouseMoveEvent needs to change the cursor
    // over an entry.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    // Keeps a strip free above the viewport for the toolbar, which is a child of the view and not
    // of the viewport. Viewport coordinates therefore begin below it, and the toolbar does not
    // scroll.
    setViewportMargins(0, toolbarHeight, 0, 0);
    horizontalScrollBar()->setSingleStep(slotWidth / 4);
    verticalScrollBar()->setSingleStep(rowHeight / 4);

    toolbar_ = new QWidget(this);
    toolbar_->setObjectName(QStringLiteral("calendarToolbar"));
    auto* bar = new QHBoxLayout(toolbar_);
    bar->setContentsMargins(8, 4, 8, 4);
    auto* back = new QToolButton(toolbar_);
    back->setObjectName(QStringLiteral("previousPage"));
    back->setAutoRaise(true);
    back->setIcon(common::icons::icon(common::icons::material::arrowBack, headerText));
    auto* forward = new QToolButton(toolbar_);
    forward->setObjectName(QStringLiteral("nextPage"));
    forward->setAutoRaise(true);
    forward->setIcon(common::icons::icon(common::icons::material::arrowForward, headerText));
    dateLabel_ = new QLabel(toolbar_);
    dateLabel_->setObjectName(QStringLiteral("calendarDate"));
    dateLabel_->setAlignment(Qt::AlignCenter);
    QFont dateFont = dateLabel_->font();
    dateFont.setPointSize(20);
    dateLabel_->setFont(dateFont);
    auto* today = new QPushButton(QStringLiteral("Today"), toolbar_);
    today->setObjectName(QStringLiteral("todayButton"));
    today->setFlat(true);
    viewSwitch_ = new QComboBox(toolbar_);
    viewSwitch_->setObjectName(QStringLiteral("viewSwitch"));
    viewSwitch_->addItem(QStringLiteral("Day"), int(CalendarViewKind::day));
    viewSwitch_->addItem(QStringLiteral("Month"), int(CalendarViewKind::month));
    viewSwitch_->addItem(QStringLiteral("Timeline Week"), int(CalendarViewKind::timelineWeek));
    viewSwitch_->addItem(QStringLiteral("Timeline Month"), int(CalendarViewKind::timelineMonth));
    bar->addWidget(back);
    bar->addWidget(forward);
    bar->addWidget(dateLabel_, 1);
    bar->addWidget(today);
    bar->addWidget(viewSwitch_);

    connect(back, &QToolButton::clicked, this, [this] { controller_.page(-1); });
    connect(forward, &QToolButton::clicked, this, [this] { controller_.page(1); });
    // The date is set first: viewChanged runs relayout at once, so the scroll that follows is
    // measured from the new range and limited by the new scroll bar range.
    connect(today, &QPushButton::clicked, this, [this] {
        controller_.setDisplayDate(QDateTime::currentDateTime());
        scrollToTime(QDateTime::currentDateTime().addSecs(-1800));
    });
    connect(viewSwitch_, &QComboBox::activated, this,
            [this](int index) { controller_.setView(CalendarViewKind(viewSwitch_->itemData(index).toInt())); });
    // One signal covers a changed view and a changed date. Both need a new layout, since
    // placements are stored as minutes from the start of the visible range.
    connect(&controller_, &CalendarController::viewChanged, this, [this] {
        relayout();
        updateToolbar();
    });
    // No viewChanged has come yet, so the label and the switch take the controller's present state
    // here.
    updateToolbar();
}

void CalendarView::setRows(QList<CalendarRow> rows)
{
    rows_ = std::move(rows);
    // placed_ is indexed by row, so it has to be rebuilt before the next paint or hit test uses
    // the new rows.
    relayout();
}

void CalendarView::setEntries(QList<CalendarEntry> entries)
{
    // A gesture under way follows its entry into the new list, or ends when it is gone.
    if (gestureEntry_ >= 0) {
        // Must read the old list, so it comes before entries_ is replaced. An index outside the
        // list yields a default entry with an empty id, and an empty id ends the gesture.
        const QString id = entries_.value(gestureEntry_).id;
        gestureEntry_ = -1;
        // Runs to the end without stopping, so of several entries with the same id the last one is
        // taken.
        for (qsizetype i = 0; i < entries.size() && !id.isEmpty(); ++i)
            if (entries[i].id == id)
                gestureEntry_ = int(i);
        if (gestureEntry_ < 0)
            gesture_ = Gesture::none;
    }
    entries_ = std::move(entries);
    relayout();
}

void CalendarView::setCellBuilder(CellBuilder builder)
{
    // The builder must be callable, as paintMonth calls it untested. A repaint is enough, because
    // the month view has no stored placements.
    cellBuilder_ = std::move(builder);
    viewport()->update();
}

bool CalendarView::isTimeline() const
{
    return showsTimeline(controller_.view());
}

QDateTime CalendarView::rangeStart() const { return QDateTime(controller_.firstVisibleDay(), QTime(0, 0)); }

// daysTo leaves out the last day: Sunday to Saturday gives 6, and the week has 7.
int CalendarView::dayCount() const { return int(controller_.firstVisibleDay().daysTo(controller_.lastVisibleDay())) + 1; }

void CalendarView::relayout()
{
    // Maps a row id to its index for the bucketing below. If two rows had the same id, the later
    // index would replace the earlier one.
    rowIndex_.clear();
    for (int i = 0; i < rows_.size(); ++i)
        rowIndex_.insert(rows_[i].id, i);
    placed_.clear();
    const QDateTime from = rangeStart();
    // timeAtX and timeAtY count from this stored start, so it has to be renewed whenever the range
    // moves.
    rangeStart_ = from;
    // Midnight after the last visible day, an end that is itself outside the range.
    const QDateTime to = QDateTime(controller_.lastVisibleDay().addDays(1), QTime(0, 0));
    if (isTimeline() || controller_.view() == CalendarViewKind::day) {
        // The timelines get one bucket per row, also for rows without entries, so that a row index
        // is valid in placed_ too. The day view puts everyone's entries into a single bucket.
        QList<QList<int>> buckets(isTimeline() ? rows_.size() : 1);
        for (int i = 0; i < entries_.size(); ++i) {
            const CalendarEntry& entry = entries_[i];
            // An entry that ends exactly at the range's start or starts exactly at its end is left
            // out; one that reaches in from outside stays.
            if (entry.end <= from || entry.start >= to)
                continue;
            if (!isTimeline()) {
                buckets[0].append(i);
                continue;
            }
            // An entry shared by two shown people lands in both rows and gets its lane in each
            // separately. Ids without a row are passed over.
            for (const QString& id : entry.resourceIds)
                if (const auto row = rowIndex_.constFind(id); row != rowIndex_.constEnd())
                    buckets[*row].append(i);
        }
        for (const QList<int>& bucket : buckets) {
            QList<Placed> row;
            // Minutes may lie outside the range: in a week view, an entry from Saturday 23:00 to
            // Sunday 01:00 before the first day gets -60 and 60, and its box starts left of the
            // time area.
            for (const auto& [entry, lane, lanes] : assignLanes(bucket, entries_))
                row.append({entry, lane, lanes, double(from.secsTo(entries_[entry].start)) / 60.0,
                            double(from.secsTo(entries_[entry].end)) / 60.0});
            placed_.append(row);
        }
    }
    updateScrollBars();
    viewport()->update();
}

void CalendarView::updateScrollBars()
{
    const QSize area = viewport()->size();
    if (isTimeline()) {
        // The content includes the fixed name column, so the bar's maximum puts the last hour at
        // the right edge. A week has 7 * 24 = 168 slots. When everything fits, the range is 0 to
        // 0.
        const int width = resourceWidth + dayCount() * 24 * slotWidth;
        const int height = timelineHeaderHeight + int(rows_.size()) * rowHeight;
        horizontalScrollBar()->setRange(0, std::max(0, width - area.width()));
        horizontalScrollBar()->setPageStep(area.width());
        verticalScrollBar()->setRange(0, std::max(0, height - area.height()));
        verticalScrollBar()->setPageStep(area.height());
    } else if (controller_.view() == CalendarViewKind::day) {
        horizontalScrollBar()->setRange(0, 0);
        const int height = dayHeaderHeight + 24 * hourHeight;
        verticalScrollBar()->setRange(0, std::max(0, height - area.height()));
        verticalScrollBar()->setPageStep(area.height());
    } else {
        // Month cells are sized from the viewport, so there is nothing to scroll.
        horizontalScrollBar()->setRange(0, 0);
        verticalScrollBar()->setRange(0, 0);
    }
}

void CalendarView::updateToolbar()
{
    const QDate day = controller_.displayDate().date();
    switch (controller_.view()) {
    case CalendarViewKind::day:
        dateLabel_->setText(english.toString(day, QStringLiteral("MMMM d, yyyy")));
        break;
    case CalendarViewKind::timelineWeek: {
        const QDate first = controller_.firstVisibleDay();
        const QDate last = controller_.lastVisibleDay();
        // The year stands only at the end, as in "Mar 2 - Mar 8, 2025".
        dateLabel_->setText(english.toString(first, QStringLiteral("MMM d")) + QStringLiteral(" - ") +
                            english.toString(last, QStringLiteral("MMM d, yyyy")));
        break;
    }
    case CalendarViewKind::month:
    case CalendarViewKind::timelineMonth:
        dateLabel_->setText(english.toString(day, QStringLiteral("MMMM yyyy")));
        break;
    }
    // Brings the switch in line when the view was set from code. setCurrentIndex does not emit
    // activated, so this does not call setView again.
    for (int i = 0; i < viewSwitch_->count(); ++i)
        if (viewSwitch_->itemData(i).toInt() == int(controller_.view()))
            viewSwitch_->setCurrentIndex(i);
}

void CalendarView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    toolbar_->setGeometry(0, 0, width(), toolbarHeight);
    // The ranges have to be current before the scroll below, as a scroll bar cuts a value down to
    // its range.
    updateScrollBars();
    // Once it has a size, the view opens at the controller's date and time, not at the range's midnight.
    if (!openedAtDisplayDate_)
        scrollToTime(controller_.displayDate());
}

// The paint code subtracts the scroll values itself and keeps headers and names in place, so a
// scroll repaints the viewport instead of shifting its pixels.
void CalendarView::scrollContentsBy(int, int) { viewport()->update(); }

// Viewport position of a time in the timelines, with scrolling applied: 90 minutes after the range
// start lies one and a half slots right of the name column. Times outside the range give positions
// outside the time area.
double CalendarView::xOf(const QDateTime& time) const
{
    const double minutes = double(rangeStart().secsTo(time)) / 60.0;
    return resourceWidth + minutes * slotWidth / 60.0 - horizontalScrollBar()->value();
}

double CalendarView::yOf(const QDateTime& time) const
{
    const QDateTime dayStart(controller_.firstVisibleDay(), QTime(0, 0));
    const double minutes = double(dayStart.secsTo(time)) / 60.0;
    return dayHeaderHeight + minutes * hourHeight / 60.0 - verticalScrollBar()->value();
}

QDateTime CalendarView::timeAtX(int x) const
{
    // Undoes xOf: the scroll value is added back and the name column taken off. Flooring gives the
    // minute the pixel falls in.
    const double minutes = double(x - resourceWidth + horizontalScrollBar()->value()) * 60.0 / slotWidth;
    return rangeStart_.addSecs(qint64(std::floor(minutes)) * 60);
}

QDateTime CalendarView::timeAtY(int y) const
{
    const double minutes = double(y - dayHeaderHeight + verticalScrollBar()->value()) * 60.0 / hourHeight;
    return rangeStart_.addSecs(qint64(std::floor(minutes)) * 60);
}

QDateTime CalendarView::snapped(const QDateTime& time) const
{
    // Cuts seconds off and does not round: 09:05:40 becomes 09:05 on the same date.
    QDateTime whole = time;
    whole.setTime(QTime(time.time().hour(), time.time().minute()));
    return whole;
}

QPoint CalendarView::pointOf(const QDateTime& time, int row) const
{
    // Rounds up because timeAtX floors: with an hour 100 pixels wide, minute 1 lies at 1.67, and
    // pixel 1 would read back as minute 0, while pixel 2 reads back as minute 1. The timelines use
    // the middle of the row; the day view ignores the row.
    if (isTimeline())
        return QPoint(int(std::ceil(xOf(time))),
                      timelineHeaderHeight + row * rowHeight + rowHeight / 2 - verticalScrollBar()->value());
    return QPoint(timeAxisWidth + 10, int(std::ceil(yOf(time))));
}

void CalendarView::scrollToTime(const QDateTime& time)
{
    // Set for an explicit scroll as well, so that the first resize does not override a position
    // chosen earlier.
    openedAtDisplayDate_ = true;
    // The name column is not added: at scroll value 0 the range start already sits right beside
    // it. The bar limits the value, so a time before the range scrolls to the beginning.
    if (isTimeline())
        horizontalScrollBar()->setValue(int(rangeStart().secsTo(time) / 60 * slotWidth / 60));
    else if (controller_.view() == CalendarViewKind::day)
        verticalScrollBar()->setValue(int(QDateTime(time.date(), QTime(0, 0)).secsTo(time) / 60 * hourHeight / 60));
}

// Gives a placement's box in viewport coordinates, with scrolling applied. Time runs along x in
// the timelines and along y in the day view; lanes split the other direction evenly, so two lanes
// take half each.
QRectF CalendarView::placedRect(const Placed& placed, int row) const
{
    if (isTimeline()) {
        const double top = timelineHeaderHeight + row * rowHeight - verticalScrollBar()->value() + 2;
        const double laneHeight = (rowHeight - 4.0) / placed.lanes;
        const double origin = resourceWidth - horizontalScrollBar()->value();
        const double left = origin + placed.startMinute * slotWidth / 60.0;
        const double right = origin + placed.endMinute * slotWidth / 60.0;
        // The box is inset a little to leave a gap to its neighbours, and is at least 4 pixels
        // long, so a very short entry can still be seen and pressed.
        return QRectF(left + 1, top + placed.lane * laneHeight, std::max(4.0, right - left - 2), laneHeight - 1);
    }
    const double width = double(viewport()->width() - timeAxisWidth - 8) / placed.lanes;
    const double origin = dayHeaderHeight - verticalScrollBar()->value();
    const double top = origin + placed.startMinute * hourHeight / 60.0;
    const double bottom = origin + placed.endMinute * hourHeight / 60.0;
    return QRectF(timeAxisWidth + placed.lane * width, top + 1, width - 2, std::max(4.0, bottom - top - 2));
}

std::optional<QRectF> CalendarView::entryRect(int entryIndex, int row) const
{
    // The day view has one bucket, so callers may pass the row -1 that hitTest leaves there. In
    // the month view placed_ is empty and the result is nothing.
    const int bucket = isTimeline() ? row : 0;
    if (bucket < 0 || bucket >= placed_.size())
        return std::nullopt;
    for (const Placed& placed : placed_[bucket])
        if (placed.entry == entryIndex)
            return placedRect(placed, row);
    return std::nullopt;
}

QRectF CalendarView::monthCell(int index) const
{
    // Cells are numbered from 0 along each week: index 9 is column 2 of the second week. Sizes
    // stay fractional so that seven columns fill the width without a leftover strip.
    const double width = viewport()->width() / 7.0;
    const double height = (viewport()->height() - monthHeaderHeight) / double(monthRows);
    return QRectF((index % 7) * width, monthHeaderHeight + (index / 7) * height, width, height);
}

int CalendarView::monthCellAt(const QPoint& p) const
{
    if (p.y() < monthHeaderHeight)
        return -1;
    // The reverse of monthCell, with the same fractional sizes. Points beyond the last column or
    // row come out too large and are refused below.
    const int column = int(p.x() / (viewport()->width() / 7.0));
    const int row = int((p.y() - monthHeaderHeight) / ((viewport()->height() - monthHeaderHeight) / double(monthRows)));
    if (column < 0 || column > 6 || row < 0 || row >= monthRows)
        return -1;
    return row * 7 + column;
}

// Tells what lies under a viewport point. Headers are tested before the content, because scrolled
// entries pass beneath them and must not take the press there. In the month view the answer stops
// at the cell: entries drawn in it are not told apart.
CalendarHit CalendarView::hitTest(const QPoint& p) const
{
    CalendarHit hit;
    switch (controller_.view()) {
    case CalendarViewKind::month: {
        const int cell = monthCellAt(p);
        if (cell < 0) {
            hit.target = p.y() >= 0 ? CalendarTarget::header : CalendarTarget::none;
            return hit;
        }
        hit.target = CalendarTarget::monthCell;
        // The cell index is the number of days from the first visible day; the time is midnight of
        // that day.
        hit.time = QDateTime(controller_.firstVisibleDay().addDays(cell), QTime(0, 0));
        return hit;
    }
    case CalendarViewKind::day: {
        if (p.y() < dayHeaderHeight) {
            hit.target = CalendarTarget::header;
            return hit;
        }
        // The time is that of the pointer, also when an entry is hit; the entry's own start may be
        // earlier. The row keeps its -1 in this view.
        hit.time = timeAtY(p.y());
        hit.target = CalendarTarget::calendarCell;
        if (!placed_.isEmpty())
            for (const Placed& placed : placed_[0])
                if (placedRect(placed, 0).contains(p)) {
                    hit.target = CalendarTarget::appointment;
                    hit.entry = placed.entry;
                }
        return hit;
    }
    case CalendarViewKind::timelineWeek:
    case CalendarViewKind::timelineMonth: {
        if (p.y() < timelineHeaderHeight) {
            hit.target = CalendarTarget::header;
            return hit;
        }
        const int row = (p.y() - timelineHeaderHeight + verticalScrollBar()->value()) / rowHeight;
        // Below the last row the target stays none.
        if (row < 0 || row >= rows_.size())
            return hit;
        hit.row = row;
        // Over a name the row is known but there is no time, so a receiver has to test the
        // optional.
        if (p.x() < resourceWidth) {
            hit.target = CalendarTarget::resourceHeader;
            return hit;
        }
        hit.time = timeAtX(p.x());
        hit.target = CalendarTarget::calendarCell;
        // Indexing by row holds because setRows and a change of view both run relayout, which
        // makes one list per row.
        for (const Placed& placed : placed_[row])
            if (placedRect(placed, row).contains(p)) {
                hit.target = CalendarTarget::appointment;
                hit.entry = placed.entry;
                break;
            }
        return hit;
    }
    }
    return hit;
}

void CalendarView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    switch (controller_.view()) {
    case CalendarViewKind::timelineWeek:
    case CalendarViewKind::timelineMonth:
        paintTimeline(painter);
        break;
    case CalendarViewKind::day:
        paintDay(painter);
        break;
    case CalendarViewKind::month:
        paintMonth(painter);
        break;
    }
}

// Paints in layers, and the order matters: grid, entries, header, names, then the top left corner.
// Each later layer covers what has scrolled under it.
void CalendarView::paintTimeline(QPainter& painter)
{
    const QRect area = viewport()->rect();
    const int scrollX = horizontalScrollBar()->value();
    const int scrollY = verticalScrollBar()->value();
    const QDate first = controller_.firstVisibleDay();
    const int days = dayCount();
    // Limits the work to visible hours. With slots 100 pixels wide and a scroll of 250, painting
    // starts at slot 2, which is half hidden; the extra slot at the far end covers one that is
    // partly in view.
    const int firstSlot = std::max(0, scrollX / slotWidth);
    const int lastSlot = std::min(days * 24 - 1, (scrollX + area.width() - resourceWidth) / slotWidth + 1);

    // Weekend shading and slot lines of the visible hours.
    painter.setPen(lineColor);
    for (int slot = firstSlot; slot <= lastSlot; ++slot) {
        const int x = resourceWidth + slot * slotWidth - scrollX;
        if (isWeekend(first.addDays(slot / 24)))
            painter.fillRect(QRect(x, timelineHeaderHeight, slotWidth, area.height()), weekendShade);
        painter.drawLine(x, timelineHeaderHeight / 2, x, area.height());
    }
    // Goes one past the last row to draw its bottom line.
    for (int row = 0; row <= rows_.size(); ++row) {
        const int y = timelineHeaderHeight + row * rowHeight - scrollY;
        painter.drawLine(resourceWidth, y, area.width(), y);
    }

    // Entries of the visible rows.
    const int firstRow = std::max(0, scrollY / rowHeight);
    // Without rows this is -1, and the loops over rows do not run.
    const int lastRow = std::min(int(rows_.size()) - 1, (scrollY + area.height()) / rowHeight);
    painter.save();
    // Keeps entry boxes out of the header and the name column. The restore below has to come
    // before those are painted, or they would be clipped away.
    painter.setClipRect(QRect(resourceWidth, timelineHeaderHeight, area.width(), area.height()));
    const QRectF visible(resourceWidth, timelineHeaderHeight, area.width(), area.height());
    for (int row = firstRow; row <= lastRow && row < placed_.size(); ++row)
        for (const Placed& placed : placed_[row]) {
            const QRectF box = placedRect(placed, row);
            if (box.intersects(visible))
                paintEntry(painter, box, entries_[placed.entry]);
        }
    painter.restore();

    // The header: days over hours, fixed at the top.
    painter.fillRect(QRect(0, 0, area.width(), timelineHeaderHeight), Qt::white);
    painter.setPen(headerText);
    QFont font = painter.font();
    font.setPointSize(9);
    painter.setFont(font);
    for (int slot = firstSlot; slot <= lastSlot; ++slot) {
        const int x = resourceWidth + slot * slotWidth - scrollX;
        const QTime hour(slot % 24, 0);
        painter.drawText(QRect(x + 4, timelineHeaderHeight / 2, slotWidth - 8, timelineHeaderHeight / 2),
                         Qt::AlignLeft | Qt::AlignVCenter, english.toString(hour, QStringLiteral("h AP")));
        // A day's name is drawn at its midnight slot and also at the first visible slot, where it
        // is held at the left edge. Scrolled to 10:00 on the second day, slot 34 still names that
        // day, as 34 / 24 is 1.
        if (slot % 24 == 0 || slot == firstSlot) {
            const QDate day = first.addDays(slot / 24);
            const int dayX = std::max(resourceWidth, resourceWidth + (slot / 24) * 24 * slotWidth - scrollX);
            QFont bold = font;
            bold.setBold(true);
            painter.setFont(bold);
            painter.drawText(QRect(dayX + 6, 0, 24 * slotWidth, timelineHeaderHeight / 2),
                             Qt::AlignLeft | Qt::AlignVCenter, english.toString(day, QStringLiteral("ddd d")));
            painter.setFont(font);
        }
    }
    painter.setPen(lineColor);
    painter.drawLine(0, timelineHeaderHeight, area.width(), timelineHeaderHeight);

    // The row names, fixed at the left.
    painter.fillRect(QRect(0, timelineHeaderHeight, resourceWidth, area.height()), Qt::white);
    for (int row = firstRow; row <= lastRow; ++row) {
        const CalendarRow& r = rows_[row];
        const int y = timelineHeaderHeight + row * rowHeight - scrollY;
        const QRect avatar(10, y + (rowHeight - 32) / 2, 32, 32);
        if (!r.avatar.isNull()) {
            // The round clip has to be undone before the name is drawn, hence the save and restore
            // around the picture.
            QPainterPath clip;
            clip.addEllipse(avatar);
            painter.save();
            painter.setClipPath(clip);
            painter.drawPixmap(avatar, r.avatar);
            painter.restore();
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(r.color);
            painter.drawEllipse(avatar);
            painter.setPen(Qt::white);
            painter.drawText(avatar, Qt::AlignCenter, r.displayName.left(1));
        }
        painter.setPen(common::palette::calendarText);
        // The text starts at 50 and leaves 6 pixels at the right, which makes the 56 taken off;
        // longer names end in an ellipsis.
        painter.drawText(QRect(50, y, resourceWidth - 56, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(r.displayName, Qt::ElideRight, resourceWidth - 56));
        painter.setPen(lineColor);
        painter.drawLine(0, y + rowHeight, resourceWidth, y + rowHeight);
    }
    // Comes last because hour labels scrolled to the left and names scrolled upwards both reach
    // into this corner.
    painter.fillRect(QRect(0, 0, resourceWidth, timelineHeaderHeight), Qt::white);
    painter.setPen(lineColor);
    painter.drawLine(resourceWidth, 0, resourceWidth, area.height());
}

void CalendarView::paintDay(QPainter& painter)
{
    const QRect area = viewport()->rect();
    const int scrollY = verticalScrollBar()->value();
    QFont font = painter.font();
    font.setPointSize(9);
    painter.setFont(font);
    for (int hour = 0; hour < 24; ++hour) {
        const int y = dayHeaderHeight + hour * hourHeight - scrollY;
        // Skips hours scrolled out under the header or below the viewport.
        if (y + hourHeight < dayHeaderHeight || y > area.height())
            continue;
        painter.setPen(lineColor);
        painter.drawLine(timeAxisWidth, y, area.width(), y);
        painter.setPen(headerText);
        // The label's box is 16 high and begins 8 above the line, which centres the hour on its
        // line.
        painter.drawText(QRect(0, y - 8, timeAxisWidth - 8, 16), Qt::AlignRight | Qt::AlignVCenter,
                         english.toString(QTime(hour, 0), QStringLiteral("h AP")));
    }
    if (!placed_.isEmpty())
        for (const Placed& placed : placed_[0])
            paintEntry(painter, placedRect(placed, 0), entries_[placed.entry]);
    // Painted after the hours and entries so that these slide under it when scrolled.
    painter.fillRect(QRect(0, 0, area.width(), dayHeaderHeight), Qt::white);
    painter.setPen(headerText);
    const QDate day = controller_.firstVisibleDay();
    painter.drawText(QRect(timeAxisWidth, 0, area.width() - timeAxisWidth, dayHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     english.toString(day, QStringLiteral("ddd d")));
    painter.setPen(lineColor);
    painter.drawLine(0, dayHeaderHeight, area.width(), dayHeaderHeight);
}

void CalendarView::paintMonth(QPainter& painter)
{
    const QDate first = controller_.firstVisibleDay();
    const int month = controller_.displayDate().date().month();
    // The day entries of every cell, by start day.
    QHash<QDate, QList<const CalendarEntry*>> byDay;
    const QDate last = controller_.lastVisibleDay();
    for (const CalendarEntry& entry : entries_) {
        const QDate day = entry.start.date();
        // Both ends count. An entry from Monday 22:00 to Tuesday 02:00 appears on Monday alone.
        if (day >= first && day <= last)
            byDay[day].append(&entry);
    }
    for (auto& list : byDay)
        std::sort(list.begin(), list.end(), [](const CalendarEntry* a, const CalendarEntry* b) { return a->start < b->start; });
    painter.setPen(headerText);
    for (int column = 0; column < 7; ++column) {
        const QRectF cell = monthCell(column);
        painter.drawText(QRectF(cell.left(), 0, cell.width(), monthHeaderHeight), Qt::AlignCenter,
                         english.toString(first.addDays(column), QStringLiteral("ddd")));
    }
    for (int index = 0; index < monthRows * 7; ++index) {
        const QDate day = first.addDays(index);
        const QRectF cell = monthCell(index);
        cellBuilder_(painter, cell, day, byDay.value(day), day.month() == month, index == hoveredMonthCell_);
    }
}

void CalendarView::paintDefaultCell(QPainter& painter, const QRectF& cell, const QDate& day,
                                    const QList<const CalendarEntry*>& entries, bool inMonth, bool hovered)
{
    // The painter is shared by the 42 cells, so pen, brush and font changes are undone at the end.
    painter.save();
    if (hovered)
        painter.fillRect(cell, common::palette::calendarHover);
    painter.setPen(lineColor);
    painter.drawRect(cell);
    const bool today = day == QDate::currentDate();
    QRectF number(cell.left() + 4, cell.top() + 4, 22, 22);
    if (today) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(common::themecolors::blue);
        painter.drawEllipse(number);
    }
    const QColor dayInk = inMonth ? common::palette::calendarText : common::palette::calendarOtherMonth;
    painter.setPen(today ? QColor(Qt::white) : dayInk);
    painter.drawText(number, Qt::AlignCenter, QString::number(day.day()));
    const double chip = 18;
    double y = cell.top() + 30;
    for (const CalendarEntry* entry : entries) {
        // A chip needs 18 pixels and 2 spare at the bottom. In a cell 100 high, chips fit at 30,
        // 48 and 66; the next at 84 would reach 102, past 98, so an ellipsis takes its place and
        // the rest is left out.
        if (y + chip > cell.bottom() - 2) {
            painter.setPen(headerText);
            painter.drawText(QRectF(cell.left() + 4, y - 2, cell.width() - 8, 14), Qt::AlignLeft, QStringLiteral("…"));
            break;
        }
        paintEntry(painter, QRectF(cell.left() + 2, y, cell.width() - 4, chip - 2), *entry);
        y += chip;
    }
    painter.restore();
}

void CalendarView::paintEntry(QPainter& painter, const QRectF& box, const CalendarEntry& entry)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(entry.color);
    painter.drawRoundedRect(box, 3, 3);
    // Keeps text within the entry. This replaces the clip set by paintTimeline, so text may reach
    // under the header or the names, which are painted later and cover it.
    painter.setClipRect(box);
    const QColor dim = common::palette::entryDimText;
    const QString range = entryTimeRange(entry);
    QFont title = painter.font();
    title.setBold(true);
    QFont small = painter.font();
    small.setBold(false);
    // Low boxes, such as month chips, get one line with the subject in two thirds of the width and
    // the times in the rest. For an inner width of 124 that is 80 and 40 with a gap of 4. Taller
    // boxes put the subject at the top and the times at the bottom.
    if (box.height() < 40) {
        const QRectF inner = box.adjusted(2, 2, -2, -2);
        const double titleWidth = (inner.width() - 4) * 2 / 3;
        title.setPointSize(12 * 3 / 4);
        // Whole-number arithmetic: 30 / 4 gives 7 points, and the subject above gets 9.
        small.setPointSize(10 * 3 / 4);
        painter.setFont(title);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(inner.left(), inner.top(), titleWidth, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(entry.subject, Qt::ElideRight, int(titleWidth)));
        painter.setFont(small);
        painter.setPen(dim);
        painter.drawText(QRectF(inner.left() + titleWidth + 4, inner.top(), inner.width() - titleWidth - 4, inner.height()),
                         Qt::AlignRight | Qt::AlignVCenter, range);
    } else {
        const QRectF inner = box.adjusted(4, 4, -4, -4);
        title.setPointSize(14 * 3 / 4);
        small.setPointSize(12 * 3 / 4);
        painter.setFont(title);
        painter.setPen(Qt::white);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop,
                         painter.fontMetrics().elidedText(entry.subject, Qt::ElideRight, int(inner.width())));
        painter.setFont(small);
        painter.setPen(dim);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, range);
    }
    painter.restore();
}

void CalendarView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    // Press point, entry and row are kept for the release, which measures travel from here. The
    // row matters for an entry shown in several rows: it says which person's copy was taken.
    pressPoint_ = lastPoint_ = event->position().toPoint();
    const CalendarHit hit = hitTest(pressPoint_);
    gesture_ = Gesture::pressed;
    gestureEntry_ = hit.target == CalendarTarget::appointment ? hit.entry : -1;
    gestureRow_ = hit.row;
    if (gestureEntry_ >= 0 && controller_.view() != CalendarViewKind::month) {
        if (const auto box = entryRect(gestureEntry_, gestureRow_)) {
            const QPointF p = event->position();
            const bool timeline = isTimeline();
            const double startEdge = timeline ? p.x() - box->left() : p.y() - box->top();
            const double endEdge = timeline ? box->right() - p.x() : box->bottom() - p.y();
            // The leading edge is tested first, so on a box too short for both grips it wins where
            // they overlap. A resize is settled at the press; a move needs some travel first.
            if (startEdge <= edgeGrip)
                gesture_ = Gesture::resizeStart;
            else if (endEdge <= edgeGrip)
                gesture_ = Gesture::resizeEnd;
        }
    }
}

void CalendarView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // The length is the sum of both directions: 3 across and 2 down make 5, enough to turn the
    // press into a move. Less travel leaves it a tap.
    if (gesture_ == Gesture::pressed && gestureEntry_ >= 0 && (p - pressPoint_).manhattanLength() > dragSlop &&
        controller_.view() != CalendarViewKind::month)
        gesture_ = Gesture::moving;
    // With no gesture under way, the cursor shows what a press would do here: the same boxes and
    // the same edge width as in mousePressEvent.
    if (gesture_ == Gesture::none && gestureEntry_ < 0) {
        const CalendarHit hit = hitTest(p);
        if (hit.target == CalendarTarget::appointment && controller_.view() != CalendarViewKind::month) {
            const auto box = entryRect(hit.entry, hit.row);
            const bool nearEdge = box && (isTimeline() ? std::min(p.x() - box->left(), box->right() - p.x())
                                                       : std::min(p.y() - box->top(), box->bottom() - p.y())) <= edgeGrip;
            viewport()->setCursor(nearEdge ? (isTimeline() ? Qt::SizeHorCursor : Qt::SizeVerCursor) : Qt::PointingHandCursor);
        } else {
            viewport()->unsetCursor();
        }
    }
    lastPoint_ = p;
}

void CalendarView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || gesture_ == Gesture::none)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    const QPoint p = event->position().toPoint();
    const Gesture gesture = gesture_;
    const int index = gestureEntry_;
    // The gesture is cleared before a signal goes out, so a receiver that calls setEntries meets
    // no gesture to carry over.
    gesture_ = Gesture::none;
    gestureEntry_ = -1;
    // A press that did not become a drag is a tap, reported with what lies under the release
    // point.
    if (gesture == Gesture::pressed || index < 0) {
        emit tapped(hitTest(p));
        return;
    }
    const CalendarEntry& entry = entries_[index];
    // Whole minutes of pointer travel along the time axis.
    const int travel = isTimeline() ? p.x() - pressPoint_.x() : p.y() - pressPoint_.y();
    const int perHour = isTimeline() ? slotWidth : hourHeight;
    // With an hour 100 pixels long, 25 pixels make 15 minutes; travel to the left or upwards is
    // negative and moves the times earlier.
    const qint64 minutes = qint64(std::lround(double(travel) * 60.0 / perHour));
    // Start and end are copies, so the signals do not hand out references into entries_, which a
    // receiver may replace.
    const QDateTime start = snapped(entry.start);
    const QDateTime end = snapped(entry.end);
    if (gesture == Gesture::moving) {
        int targetRow = -1;
        if (isTimeline()) {
            const int row = (p.y() - timelineHeaderHeight + verticalScrollBar()->value()) / rowHeight;
            // A release above the first row or below the last takes the nearest one. The inner
            // maximum keeps the upper bound from dropping below 0, which std::clamp requires. In
            // the day view the target stays -1.
            targetRow = std::clamp(row, 0, std::max(0, int(rows_.size()) - 1));
        }
        emit entryMoved(index, start.addSecs(minutes * 60), end.addSecs(minutes * 60), gestureRow_, targetRow);
    } else if (gesture == Gesture::resizeStart) {
        // Keeps at least one minute: for 10:00-10:30, a start pulled to 11:00 stops at 10:29, and
        // an end pulled to 9:00 in the branch below stops at 10:01.
        const QDateTime newStart = std::min(start.addSecs(minutes * 60), end.addSecs(-60));
        emit entryResized(index, newStart, end, isTimeline() ? gestureRow_ : -1);
    } else {
        const QDateTime newEnd = std::max(end.addSecs(minutes * 60), start.addSecs(60));
        emit entryResized(index, start, newEnd, isTimeline() ? gestureRow_ : -1);
    }
}

void CalendarView::dragEnterEvent(QDragEnterEvent* event)
{
    // Without acceptance here Qt delivers no move or drop for this drag, so other kinds of data
    // are turned away at the border.
    if (event->mimeData()->hasFormat(todoMimeType))
        event->acceptProposedAction();
}

void CalendarView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasFormat(todoMimeType))
        return;
    event->acceptProposedAction();
    if (controller_.view() == CalendarViewKind::month) {
        const int cell = monthCellAt(event->position().toPoint());
        // Repaints on a change of cell and not on each move event; -1 over the header removes the
        // highlight.
        if (cell != hoveredMonthCell_) {
            hoveredMonthCell_ = cell;
            viewport()->update();
        }
    }
}

void CalendarView::dragLeaveEvent(QDragLeaveEvent*)
{
    hoveredMonthCell_ = -1;
    viewport()->update();
}

void CalendarView::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the highlight has to be removed here too.
    hoveredMonthCell_ = -1;
    viewport()->update();
    if (!event->mimeData()->hasFormat(todoMimeType))
        return;
    event->acceptProposedAction();
    CalendarHit hit = hitTest(event->position().toPoint());
    // A month cell takes the todo at nine in the morning of its day.
    if (hit.target == CalendarTarget::monthCell && hit.time)
        hit.time = QDateTime(hit.time->date(), QTime(9, 0));
    // The data goes out unread, and whatever lies under the point, header and empty space
    // included, so the receiver has to check the hit's target.
    emit todoDropped(event->mimeData()->data(todoMimeType), hit);
}

} // namespace vantorel::calendar
