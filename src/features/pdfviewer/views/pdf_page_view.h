#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPdfSelection>
#include <QPointF>
#include <QRectF>
#include <optional>

class QPdfDocument;
class QPdfPageRenderer;
class QPdfSearchModel;

namespace vantorel::pdfviewer {

struct PdfPageSettings {
    int pageMargin = 4;
    double minZoom = 1.8;
    double maxZoom = 2.0;
    double zoomStep = 0.1;
    int cachedPages = 12;
};

// The pages of one document in a scrolling column on grey, each rendered only
// while it is visible, at the zoom and the screen's pixel ratio, by the
// renderer's worker thread, and kept in a small cache. Draws every search
// match on its page (the current one stronger) and the text selected by a
// drag, which Ctrl+C copies. Zoom 1.0 is 72 dpi: one point to one pixel.
class PdfPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Settings = PdfPageSettings;
    PdfPageView(QPdfDocument* document, QPdfSearchModel* search, QWidget* parent = nullptr, PdfPageSettings settings = {});
    ~PdfPageView() override;

    // Ready once the document is loaded and laid out.
    bool isReady() const { return ready_; }
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();

    // The match made current (its page scrolled into view); -1 for none.
    int currentMatch() const { return currentMatch_; }
    void setCurrentMatch(int index);

    // The text selected by the last drag, none without one.
    const std::optional<QPdfSelection>& selection() const { return selection_; }
    int selectionPage() const { return selectionPage_; }
    void copySelection() const;

    // Where a page lies in the column (content coordinates), and the pages in view.
    QRect pageRect(int page) const;
    QList<int> visiblePages() const;
    // The pages drawn at the current zoom from a finished render.
    bool isRendered(int page) const;
    // A point of the viewport in page points; none outside every page.
    std::optional<std::pair<int, QPointF>> pagePointAt(QPoint viewportPoint) const;
    QPoint viewportPointOf(int page, QPointF pagePoint) const;

signals:
    void readyChanged(bool ready);
    void zoomChanged(double zoom);
    // Every visible page is drawn at the current zoom.
    void visiblePagesRendered();
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Rendered {
        QImage image;
        QSize size;
        quint64 used = 0;
    };
    void layoutPages();
    void updateScrollBars();
    void requestVisible();
    void onRendered(int page, QSize size, const QImage& image, quint64 requestId);
    QSize renderSize(int page) const;
    void evict();
    void updateSelection(QPointF end);
    // The point moved onto the nearest run of text of the page (a free end of a drag).
    QPointF snapToText(int page, QPointF point);

    QPdfDocument* document_;
    QPdfSearchModel* search_;
    QPdfPageRenderer* renderer_;
    Settings settings_;
    bool ready_ = false;
    double zoom_ = 1.8;
    QList<QSizeF> pointSizes_;
    QList<int> tops_; // content y of every page at the current zoom
    int contentWidth_ = 0;
    int contentHeight_ = 0;
    QHash<int, Rendered> cache_;
    QHash<int, QSize> pending_; // the size asked for, by page
    quint64 useClock_ = 0;
    int currentMatch_ = -1;
    int selectionPage_ = -1;
    QPointF selectionStart_;
    std::optional<QPdfSelection> selection_;
    QHash<int, QList<QRectF>> textRuns_; // by page, in points
    bool dragging_ = false;
};

} // namespace vantorel::pdfviewer
