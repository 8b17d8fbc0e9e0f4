/*
 * Shows a PDF as one scrolling column of pages and handles text selection and copying. Page sizes
 * in points are scaled by the zoom into content coordinates, and subtracting the scroll values
 * gives viewport coordinates. Loading, scrolling, resizing and zooming request renders of the
 * visible pages; finished images arrive by signal, go into a cache and are painted from there.
 * Matches and the selection stay in page points and are scaled when painted, so a zoom leaves them
 * valid. Layout must run before pages are requested, because visibility is worked out from the
 * page tops.
 */
#include "features/pdfviewer/views/pdf_page_view.h"

#include "common/theme/app_theme.h"
#include "common/theme/palette.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfLink>
#include <QPdfPageRenderer>
#include <QPdfSearchModel>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace vantorel::pdfviewer {

namespace colors = common::themecolors;

namespace {
const QColor kBackground = colors::grey400;
const QColor kPaper = Qt::white;
const QColor kMatch = common::palette::pdfMatch;
const QColor kCurrentMatch = common::palette::pdfCurrentMatch;
const QColor kSelection = common::palette::pdfSelection;
constexpr int kWheelStep = 60;

// Position and size both scale: at zoom 2.0 the rectangle (10, 20, 30, 5) becomes (20, 40, 60,
// 10).
QRectF scaled(const QRectF& r, double zoom) { return QRectF(r.x() * zoom, r.y() * zoom, r.width() * zoom, r.height() * zoom); }
} // namespace

// The document and the search model are kept as plain pointers and not deleted here, while the
// renderer is a child of the view. The first zoom is 1.0 held to the limits, so 1.8 with the
// default settings; minZoom must not exceed maxZoom, as std::clamp requires.
PdfPageView::PdfPageView(QPdfDocument* document, QPdfSearchModel* search, QWidget* parent, Settings settings)
    : QAbstractScrollArea(parent), document_(document), search_(search), renderer_(new QPdfPageRenderer(this)),
      settings_(settings), zoom_(std::clamp(1.0, settings.minZoom, settings.maxZoom))
{
    setObjectName(QStringLiteral("pdfPageView"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(kWheelStep);
    renderer_->setRenderMode(QPdfPageRenderer::RenderMode::MultiThreaded);
    renderer_->setDocument(document_);
    connect(renderer_, &QPdfPageRenderer::pageRendered, this,
            [this](int page, QSize size, const QImage& image, QPdfDocumentRenderOptions, quint64 id) {
                onRendered(page, size, image, id);
            });
    const auto refreshMatches = [this] { viewport()->update(); };
    // A reset replaces the results, so the old index no longer names the same match. Rows that are
    // merely added leave it alone.
    connect(search_, &QAbstractItemModel::modelReset, this, [this] {
        currentMatch_ = -1;
        viewport()->update();
    });
    connect(search_, &QAbstractItemModel::rowsInserted, this, refreshMatches);
    const auto onStatus = [this](QPdfDocument::Status status) {
        const bool ready = status == QPdfDocument::Status::Ready;
        // Moves between two states that are both not Ready change nothing. Otherwise the data kept
        // by page number is dropped, since those numbers may now mean another document's pages.
        if (ready == ready_)
            return;
        ready_ = ready;
        cache_.clear();
        pending_.clear();
        textRuns_.clear();
        pointSizes_.clear();
        if (ready) {
            for (int i = 0; i < document_->pageCount(); ++i)
                pointSizes_.append(document_->pagePointSize(i));
        }
        layoutPages();
        requestVisible();
        emit readyChanged(ready_);
    };
    connect(document_, &QPdfDocument::statusChanged, this, onStatus);
    // Run once by hand, because a document that is already loaded sends no further status change.
    // Nobody can be connected to readyChanged yet, so a host has to read isReady() after
    // construction.
    onStatus(document_->status());
}

PdfPageView::~PdfPageView() = default;

void PdfPageView::setZoom(double zoom)
{
    zoom = std::clamp(zoom, settings_.minZoom, settings_.maxZoom);
    // Also ends the call when the zoom is already at its limit, so no layout or signal follows.
    if (std::abs(zoom - zoom_) < 1e-9)
        return;
    // The point in the middle of the view stays in the middle.
    const double middle = contentHeight_ > 0 ? (verticalScrollBar()->value() + viewport()->height() / 2.0) / contentHeight_ : 0.0;
    zoom_ = zoom;
    // Requests for the old size no longer count, so the pages are asked for again; late answers
    // fail the size check in onRendered().
    pending_.clear();
    layoutPages();
    // Must follow the layout, which sets the new height and scroll range. In a view 400 high,
    // scroll 300 of height 1000 puts the middle at 0.5; at height 1100 the scroll becomes 550 -
    // 200 = 350.
    verticalScrollBar()->setValue(int(std::lround(middle * contentHeight_ - viewport()->height() / 2.0)));
    // Needed even after setValue(), which causes no scroll event when the value stays the same.
    requestVisible();
    emit zoomChanged(zoom_);
}

void PdfPageView::zoomIn() { setZoom(zoom_ + settings_.zoomStep); }
void PdfPageView::zoomOut() { setZoom(zoom_ - settings_.zoomStep); }

// Stacks the pages with one margin before, between and after them. With margin 4 and zoom 2.0, a
// page of 842 points is 1684 pixels high, so the tops are 4 and 1692. The rounding must match
// pageRect(), or pages would drift from their tops.
void PdfPageView::layoutPages()
{
    tops_.clear();
    tops_.reserve(pointSizes_.size());
    int y = settings_.pageMargin;
    int widest = 0;
    for (const QSizeF& size : pointSizes_) {
        tops_.append(y);
        y += int(std::lround(size.height() * zoom_)) + settings_.pageMargin;
        widest = std::max(widest, int(std::lround(size.width() * zoom_)));
    }
    contentHeight_ = pointSizes_.isEmpty() ? 0 : y;
    contentWidth_ = widest + 2 * settings_.pageMargin;
    updateScrollBars();
    viewport()->update();
}

void PdfPageView::updateScrollBars()
{
    verticalScrollBar()->setPageStep(viewport()->height());
    // Content smaller than the view gives the range 0 to 0 instead of a negative maximum.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight_ - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth_ - viewport()->width()));
}

QRect PdfPageView::pageRect(int page) const
{
    if (page < 0 || page >= pointSizes_.size())
        return {};
    const QSizeF points = pointSizes_[page];
    const int w = int(std::lround(points.width() * zoom_));
    const int h = int(std::lround(points.height() * zoom_));
    // Pages are centred in the wider of view and content, so narrow pages line up with the widest
    // one. An unknown page gives an empty rectangle, which callers rely on.
    const int area = std::max(viewport()->width(), contentWidth_);
    return QRect((area - w) / 2, tops_[page], w, h);
}

QList<int> PdfPageView::visiblePages() const
{
    QList<int> pages;
    if (tops_.isEmpty())
        return pages;
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    // The last page starting at or above the view's top, then on until a page starts below it.
    auto it = std::upper_bound(tops_.begin(), tops_.end(), top);
    // With tops 4, 1692 and 3380 and the view's top at 2000, the search stops at index 2 and the
    // page is 1. The lower bound of 0 covers a view that starts in the margin above the first
    // page.
    int page = std::max(0, int(it - tops_.begin()) - 1);
    for (; page < tops_.size() && tops_[page] < bottom; ++page) {
        // The first candidate can end above the view when the view's top lies in the gap below it.
        // bottom() is the last pixel row inside the page, hence the inclusive comparison.
        if (pageRect(page).bottom() >= top)
            pages.append(page);
    }
    return pages;
}

QSize PdfPageView::renderSize(int page) const
{
    // Renders are sized in device pixels: 1000 x 1400 at ratio 1.5 asks for 1500 x 2100. A change
    // of zoom or screen ratio thus makes a cached image count as not rendered.
    const qreal ratio = devicePixelRatioF();
    const QRect r = pageRect(page);
    return QSize(int(std::lround(r.width() * ratio)), int(std::lround(r.height() * ratio)));
}

bool PdfPageView::isRendered(int page) const
{
    const auto it = cache_.constFind(page);
    return it != cache_.constEnd() && it->size == renderSize(page);
}

void PdfPageView::requestVisible()
{
    if (!ready_)
        return;
    for (const int page : visiblePages()) {
        const QSize size = renderSize(page);
        // A page with no request yields an invalid QSize from value(), which equals no real size,
        // so only a request for this very size is skipped.
        if (isRendered(page) || pending_.value(page) == size || size.isEmpty())
            continue;
        pending_.insert(page, size);
        renderer_->requestPage(page, size);
    }
}

void PdfPageView::onRendered(int page, QSize size, const QImage& image, quint64)
{
    // An answer for an older size leaves the newer request recorded.
    if (pending_.value(page) == size)
        pending_.remove(page);
    if (size != renderSize(page))
        return; // asked for at a zoom since left
    Rendered& entry = cache_[page];
    entry.image = image;
    entry.image.setDevicePixelRatio(devicePixelRatioF());
    entry.size = size;
    // Stamped only here, so a page's age in evict() counts from the arrival of its render, not
    // from its last painting.
    entry.used = ++useClock_;
    // May erase from the hash that entry refers into, so entry must not be used after this.
    evict();
    viewport()->update();
    const QList<int> visible = visiblePages();
    if (std::all_of(visible.begin(), visible.end(), [this](int p) { return isRendered(p); }))
        emit visiblePagesRendered();
}

void PdfPageView::evict()
{
    if (cache_.size() <= settings_.cachedPages)
        return;
    const QList<int> visible = visiblePages();
    // Each round removes the page with the lowest stamp that is out of view. Visible pages are
    // kept even when they alone exceed the limit, which ends the loop early.
    while (cache_.size() > settings_.cachedPages) {
        auto oldest = cache_.end();
        for (auto it = cache_.begin(); it != cache_.end(); ++it) {
            if (!visible.contains(it.key()) && (oldest == cache_.end() || it->used < oldest->used))
                oldest = it;
        }
        if (oldest == cache_.end())
            return;
        cache_.erase(oldest);
    }
}

void PdfPageView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), kBackground);
    if (!ready_)
        return;
    const QPoint offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QPdfLink current = currentMatch_ >= 0 ? search_->resultAtIndex(currentMatch_) : QPdfLink();
    for (const int page : visiblePages()) {
        const QRect target = pageRect(page).translated(offset);
        p.fillRect(target, kPaper);
        if (const auto it = cache_.constFind(page); it != cache_.constEnd())
            p.drawImage(target, it->image); // an older zoom stands in until the new render arrives
        if (!search_->searchString().isEmpty()) {
            const QList<QPdfLink> matches = search_->resultsOnPage(page);
            for (const QPdfLink& match : matches) {
                // The matches of a page come without their index in the whole result list, so the
                // current one is recognised by its page and rectangles.
                const bool isCurrent = current.isValid() && current.page() == page && current.rectangles() == match.rectangles();
                for (const QRectF& r : match.rectangles())
                    p.fillRect(scaled(r, zoom_).translated(target.topLeft()), isCurrent ? kCurrentMatch : kMatch);
            }
        }
        if (selection_ && selectionPage_ == page) {
            // The selection's polygons are in page points, so the painter itself is moved and
            // scaled; restore() keeps that from reaching the next page.
            p.save();
            p.translate(target.topLeft());
            p.scale(zoom_, zoom_);
            p.setPen(Qt::NoPen);
            p.setBrush(kSelection);
            for (const QPolygonF& polygon : selection_->bounds())
                p.drawPolygon(polygon);
            p.restore();
        }
    }
}

void PdfPageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    // A larger view can uncover pages without any scrolling.
    requestVisible();
}

// Replaces the base behaviour of shifting the viewport's contents: pages are painted at the
// current scroll values, so a repaint is enough.
void PdfPageView::scrollContentsBy(int, int)
{
    viewport()->update();
    requestVisible();
}

std::optional<std::pair<int, QPointF>> PdfPageView::pagePointAt(QPoint viewportPoint) const
{
    // Inverse of viewportPointOf(). At zoom 2.0, scroll 500 and page top 4, a viewport y of 100 is
    // content y 600, and (600 - 4) / 2 gives 298 points.
    const QPoint content = viewportPoint + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (const int page : visiblePages()) {
        const QRect r = pageRect(page);
        if (r.contains(content))
            return std::pair<int, QPointF>{page, QPointF(content - r.topLeft()) / zoom_};
    }
    return std::nullopt;
}

QPoint PdfPageView::viewportPointOf(int page, QPointF pagePoint) const
{
    // The page need not be in view, so the result can lie outside the viewport.
    const QPoint content = pageRect(page).topLeft() + (pagePoint * zoom_).toPoint();
    return content - QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void PdfPageView::setCurrentMatch(int index)
{
    const int count = search_->rowCount({});
    // An index outside the present results becomes -1, which clears the highlight and does not
    // scroll.
    currentMatch_ = index >= 0 && index < count ? index : -1;
    if (currentMatch_ >= 0) {
        const QPdfLink match = search_->resultAtIndex(currentMatch_);
        const QList<QRectF> rects = match.rectangles();
        const QRectF first = rects.isEmpty() ? QRectF(match.location(), QSizeF()) : rects.first();
        const int y = pageRect(match.page()).top() + int(first.top() * zoom_);
        const int top = verticalScrollBar()->value();
        // Scrolls only when the match's first rectangle is not wholly in view, and then puts it a
        // third of the way down: y 2000 in a view 600 high scrolls to 1800.
        if (y < top || y + int(first.height() * zoom_) > top + viewport()->height())
            verticalScrollBar()->setValue(y - viewport()->height() / 3);
    }
    viewport()->update();
}

QPointF PdfPageView::snapToText(int page, QPointF point)
{
    auto runs = textRuns_.find(page);
    // Boxes are collected once per page, as a drag asks for them on each mouse move. Being in
    // points they outlast a zoom and are dropped when the document's readiness changes.
    if (runs == textRuns_.end()) {
        QList<QRectF> boxes;
        for (const QPolygonF& polygon : document_->getAllText(page).bounds())
            boxes.append(polygon.boundingRect());
        runs = textRuns_.insert(page, boxes);
    }
    // The nearest line first (by height), then the nearest place along it.
    std::pair<double, double> best{-1, -1};
    QPointF snapped = point;
    for (const QRectF& run : *runs) {
        if (run.contains(point))
            return point;
        // Half a point inside the run's ends; the inner max keeps the bounds in order for a run
        // narrower than one point.
        const double x = std::clamp(point.x(), run.left() + 0.5, std::max(run.left() + 0.5, run.right() - 0.5));
        const std::pair<double, double> distance{std::abs(std::clamp(point.y(), run.top(), run.bottom()) - point.y()),
                                                 std::abs(x - point.x())};
        // Pairs compare height first, so a run at distance (0, 30) beats one at (2, 0). The -1
        // marks that no run was measured yet; a page without text returns the point unchanged.
        if (best.first < 0 || distance < best) {
            best = distance;
            snapped = QPointF(x, run.center().y());
        }
    }
    return snapped;
}

void PdfPageView::updateSelection(QPointF end)
{
    const QPointF from = snapToText(selectionPage_, selectionStart_);
    const QPointF to = snapToText(selectionPage_, end);
    QPdfSelection found = document_->getSelection(selectionPage_, from, to);
    // Only a selection with text is kept, so holding a value means there is something to copy.
    if (found.isValid() && !found.text().isEmpty())
        selection_ = std::move(found);
    else
        selection_.reset();
    viewport()->update();
    emit selectionChanged();
}

void PdfPageView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const auto hit = pagePointAt(event->position().toPoint());
    // A left press drops the old selection even in the margins, but a drag starts only on a page.
    selection_.reset();
    dragging_ = hit.has_value();
    if (hit) {
        selectionPage_ = hit->first;
        selectionStart_ = hit->second;
    }
    viewport()->update();
    emit selectionChanged();
}

void PdfPageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return QAbstractScrollArea::mouseMoveEvent(event);
    // The end may leave the page: it is held to the page the drag began on.
    const QRect r = pageRect(selectionPage_);
    if (r.isEmpty()) { // the document went away under the drag
        dragging_ = false;
        return;
    }
    const QPoint content = event->position().toPoint() + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // right() and bottom() are the last pixels inside the page, so the end stays on it. For a page
    // spanning x 100 to 699, content x 900 is held to 699, giving 599 / 2.0 = 299.5 points.
    const QPointF local = QPointF(std::clamp(content.x(), r.left(), r.right()) - r.left(),
                                  std::clamp(content.y(), r.top(), r.bottom()) - r.top()) / zoom_;
    updateSelection(local);
}

void PdfPageView::mouseReleaseEvent(QMouseEvent* event)
{
    // Ends the drag but keeps the selection for copying.
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void PdfPageView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PdfPageView::copySelection() const
{
    // Without selected text the clipboard keeps what it had.
    if (selection_ && !selection_->text().isEmpty())
        QGuiApplication::clipboard()->setText(selection_->text());
}

} // namespace vantorel::pdfviewer
