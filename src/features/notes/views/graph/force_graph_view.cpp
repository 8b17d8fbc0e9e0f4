/*
 * Shows a graph whose vertex positions come from a GraphLayout, and handles hovering, panning,
 * zooming and tapping. setGraph() turns keys into indexes; from then on the vertex list, its
 * colours, its incident edges and the layout's arrays are all addressed by the same vertex number.
 * A frame timer steps the layout and repaints until the motion dies down, and wake() starts it
 * again. Positions live in world units, while the mouse, the pan and the hit distances are in view
 * pixels; toView() and toWorld() convert between them.
 */
#include "features/notes/views/graph/force_graph_view.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/utils/tag_utils.h"
#include "features/notes/views/graph/graph_style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vantorel::notes {

namespace {

// vertexAt() looks one cell to each side of the pointer, so a cell must be at least as wide as the
// largest reach of a dot: 18 world units plus 2 view pixels. At 48 this holds while 2 / zoom stays
// within 30.
constexpr float gridCell = 48;     // world units
constexpr int edgeShades = 3;      // an edge's gradient, drawn as this many segments
constexpr double edgeAlpha = 0.6;
// Up to this many edges the painter draws them smoothed; beyond it they go through EdgeRaster.
constexpr int smoothEdgeLimit = 1500;
constexpr double panStep = 40;     // view pixels per arrow key
constexpr double keyZoomFactor = 1.2;
constexpr double edgeHoverSlop = 3; // view pixels from an edge that count as on it
constexpr double tapSlop = 4;      // view pixels a press may move and still be a tap

// Packs two signed numbers into one key, without collisions. The inner cast to 32 bits matters: a
// negative cy widened directly would fill the upper half with ones. (-1, 2) gives
// 0xFFFFFFFF00000002. setGraph() uses it for colour pairs as well.
std::uint64_t cellKey(int cx, int cy) { return (std::uint64_t(std::uint32_t(cx)) << 32) | std::uint32_t(cy); }

// Goes from a at t = 0 to b at t = 1, per channel, and the result is opaque. Mixing the page with
// a colour by an opacity gives what painting it translucently over the bare page would: 0.1 and
// 0.6 at t = 0.6 give 0.4.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), 1.0f);
}

// The label's look at a zoom: its size (twice the index of labelFonts_) and
// whether it is the brighter one (the low bit).
int labelClassOf(double zoom) { return (zoom > 1.5 ? 4 : zoom > 1.1 ? 2 : 0) + (zoom > 1 ? 1 : 0); }

struct CardLook {
    common::icons::Glyph glyph;
    QColor color;
};

// Picks the hover card's icon by the vertex's type. A tag takes the colour derived from its title,
// and an unknown type gets the grey question mark.
CardLook cardLook(const GraphVertex& vertex)
{
    namespace m = common::icons::material;
    namespace c = common::themecolors;
    if (vertex.type == QLatin1String("note"))
        return {m::note, c::blue};
    if (vertex.type == QLatin1String("canvas"))
        return {m::accountTree, c::purple};
    if (vertex.type == QLatin1String("pdf"))
        return {m::pictureAsPdf, c::red};
    if (vertex.type == QLatin1String("tag"))
        return {m::tag, tag_utils::colorForTag(vertex.title)};
    return {m::helpOutline, c::grey};
}

} // namespace

// The layout is kept by reference and has to outlive the view, which both steps it and writes its
// held flags.
ForceGraphView::ForceGraphView(GraphLayout& layout, QWidget* parent) : QWidget(parent), layout_(layout)
{
    setObjectName(QStringLiteral("graphView"));
    // Without tracking, moves arrive only while a button is down, and hovering would not work.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear the background of such a widget, so paintGraph() has to cover the whole
    // area in every frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Index 0, 1 and 2 are 11, 12 and 14 pixels, the order that labelClassOf() halved refers to.
    for (int i = 0; i < 3; ++i) {
        labelFonts_[i] = font();
        labelFonts_[i].setPixelSize(i == 2 ? 14 : i == 1 ? 12 : 11);
        labelFonts_[i].setWeight(QFont::DemiBold);
    }

    hoverTimer_.setObjectName(QStringLiteral("graphHoverTimer"));
    hoverTimer_.setSingleShot(true);
    hoverTimer_.setInterval(graphstyle::hoverDelayMs);
    connect(&hoverTimer_, &QTimer::timeout, this, &ForceGraphView::showCard);
    frameTimer_.setInterval(graphstyle::frameMs);
    // A coarse timer may drift by some percent, which shows as uneven motion.
    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, &ForceGraphView::advance);

    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("graphHoverCard"));
    // The card lies over the view. If it took the mouse, appearing under the pointer would send
    // the view a leave event, which hides the card again.
    card_->setAttribute(Qt::WA_TransparentForMouseEvents);
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setFixedWidth(graphstyle::cardWidth);
    card_->setStyleSheet(QStringLiteral("#graphHoverCard { background: %1; border-radius: 6px; }"
                                        "QLabel { background: transparent; }")
                             .arg(graphstyle::card.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(card_);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    cardIcon_ = new QLabel(card_);
    row->addWidget(cardIcon_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    cardTitle_ = new QLabel(card_);
    cardTitle_->setObjectName(QStringLiteral("graphHoverTitle"));
    cardTitle_->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
    cardSubtitle_ = new QLabel(card_);
    cardSubtitle_->setObjectName(QStringLiteral("graphHoverSubtitle"));
    cardSubtitle_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px;").arg(common::palette::graphMutedText.name(QColor::HexArgb)));
    texts->addWidget(cardTitle_);
    texts->addWidget(cardSubtitle_);
    row->addLayout(texts, 1);
    card_->hide();
}

// Replaces the graph and everything derived from it. A key that occurs twice keeps its first
// vertex, and an edge with an unknown end is dropped, so the indexes in edges_ are valid for
// vertices_.
void ForceGraphView::setGraph(const GraphDescription& graph, const QMap<QString, QColor>& tagColors)
{
    vertices_.clear();
    keyIndex_.clear();
    for (const GraphVertex& vertex : graph.vertexes) {
        if (keyIndex_.contains(vertex.key))
            continue;
        keyIndex_.insert(vertex.key, int(vertices_.size()));
        vertices_.append(vertex);
    }
    edges_.clear();
    for (const GraphEdge& edge : graph.edges) {
        const int a = keyIndex_.value(edge.srcKey, -1), b = keyIndex_.value(edge.dstKey, -1);
        if (a >= 0 && b >= 0)
            edges_.push_back({a, b});
    }

    // Colours: a vertex's first tag with a colour, else the default.
    palette_ = {graphstyle::defaultVertex};
    // Keyed by the colour and not by the tag: tags of equal colour share a palette entry, and with
    // it their sprites and edge batches. Entry 0 is the default colour.
    QHash<QRgb, int> paletteIndex{{graphstyle::defaultVertex.rgba(), 0}};
    colorOf_.assign(vertices_.size(), 0);
    QStringList keys;
    std::vector<QStringList> tags;
    keys.reserve(vertices_.size());
    for (int v = 0; v < vertices_.size(); ++v) {
        const GraphVertex& vertex = vertices_[v];
        keys.append(vertex.key);
        tags.push_back(vertex.tags);
        // A tag without a valid colour of its own takes the fallback at its place in tagOrder. If
        // it is not listed or lies beyond the fallbacks, the next tag is tried, so with tags x and
        // y where just y has a colour, the vertex gets y's. If none fits, entry 0 stays.
        for (const QString& tag : vertex.tags) {
            QColor color = tagColors.value(tag);
            if (!color.isValid()) {
                const qsizetype index = graph.tagOrder.indexOf(tag);
                if (index < 0 || index >= qsizetype(graphstyle::fallbackTagColors.size()))
                    continue;
                color = QColor::fromRgba(graphstyle::fallbackTagColors[std::size_t(index)]);
            }
            auto it = paletteIndex.find(color.rgba());
            if (it == paletteIndex.end()) {
                it = paletteIndex.insert(color.rgba(), int(palette_.size()));
                palette_.push_back(color);
            }
            colorOf_[v] = *it;
            break;
        }
    }
    // Groups the edges by the colours of their ends, so that a frame needs one pen per group and
    // shade instead of one per edge. The pair is ordered, as the gradient runs from the first end
    // to the second: (0, 1) and (1, 0) are two groups.
    QHash<std::uint64_t, int> batchIndex;
    edgeBatches_.clear();
    incident_.assign(vertices_.size(), {});
    for (int e = 0; e < int(edges_.size()); ++e) {
        const auto [a, b] = edges_[e];
        incident_[a].push_back(e);
        incident_[b].push_back(e);
        const std::uint64_t key = cellKey(colorOf_[a], colorOf_[b]);
        auto it = batchIndex.find(key);
        if (it == batchIndex.end()) {
            it = batchIndex.insert(key, int(edgeBatches_.size()));
            edgeBatches_.push_back({{colorOf_[a], colorOf_[b]}, {}});
        }
        edgeBatches_[*it].second.push_back(e);
    }
    // Labels are stored by vertex number and sprites by palette index; both numberings have just
    // changed.
    for (auto& ofSize : labels_)
        ofSize.clear();
    sprites_.clear();

    layout_.setArea(size());
    layout_.setGraph(keys, edges_, tags);
    // The old numbers mean nothing in the new graph. They are dropped directly, because
    // setHovered(-1) would clear the held flag of whichever new vertex has the old number.
    hovered_ = -1;
    hoveredEdge_ = -1;
    pressed_ = -1;
    hoverTimer_.stop();
    card_->hide();
    // A value that no frame count reaches, so the next hit test builds the grid again even if the
    // layout's frame number happens to match.
    gridFrame_ = ~std::uint64_t(0);
    wake();
    update();
}

void ForceGraphView::setZoom(double zoom, QPointF about)
{
    // Has to be read with the old zoom, so toWorld() runs before zoom_ changes. In a view 200 wide
    // without pan, x = 150 at zoom 1 is world 150. At zoom 2 that point would move to 200, so the
    // pan becomes -50 and it shows at 150 again.
    const double next = std::clamp(zoom, graphstyle::minZoom, graphstyle::maxZoom);
    // Keep the world point under `about` where it is.
    const QPointF world = toWorld(about);
    zoom_ = next;
    const QPointF moved = toView(float(world.x()), float(world.y()));
    pan_ += about - moved;
    // The card's place was worked out for the old zoom.
    card_->hide();
    update();
}

bool ForceGraphView::labelsShown() const { return zoom_ >= graphstyle::labelZoom; }

// Scales about the middle of the view, then shifts by the pan, which is in view pixels and so does
// not grow with the zoom. paintGraph() repeats this formula for speed; the two have to stay the
// same, or hits would miss what is drawn.
QPointF ForceGraphView::toView(float x, float y) const
{
    const QPointF centre(width() / 2.0, height() / 2.0);
    return (QPointF(x, y) - centre) * zoom_ + centre + pan_;
}

// The inverse of toView(), undoing the pan first and the scale second; zoom_ must not be 0.
QPointF ForceGraphView::toWorld(QPointF view) const
{
    const QPointF centre(width() / 2.0, height() / 2.0);
    return (view - pan_ - centre) / zoom_ + centre;
}

QPointF ForceGraphView::viewPosition(int vertex) const
{
    const LayoutState& s = layout_.state();
    return toView(s.x[vertex], s.y[vertex]);
}

// The radius in view pixels. It grows with the number of edges up to 24: at zoom 1 a lone vertex
// has 6, one of degree 10 has 11, and from 24 on it stays at 18. A vertex the layout has no degree
// for counts as 0.
double ForceGraphView::vertexRadius(int vertex) const
{
    const LayoutState& s = layout_.state();
    const int degree = vertex < int(s.degree.size()) ? s.degree[vertex] : 0;
    return (6.0 + std::min(degree, 24) * 0.5) * zoom_;
}

// Sorts the vertices into cells for vertexAt(). It runs on demand and at most once per layout
// frame, so whatever moves vertices must also change s.frame or hit tests use old places. It
// changes cached members although it is const.
void ForceGraphView::rebuildGrid() const
{
    const LayoutState& s = layout_.state();
    if (gridFrame_ == s.frame)
        return;
    grid_.clear();
    // floor and not a plain cast: -10 / 48 belongs to cell -1, while truncation would put it in
    // cell 0 with the positive side. The two bounds cover a layout that does not match the vertex
    // list.
    for (int v = 0; v < int(vertices_.size()) && v < s.count; ++v)
        grid_[cellKey(int(std::floor(s.x[v] / gridCell)), int(std::floor(s.y[v] / gridCell)))].push_back(v);
    gridFrame_ = s.frame;
}

// Returns the vertex nearest to the point among those whose dot, widened by 2 view pixels,
// contains it, or -1. Dots can reach over a cell's border, hence the nine cells.
int ForceGraphView::vertexAt(QPointF viewPoint) const
{
    rebuildGrid();
    const LayoutState& s = layout_.state();
    const QPointF world = toWorld(viewPoint);
    const int cx = int(std::floor(world.x() / gridCell)), cy = int(std::floor(world.y() / gridCell));
    int best = -1;
    double bestDistance = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const auto it = grid_.constFind(cellKey(cx + dx, cy + dy));
            if (it == grid_.cend())
                continue;
            for (int v : *it) {
                // Scaled to view pixels, the unit of vertexRadius().
                const double d = std::hypot(s.x[v] - world.x(), s.y[v] - world.y()) * zoom_;
                if (d <= vertexRadius(v) + 2 && (best < 0 || d < bestDistance)) {
                    best = v;
                    bestDistance = d;
                }
            }
        }
    return best;
}

// Returns the dot for a colour, radius and fading, painting it at the first request. The reference
// points into sprites_, so it should be used before the next call, which may insert and move
// entries.
const QImage& ForceGraphView::sprite(int color, int radius, bool faded)
{
    radius = std::max(radius, 1);
    // Bit 0 is the fading, the radius starts at bit 1 and the colour at bit 33, so the parts
    // cannot overlap. Radius 9 faded gives 19 in the lower part.
    const std::uint64_t key = (std::uint64_t(color) << 33) | (std::uint64_t(radius) << 1) | (faded ? 1 : 0);
    auto it = sprites_.find(key);
    if (it == sprites_.end()) {
        // One spare pixel on each side leaves room for the smoothed rim.
        QImage dot(2 * radius + 2, 2 * radius + 2, QImage::Format_ARGB32_Premultiplied);
        dot.fill(Qt::transparent);
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setOpacity(faded ? graphstyle::fadedOpacity : 1.0);
        painter.setBrush(palette_[color]);
        painter.drawEllipse(QPointF(radius + 1, radius + 1), radius, radius);
        // The painter has to let go of the image before it is moved into the cache.
        painter.end();
        it = sprites_.insert(key, std::move(dot));
    }
    return *it;
}

// The size is an index into labelFonts_. A vertex with an empty id yields a null image, which the
// caller has to skip.
const QImage& ForceGraphView::labelImage(int vertex, int size)
{
    // Painted once per text size in full white and kept until the graph
    // changes; the brighter or dimmer look of a zoom is the opacity it is drawn with.
    std::vector<QImage>& ofSize = labels_[std::size_t(size)];
    // setGraph() empties these lists, and each is sized again when its text size is first needed,
    // so sizes not used cost nothing.
    if (ofSize.size() != std::size_t(vertices_.size()))
        ofSize.assign(std::size_t(vertices_.size()), QImage());
    QImage& image = ofSize[std::size_t(vertex)];
    if (image.isNull() && !vertices_[vertex].id.isEmpty()) {
        const QFont& font = labelFonts_[std::size_t(size)];
        QStaticText text(vertices_[vertex].id);
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), font);
        const qreal ratio = devicePixelRatioF();
        // Device pixels, so the text stays sharp on a scaled screen, with 2 more against cut
        // edges. A text of 40.3 by 14 at ratio 1.5 gives 60 by 21, and so an image of 62 by 23.
        const QSize pixels = (text.size() * ratio).toSize() + QSize(2, 2);
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(QColor(Qt::white));
        painter.drawStaticText(QPointF(0, 0), text);
    }
    return image;
}

// Paints back to front: page, edges, dots, labels. The painter's opacity is back at 1 when it
// returns.
void ForceGraphView::paintGraph(QPainter& p, QSize area)
{
    const LayoutState& s = layout_.state();
    // A large graph's edges are written into a layer of the page (in device
    // pixels) and the layer is drawn once; a small one's are drawn smoothed.
    const bool smooth = int(edges_.size()) <= smoothEdgeLimit || s.count != int(vertices_.size());
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (smooth) {
        p.fillRect(QRect(QPoint(), area), graphstyle::page);
    } else {
        const QSize pixels = (QSizeF(area) * ratio).toSize();
        // The layer is kept between frames and made anew when its size changes. An image's size()
        // counts device pixels whatever its ratio, so the comparison holds although the ratio is
        // set further down. EdgeRaster needs a 32-bit format, which RGB32 is.
        if (edgeLayer_.size() != pixels)
            edgeLayer_ = QImage(pixels, QImage::Format_RGB32);
        edgeLayer_.fill(graphstyle::page);
        edgeRaster_.begin(&edgeLayer_);
    }
    // The layout does not match the vertices, so its arrays cannot be indexed by them and just the
    // page is shown. smooth is true in this case, so the page was filled directly and no raster
    // was begun.
    if (s.count != int(vertices_.size()))
        return;
    // Every vertex's place on the view, worked out once for the frame.
    const QPointF centre(width() / 2.0, height() / 2.0), shift = centre + pan_;
    viewAt_.resize(std::size_t(s.count));
    for (int v = 0; v < s.count; ++v)
        viewAt_[std::size_t(v)] = (QPointF(s.x[v], s.y[v]) - centre) * zoom_ + shift;

    // While the pointer rests on a vertex: it, its edges and its neighbours
    // stay lit; on an edge: the edge and its two ends. The rest fades.
    const bool fading = hovered_ >= 0 || hoveredEdge_ >= 0;
    // Stays empty when nothing is hovered; the reads below test fading first.
    std::vector<uint8_t> lit;
    if (fading) {
        lit.assign(vertices_.size(), 0);
        if (hovered_ >= 0) {
            lit[hovered_] = 1;
            // Both ends are marked without asking which one is the neighbour, as the hovered
            // vertex is lit anyway.
            for (int e : incident_[hovered_])
                lit[edges_[e].first] = lit[edges_[e].second] = 1;
        } else {
            lit[edges_[hoveredEdge_].first] = lit[edges_[hoveredEdge_].second] = 1;
        }
    }
    const auto edgeLit = [&](int e) {
        return hovered_ >= 0 ? edges_[e].first == hovered_ || edges_[e].second == hovered_ : e == hoveredEdge_;
    };

    // Edges: per colour pair, each shade of the gradient in one colour. The
    // shades are mixed with the page beforehand, so lines are drawn opaque.
    p.setRenderHint(QPainter::Antialiasing, smooth);
    std::vector<QLineF> lines;
    // The faded edges go first, so the lit ones lie on top. With nothing hovered the first pass
    // draws all edges at full strength and the second is skipped.
    for (const bool litPass : {false, true}) {
        if (litPass && !fading)
            break;
        const double alpha = edgeAlpha * (fading && !litPass ? graphstyle::fadedOpacity : 1.0);
        for (const auto& [pair, members] : edgeBatches_) {
            const int shades = pair.first == pair.second ? 1 : edgeShades; // one colour needs no gradient
            for (int shade = 0; shade < shades; ++shade) {
                lines.clear();
                for (int e : members) {
                    if (fading && edgeLit(e) != litPass)
                        continue;
                    const QPointF a = viewAt_[std::size_t(edges_[e].first)];
                    const QPointF b = viewAt_[std::size_t(edges_[e].second)];
                    // A quick test that drops an edge when both ends lie beyond the same side. An
                    // edge passing outside a corner gets through, which costs a little time but
                    // does not show.
                    if ((a.x() < 0 && b.x() < 0) || (a.y() < 0 && b.y() < 0) || (a.x() > area.width() && b.x() > area.width())
                        || (a.y() > area.height() && b.y() > area.height()))
                        continue; // wholly off the view
                    // Cuts the edge into equal pieces; piece 1 of 3 runs from a third to two
                    // thirds of the way.
                    const QPointF d = (b - a) / shades;
                    lines.emplace_back(a + d * shade, a + d * (shade + 1));
                }
                if (lines.empty())
                    continue;
                // Each piece takes the gradient's colour at its middle: 1/6, 1/2 and 5/6 of the
                // way for three shades.
                const QColor color = mix(palette_[pair.first], palette_[pair.second], shades == 1 ? 0.0 : (shade + 0.5) / shades);
                const QColor shown = mix(graphstyle::page, color, alpha);
                if (!smooth) {
                    // The raster works in the layer's device pixels, while the places were worked
                    // out in view pixels.
                    if (ratio != 1.0)
                        for (QLineF& line : lines)
                            line = QLineF(line.p1() * ratio, line.p2() * ratio);
                    edgeRaster_.add(lines.data(), qsizetype(lines.size()), shown.rgb());
                    continue;
                }
                QPen pen(shown, 1.0);
                // A cosmetic pen stays one pixel wide whatever the painter's transform.
                pen.setCosmetic(true);
                p.setPen(pen);
                p.drawLines(lines.data(), int(lines.size()));
            }
        }
    }
    if (!smooth) {
        // add() only gathers the lines; the pixels are written here, so this has to come before
        // the layer is drawn.
        edgeRaster_.finish();
        // Makes the layer cover the view's area instead of ratio times as much.
        edgeLayer_.setDevicePixelRatio(ratio);
        p.drawImage(QPointF(0, 0), edgeLayer_);
    }
    // The raster path turned smoothing off above.
    p.setRenderHint(QPainter::Antialiasing);

    // Vertices: a smoothed circle per colour and pixel radius, painted once and blitted.
    const QRectF visible = QRectF(QPointF(), area).adjusted(-40, -40, 40, 40);
    for (int v = 0; v < int(vertices_.size()); ++v) {
        const QPointF at = viewAt_[std::size_t(v)];
        if (!visible.contains(at))
            continue;
        const bool faded = fading && !lit[v];
        // Rounding the radius to whole pixels lets vertices of nearly the same size share one
        // sprite.
        const QImage& dot = sprite(colorOf_[v], int(std::lround(vertexRadius(v))), faded);
        // A whole-pixel corner keeps the dot crisp: a sprite 20 wide centred at 100.3 starts at
        // 90, not 90.3.
        p.drawImage(QPointF(std::round(at.x() - dot.width() / 2.0), std::round(at.y() - dot.height() / 2.0)), dot);
    }

    // A separate loop after the dots, so that no dot covers a label. At zoom 1.2 the class is 3,
    // which means the 12-pixel font at 0.9; at zoom 0.9 a class of 0 means 11 pixels at 0.7.
    if (labelsShown()) {
        const int labelClass = labelClassOf(zoom_);
        const double brightness = labelClass % 2 ? 0.9 : 0.7;
        for (int v = 0; v < int(vertices_.size()); ++v) {
            const QPointF at = viewAt_[std::size_t(v)];
            if (!visible.contains(at))
                continue;
            const QImage& text = labelImage(v, labelClass / 2);
            if (text.isNull())
                continue;
            const double opacity = brightness * (fading && !lit[v] ? graphstyle::fadedOpacity : 1.0);
            if (p.opacity() != opacity)
                p.setOpacity(opacity);
            // Taken from the image, as width() is in device pixels and centring needs view pixels.
            const double ratio = text.devicePixelRatio();
            p.drawImage(QPointF(std::round(at.x() - text.width() / ratio / 2), std::round(at.y() + vertexRadius(v) + 2)), text);
        }
    }
    p.setOpacity(1.0);
}

void ForceGraphView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGraph(painter, size());
}

void ForceGraphView::resizeEvent(QResizeEvent*)
{
    layout_.setArea(size());
    wake();
}

// wake() does not start the timer while the view is hidden, so a graph set before then begins to
// move here.
void ForceGraphView::showEvent(QShowEvent*) { wake(); }

void ForceGraphView::hideEvent(QHideEvent*)
{
    frameTimer_.stop();
    hoverTimer_.stop();
}

// Gives the layout a fresh run of frames. A timer already running is left as it is, since starting
// it again would put off the next frame at every resize event.
void ForceGraphView::wake()
{
    quietFrames_ = 0;
    framesSinceWake_ = 0;
    if (isVisible() && !vertices_.isEmpty() && !frameTimer_.isActive())
        frameTimer_.start();
}

// One frame of the animation. The run ends after enough quiet frames in a row, or after
// settleFrames at the latest if the motion does not die down.
void ForceGraphView::advance()
{
    layout_.step();
    // Quiet is judged on even frames, and one frame with too much motion sets the count back to 0.
    LayoutState& s = layout_.state();
    if (s.frame % 2 == 0)
        quietFrames_ = s.lastMotion < GraphLayout::restMotion ? quietFrames_ + 1 : 0;
    if (quietFrames_ >= GraphLayout::quietMovesToRest || ++framesSinceWake_ >= GraphLayout::settleFrames)
        frameTimer_.stop();
    // Keeps an open card beside its moving vertex. The offsets are those of showCard(), and if
    // they differed the card would jump.
    if (card_->isVisible() && hovered_ >= 0) {
        const QPointF at = viewPosition(hovered_);
        card_->move(int(at.x() + vertexRadius(hovered_) + 5), int(at.y() - 20));
    }
    update();
}

// Moves the hover to another vertex, or to none with -1, and passes the layout's held flag along
// so that at most the hovered vertex has it. Moves within the same vertex return early and so do
// not restart the card's delay.
void ForceGraphView::setHovered(int vertex)
{
    if (vertex == hovered_)
        return;
    LayoutState& s = layout_.state();
    // The old number may lie beyond the layout's count; a new one comes from vertexAt(), whose
    // grid lists vertices below it.
    if (hovered_ >= 0 && hovered_ < s.count)
        s.held[hovered_] = 0;
    hovered_ = vertex;
    if (hovered_ >= 0)
        s.held[hovered_] = 1;
    card_->hide();
    if (hovered_ >= 0)
        hoverTimer_.start();
    else
        hoverTimer_.stop();
    update();
}

void ForceGraphView::showCard()
{
    if (hovered_ < 0)
        return;
    const GraphVertex& vertex = vertices_[hovered_];
    const CardLook look = cardLook(vertex);
    common::icons::setLabelIcon(cardIcon_, look.glyph, 20, look.color);
    // Both values go into one arg() call, so a title that contains "%2" is not filled in a second
    // time.
    cardTitle_->setText(QStringLiteral("%1 (%2)").arg(vertex.title, vertex.type.toUpper()));
    cardSubtitle_->setText(QStringLiteral("생성날짜: ") + vertex.createdAt);
    // The texts are set first, since the card's height depends on them.
    card_->adjustSize();
    const QPointF at = viewPosition(hovered_);
    card_->move(int(at.x() + vertexRadius(hovered_) + 5), int(at.y() - 20));
    card_->show();
    card_->raise();
}

// Remembers what was under the pointer: a vertex may become a tap, and -1 lets the drag pan the
// view.
void ForceGraphView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus();
    pressed_ = vertexAt(event->position());
    pressPoint_ = lastPoint_ = event->position();
    dragging_ = false;
}

// With the left button down the hover stays frozen and the move can turn into a drag; otherwise it
// updates the hover. A drag that began on a vertex moves nothing, but it no longer counts as a
// tap.
void ForceGraphView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        // Adds the distances along both axes, so 2 across and 3 down make 5 and start a drag. It
        // stays a drag until the release, even if the pointer returns.
        if ((event->position() - pressPoint_).manhattanLength() > tapSlop)
            dragging_ = true;
        if (dragging_ && pressed_ < 0) {
            pan_ += event->position() - lastPoint_;
            card_->hide();
            update();
        }
        // Updated below the threshold too, so panning starts from the current point without a
        // jump.
        lastPoint_ = event->position();
        return;
    }
    const int vertex = vertexAt(event->position());
    setHovered(vertex);
    // A vertex takes precedence over the edges that end under it, and the slower edge search is
    // skipped then.
    const int edge = vertex < 0 ? edgeAt(event->position()) : -1;
    if (edge != hoveredEdge_) {
        hoveredEdge_ = edge; // an edge shows no card
        update();
    }
}

// Finds the edge nearest to the point within edgeHoverSlop, or -1, by going through all of them.
// For an edge from (0, 0) to (10, 0) and the point (4, 2), t is 40 / 100 = 0.4, the nearest point
// is (4, 0) and the distance 2 is a hit.
int ForceGraphView::edgeAt(QPointF viewPoint) const
{
    int best = -1;
    double bestDistance = edgeHoverSlop;
    for (int e = 0; e < int(edges_.size()); ++e) {
        const QPointF a = viewPosition(edges_[e].first), b = viewPosition(edges_[e].second);
        const QPointF ab = b - a;
        const double length2 = QPointF::dotProduct(ab, ab);
        // Clamping keeps the nearest point between the ends. Two ends in the same place would
        // divide by 0, so the first end is used.
        const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(viewPoint - a, ab) / length2, 0.0, 1.0) : 0.0;
        const QPointF nearest = a + ab * t;
        const double d = std::hypot(viewPoint.x() - nearest.x(), viewPoint.y() - nearest.y());
        if (d <= bestDistance) {
            best = e;
            bestDistance = d;
        }
    }
    return best;
}

void ForceGraphView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Cleared before the signal goes out. A graph replaced during the press has set it to -1
    // already, so no tap follows with an old number.
    const int pressed = pressed_;
    pressed_ = -1;
    if (!dragging_ && pressed >= 0 && vertexAt(event->position()) == pressed)
        emit vertexTapped(vertices_[pressed]);
    dragging_ = false;
}

void ForceGraphView::wheelEvent(QWheelEvent* event)
{
    // One notch of a common wheel is 120, a zoom of 1.1. Finer devices send parts of it: 60 gives
    // 1.1 to the power 0.5, about 1.05. The point under the pointer stays in place.
    const double steps = event->angleDelta().y() / 120.0;
    setZoom(zoom_ * std::pow(1.1, steps), event->position());
}

void ForceGraphView::keyPressEvent(QKeyEvent* event)
{
    const QPointF centre(width() / 2.0, height() / 2.0);
    switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with this key, so zooming in works without Shift.
    case Qt::Key_Equal:
        setZoom(zoom_ * keyZoomFactor, centre);
        break;
    case Qt::Key_Minus:
        setZoom(zoom_ / keyZoomFactor, centre);
        break;
    case Qt::Key_Left:
        // The content shifts right, so the view appears to move left; the other arrows work the
        // same way.
        pan_.rx() += panStep;
        update();
        break;
    case Qt::Key_Right:
        pan_.rx() -= panStep;
        update();
        break;
    case Qt::Key_Up:
        pan_.ry() += panStep;
        update();
        break;
    case Qt::Key_Down:
        pan_.ry() -= panStep;
        update();
        break;
    case Qt::Key_Escape:
        emit escapePressed();
        break;
    default:
        // Unused keys go to the base class, which lets the parent widget have them.
        QWidget::keyPressEvent(event);
    }
}

// No move event follows once the pointer is outside, so both hovers are cleared here and the
// fading ends.
void ForceGraphView::leaveEvent(QEvent*)
{
    setHovered(-1);
    hoveredEdge_ = -1;
    update();
}

} // namespace vantorel::notes
