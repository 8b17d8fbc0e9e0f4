#pragma once

#include "features/notes/services/relation_graph.h"
#include "features/notes/views/graph/edge_raster.h"
#include "features/notes/views/graph/graph_layout.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QStaticText>
#include <QTimer>
#include <QWidget>
#include <array>
#include <vector>

class QLabel;

namespace vantorel::notes {

// The force-directed graph: vertices and edges painted in one pass, a camera
// (zoom about the pointer, panning by drag, keys + − and arrows), a hover card
// after a delay, and the layout chain advanced by a frame timer that runs only
// while the view is shown and something moves.
class ForceGraphView : public QWidget {
    Q_OBJECT
public:
    explicit ForceGraphView(GraphLayout& layout, QWidget* parent = nullptr);

    // Vertices are identified by their key (the first record of a key is kept);
    // an edge joins the vertices of its keys. Colours of tags come from `tagColors`.
    void setGraph(const GraphDescription& graph, const QMap<QString, QColor>& tagColors);

    double zoom() const { return zoom_; }
    // Zooms to `zoom` (clamped to the zoom range) keeping `about` (view coordinates) in place.
    void setZoom(double zoom, QPointF about);
    bool labelsShown() const;

    const QList<GraphVertex>& vertices() const { return vertices_; }
    int vertexIndex(const QString& key) const { return int(keyIndex_.value(key, -1)); }
    QPointF viewPosition(int vertex) const;
    double vertexRadius(int vertex) const;
    QColor vertexColor(int vertex) const { return palette_[colorOf_[vertex]]; }
    int vertexAt(QPointF viewPoint) const;
    int hoveredVertex() const { return hovered_; }
    // The edge under the pointer when no vertex is (-1 for none).
    int hoveredEdge() const { return hoveredEdge_; }
    int edgeAt(QPointF viewPoint) const;

    QTimer* hoverTimer() { return &hoverTimer_; }
    QTimer* frameTimer() { return &frameTimer_; }
    QWidget* hoverCard() const { return card_; }

    // Paints one frame into `painter` over a `size` area (the view paints itself with it).
    void paintGraph(QPainter& painter, QSize size);

signals:
    void vertexTapped(const notes::GraphVertex& vertex);
    void escapePressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointF toView(float x, float y) const;
    QPointF toWorld(QPointF view) const;
    void setHovered(int vertex);
    void showCard();
    void advance();
    void wake();
    void rebuildGrid() const;
    const QImage& labelImage(int vertex, int size);
    const QImage& sprite(int color, int radius, bool faded);

    GraphLayout& layout_;
    QList<GraphVertex> vertices_;
    QHash<QString, int> keyIndex_;
    std::vector<std::pair<int, int>> edges_;
    std::vector<QColor> palette_;
    std::vector<int> colorOf_; // per vertex: index into palette_
    // Edges grouped by the colour pair of their ends, so each pair is drawn with one pen per shade.
    std::vector<std::pair<std::pair<int, int>, std::vector<int>>> edgeBatches_;
    std::vector<std::vector<int>> incident_;
    QImage edgeLayer_; // the page with a large graph's edges, reused from frame to frame
    EdgeRaster edgeRaster_;
    std::vector<QPointF> viewAt_; // per vertex: its place on the view in the frame being painted
    std::array<std::vector<QImage>, 3> labels_; // painted labels per text size (as labelFonts_), per vertex
    std::array<QFont, 3> labelFonts_;
    QHash<std::uint64_t, QImage> sprites_;

    double zoom_ = 1;
    QPointF pan_;
    int hovered_ = -1;
    int hoveredEdge_ = -1;
    int pressed_ = -1;
    QPointF pressPoint_, lastPoint_;
    bool dragging_ = false;
    int quietFrames_ = 0;
    int framesSinceWake_ = 0;

    // Uniform grid over world positions for finding the vertex under the pointer.
    mutable QHash<std::uint64_t, std::vector<int>> grid_;
    mutable std::uint64_t gridFrame_ = ~std::uint64_t(0);

    QTimer hoverTimer_;
    QTimer frameTimer_;
    QWidget* card_;
    QLabel* cardIcon_;
    QLabel* cardTitle_;
    QLabel* cardSubtitle_;
};

} // namespace vantorel::notes
