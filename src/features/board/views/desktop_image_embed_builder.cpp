/*
 * Draws the image embeds of a rich text editor and lets the user resize them with the mouse.
 * Painting records the box of each image by document position, and the event filter on the
 * editor's viewport searches those boxes to find the image or handle under the pointer. During a
 * drag only the size held in resizing_ changes, and size() reports it to the layout; the document
 * itself is changed once, on release. Pictures come from a network loader or from files allowed
 * beforehand, and a placeholder stands in for the rest.
 */
#include "features/board/views/desktop_image_embed_builder.h"

#include "common/rich_text/rich_text_editor.h"
#include "common/rich_text/viewer_embed_renderers.h"
#include "common/theme/app_icons.h"
#include "core/delta/note_embeds.h"
#include "core/log.h"
#include "features/board/views/board_style.h"
#include "common/widgets/read_only_image_loader.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace vantorel::board {

namespace {

// Both values must be above zero to count. An embed with a width of 400 and no height gets the
// whole default size, not 400 by a default height.
QSizeF storedSize(const OrderedJson& attributes)
{
    const double w = attributes.value(u"width").toDouble(0);
    const double h = attributes.value(u"height").toDouble(0);
    if (w > 0 && h > 0)
        return {w, h};
    return style::imageDefaultSize;
}

// The square in the bottom right corner of the box. Drawing and hit testing both use it, so the
// visible handle is also the part that reacts.
QRectF handleRect(const QRectF& box)
{
    return {box.right() - style::imageHandle, box.bottom() - style::imageHandle, qreal(style::imageHandle),
            qreal(style::imageHandle)};
}

} // namespace

// The editor is the parent and so deletes this object with itself. The loader's changed signal
// repaints the viewport, which swaps a placeholder for its picture once that has loaded.
DesktopImageEmbedBuilder::DesktopImageEmbedBuilder(rich_text::RichTextEditor* editor)
    : QObject(editor), editor_(editor), network_(common::readOnlyImageLoader())
{
    editor->viewport()->installEventFilter(this);
    editor->viewport()->setAcceptDrops(true);
    connect(network_.get(), &rich_text::ViewerImageLoader::changed, editor->viewport(), qOverload<>(&QWidget::update));
}

DesktopImageEmbedBuilder::~DesktopImageEmbedBuilder() = default;

void DesktopImageEmbedBuilder::allowLocalFile(const QString& path)
{
    localFiles_.insert(path);
}

// Each side is limited on its own, so the proportions of the box may change. From 300 by 200, a
// drag of (600, -150) gives 900 by 50, which is clamped to 800 by 100.
QSizeF DesktopImageEmbedBuilder::resized(QSizeF start, qreal dx, qreal dy)
{
    return {std::clamp(start.width() + dx, style::imageMinWidth, style::imageMaxWidth),
            std::clamp(start.height() + dy, style::imageMinHeight, style::imageMaxHeight)};
}

// The image being dragged reports its live size, so the text around it moves along before anything
// is written.
QSizeF DesktopImageEmbedBuilder::size(const rich_text::EmbedContext& embed) const
{
    if (resizing_ && resizing_->position == embed.position)
        return resizing_->size;
    return storedSize(embed.attributes);
}

// The same rule that imageFor follows; the two must be changed together.
bool DesktopImageEmbedBuilder::mayLoad(const QString& source) const
{
    return note_embeds::isRemoteImage(source) || localFiles_.contains(source);
}

// A null image means there is nothing to draw yet or at all, and paint() then shows the
// placeholder.
QImage DesktopImageEmbedBuilder::imageFor(const QString& source) const
{
    if (note_embeds::isRemoteImage(source))
        return network_->state(source) == rich_text::ViewerImageLoader::State::Loaded ? network_->image(source) : QImage();
    if (!localFiles_.contains(source))
        return {}; // a stored post's local or UNC path is never read
    auto found = localImages_.constFind(source);
    // Each file is read once. A file that can't be decoded is stored as a null image, so later
    // paints don't try the disk again.
    if (found == localImages_.constEnd())
        found = localImages_.insert(source, QImage(source));
    return *found;
}

void DesktopImageEmbedBuilder::paint(QPainter& painter, const QRectF& rect, const rich_text::EmbedContext& embed) const
{
    // Hit testing knows only the boxes stored here, so an image can't be hovered or resized until
    // it has been painted.
    boxes_.insert(embed.position, rect);
    const QString source = embed.value.toString();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (const QImage image = imageFor(source); !image.isNull()) {
        // Fits the picture without distortion and centres it. A 600 by 600 picture in a 300 by 200
        // box becomes 200 by 200, with 50 left free on either side.
        const QSizeF fitted = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
        const QRectF target(rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    } else {
        painter.fillRect(rect, style::imagePlaceholder);
        const QPixmap glyph = common::icons::pixmap(common::icons::material::image, 32, style::colors::grey600);
        painter.drawPixmap(rect.center() - QPointF(16, 16), glyph);
    }
    // The dragged image stays marked even when the pointer has left its box, as happens once the
    // size reaches a limit.
    const bool active = hovered_ == embed.position || (resizing_ && resizing_->position == embed.position);
    if (active) {
        painter.setPen(QPen(style::imageAccent, 2));
        painter.setBrush(Qt::NoBrush);
        // Moved in by 1 because a pen 2 wide is drawn half on each side of the line; the border
        // then stays within the box.
        painter.drawRect(rect.adjusted(1, 1, -1, -1));
        const QRectF handle = handleRect(rect);
        // A square whose top left corner alone is rounded, by 4, where it points into the picture.
        QPainterPath path;
        path.moveTo(handle.topLeft() + QPointF(4, 0));
        path.lineTo(handle.topRight());
        path.lineTo(handle.bottomRight());
        path.lineTo(handle.bottomLeft());
        path.lineTo(handle.topLeft() + QPointF(0, 4));
        path.quadTo(handle.topLeft(), handle.topLeft() + QPointF(4, 0));
        QColor fill = style::imageAccent;
        fill.setAlphaF(0.8);
        painter.fillPath(path, fill);
        painter.drawPixmap(handle.center() - QPointF(8, 8),
                           common::icons::pixmap(common::icons::material::dragHandle, 16, Qt::white));
    }
    painter.restore();
}

std::optional<QRectF> DesktopImageEmbedBuilder::boxAt(qsizetype position) const
{
    const auto found = boxes_.constFind(position);
    return found == boxes_.constEnd() ? std::nullopt : std::optional<QRectF>(*found);
}

// Mouse events count from the visible corner, the stored boxes from the start of the document.
// With the view scrolled down by 300, a click at y 50 is at 350 in the document.
QPointF DesktopImageEmbedBuilder::toDocument(const QPoint& viewportPoint) const
{
    return QPointF(viewportPoint) + QPointF(editor_->horizontalScrollBar()->value(), editor_->verticalScrollBar()->value());
}

std::optional<qsizetype> DesktopImageEmbedBuilder::embedUnder(const QPointF& documentPoint) const
{
    for (auto it = boxes_.constBegin(); it != boxes_.constEnd(); ++it) {
        if (!it.value().contains(documentPoint))
            continue;
        // Boxes are not removed when the text changes, so an old one may cover the point. It
        // counts only if the document still has an image at that position.
        const auto embed = editor_->controller()->bridge().embedAt(it.key());
        if (embed && embed->contains(u"image"))
            return it.key();
    }
    return std::nullopt;
}

bool DesktopImageEmbedBuilder::onHandle(qsizetype position, const QPointF& documentPoint) const
{
    const std::optional<QRectF> box = boxAt(position);
    return box && handleRect(*box).contains(documentPoint);
}

// Marks the one character the embed takes up as changed, so its size is asked for again, and then
// repaints. A repaint alone would keep the old layout.
void DesktopImageEmbedBuilder::relayout(qsizetype position)
{
    QTextDocument* document = editor_->document();
    document->markContentsDirty(int(position), 1);
    editor_->viewport()->update();
}

// Returning true keeps an event from the editor. That happens for a running drag, for a press on
// the handle and for plain movement over an image; the rest goes through.
bool DesktopImageEmbedBuilder::eventFilter(QObject* watched, QEvent* event)
{
    if (!editor_ || watched != editor_->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPointF at = toDocument(e->position().toPoint());
        if (resizing_) {
            // Measured from the press, not from the last move, so limits don't add up. Starting at
            // a width of 300, a pull of 700 gives 800, and coming back to 400 gives 700.
            const QPointF delta = at - resizing_->startPoint;
            resizing_->size = resized(resizing_->startSize, delta.x(), delta.y());
            relayout(resizing_->position);
            return true;
        }
        const std::optional<qsizetype> under = embedUnder(at);
        // A new layout is asked for only when the pointer enters or leaves an image, not at each
        // move within it.
        if (under != hovered_) {
            const std::optional<qsizetype> before = hovered_;
            hovered_ = under;
            if (before)
                relayout(*before);
            if (under)
                relayout(*under);
        }
        if (under) {
            editor_->viewport()->setCursor(onHandle(*under, at) ? Qt::SizeFDiagCursor : Qt::OpenHandCursor);
            // With a button held the move is passed on, so selecting text across an image still
            // works.
            return e->buttons() == Qt::NoButton;
        }
        return false;
    }
    case QEvent::Leave:
        // During a drag the hover is kept, as the pointer may well leave the viewport.
        if (hovered_ && !resizing_) {
            const qsizetype before = *hovered_;
            hovered_.reset();
            relayout(before);
        }
        return false;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPointF at = toDocument(e->position().toPoint());
        const std::optional<qsizetype> under = embedUnder(at);
        // Only a left press on the handle of an editable document starts a drag. A press elsewhere
        // on the picture goes to the editor as usual.
        if (e->button() != Qt::LeftButton || !under || !onHandle(*under, at) || editor_->controller()->isReadOnly())
            return false;
        // embedUnder has just found both the embed and its box at this position, so neither lookup
        // comes back empty here.
        const auto embed = editor_->controller()->bridge().embedAt(*under);
        const QRectF box = *boxAt(*under);
        resizing_ = Drag{*under, embed->value(u"image").toString(), box.size(), at, box.size()};
        editor_->viewport()->setCursor(Qt::SizeFDiagCursor);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!resizing_)
            return false;
        // Copied and cleared before writing, so that size() already goes by the stored attributes
        // when the change is laid out.
        const Drag drag = *resizing_;
        resizing_.reset();
        writeSize(drag);
        return true;
    }
    default: return false;
    }
}

void DesktopImageEmbedBuilder::writeSize(const Drag& drag)
{
    rich_text::RichTextController* controller = editor_->controller();
    const auto embed = controller->bridge().embedAt(drag.position);
    // The document may have changed during the drag. The position must still hold the same
    // picture, or the size would be written to another one.
    if (!embed || embed->value(u"image").toString() != drag.source) {
        vlog::warn("이미지를 찾지 못했습니다.");
        relayout(drag.position);
        return;
    }
    try {
        OrderedJson::Object attributes;
        attributes.push_back({QStringLiteral("width"), OrderedJson(double(drag.size.width()))});
        attributes.push_back({QStringLiteral("height"), OrderedJson(double(drag.size.height()))});
        OrderedJson::Object value;
        value.push_back({QStringLiteral("image"), OrderedJson(drag.source)});
        Delta change;
        // An embed has length 1, so deleting one and inserting one leaves all later positions as
        // they were. For an image at position 12 the change keeps 12, deletes 1 and inserts the
        // image with its new size.
        change.retain(drag.position).del(1).insert(OrderedJson(value), OrderedJson(attributes));
        controller->compose(change, rich_text::TextSelection::caret(drag.position));
    } catch (const std::exception& e) {
        vlog::warn("Error updating image size: ", e.what());
    }
    // Also needed after a failed change: the live size is gone by now, and the box has to return
    // to the stored one.
    relayout(drag.position);
}

} // namespace vantorel::board
