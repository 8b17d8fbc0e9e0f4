/*
 * Draws link labels, images and tables inside a note's text and works out their sizes and hit
 * areas. Links take their label from the lists they are given. Images and tables report their
 * place through notePainted and then draw; an image's size comes from its attributes or from a
 * resize in progress, a table's from a layout that size and paint share. Parsed tables and layouts
 * are cached under keys built from their inputs, so an edit leads to a new entry without an
 * explicit reset. Table layouts are relative to the embed's top left corner, and paint moves the
 * painter there.
 */
#include "features/notes/views/widgets/note_editor_embeds.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "core/delta/note_embeds.h"
#include "core/log.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace vantorel::notes {

namespace icons = common::icons;
namespace colors = common::themecolors;

namespace {

// The table's look.
constexpr qreal tableMargin = 12; // above and below
constexpr qreal handleBox = 24;
constexpr qreal handleGap = 4;
constexpr qreal cellPadX = 12;
constexpr qreal cellPadY = 8;
constexpr qreal cellMinHeight = 36;
constexpr int cellPixelSize = 14;
const QColor gridLine(0xE0, 0xE0, 0xE0);
const QColor headerFill(0xF5, 0xF5, 0xF5);
const QColor editBorder = colors::blue;
const QString emptyTable = QStringLiteral("⚠️ 빈 테이블");
const QString failedTable = QStringLiteral("⚠️ 테이블 로드 실패");

QFont cellFont(const QFont& base, bool header)
{
    QFont f = base;
    f.setPixelSize(cellPixelSize);
    f.setWeight(header ? QFont::DemiBold : QFont::Normal);
    return f;
}

qreal textHeight(const QFont& font, qreal width, const QString& text)
{
    const QFontMetricsF m(font);
    // An empty cell still needs the height of one line, which the bounds of an empty text would
    // not give.
    if (text.isEmpty())
        return m.height();
    // The huge height leaves the width as the limit that wraps the text. The width is kept at 1 or
    // more, because a narrow column less its padding can be negative.
    return m.boundingRect(QRectF(0, 0, std::max<qreal>(width, 1), 1e7), Qt::TextWordWrap | Qt::AlignLeft, text).height();
}

} // namespace

// A type other than the note and canvas links gets the PDF colour and name. type is passed without
// a move, because the other arguments compare it too and the language does not fix their order of
// evaluation.
EditorLinkEmbed::EditorLinkEmbed(QString type, const NoteLinkLists& lists,
                                 std::function<void(const rich_text::EmbedContext&)> onTap)
    : LinkLabelRenderer(type,
                        type == note_embeds::kNoteLink     ? colors::blue
                        : type == note_embeds::kCanvasLink ? colors::purple
                                                           : colors::red,
                        type == note_embeds::kNoteLink     ? QStringLiteral("노트")
                        : type == note_embeds::kCanvasLink ? QStringLiteral("캔버스")
                                                           : QStringLiteral("PDF"),
                        std::move(onTap)),
      lists_(lists)
{
}

// Returns the title and the id. A link with an id is searched in notes first, then in
// allAccessibleNotes, so a note in both takes its title from the first. A legacy value is matched
// by title in allAccessibleNotes; without a match it comes back unchanged with an empty id.
std::pair<QString, QString> EditorLinkEmbed::resolveNote(const QString& value, const NoteLinkLists& lists)
{
    const note_embeds::LinkValue link = note_embeds::decodeLinkValue(value);
    if (!link.legacy) {
        const QString id = link.id.value_or(QString());
        // The empty test keeps a link without an id from matching a note whose stored id is an
        // empty string.
        for (const auto* list : {&lists.notes, &lists.allAccessibleNotes})
            for (const NoteModel& n : *list)
                if (!id.isEmpty() && n.id == id)
                    return {n.title, id};
        return {QStringLiteral("Note Not Found"), id};
    }
    if (const NoteModel* n = findByLegacyTitle(lists.allAccessibleNotes, value))
        return {n->title, n->id.value_or(QString())};
    return {value, QString()};
}

// Works like resolveNote with two differences: a canvas that is not found keeps the title stored
// in the link, if there is one, and a legacy title is searched in both lists.
std::pair<QString, QString> EditorLinkEmbed::resolveCanvas(const QString& value, const NoteLinkLists& lists)
{
    const note_embeds::LinkValue link = note_embeds::decodeLinkValue(value);
    if (!link.legacy) {
        const QString id = link.id.value_or(QString());
        for (const auto* list : {&lists.canvases, &lists.allAccessibleCanvases})
            for (const canvas::CanvasModel& c : *list)
                if (!id.isEmpty() && c.id == id)
                    return {c.title, id};
        return {link.title.isEmpty() ? QStringLiteral("Canvas Not Found") : link.title, id};
    }
    for (const auto* list : {&lists.canvases, &lists.allAccessibleCanvases})
        if (const canvas::CanvasModel* c = findByLegacyTitle(*list, value))
            return {c->title, c->id.value_or(QString())};
    return {value, QString()};
}

QString EditorLinkEmbed::labelText(const rich_text::EmbedContext& embed) const
{
    const QString value = embed.value.toString();
    if (embed.type == note_embeds::kNoteLink)
        return resolveNote(value, lists_).first;
    if (embed.type == note_embeds::kCanvasLink)
        return resolveCanvas(value, lists_).first;
    return value;
}

DesktopImageEmbedBuilder::DesktopImageEmbedBuilder(std::shared_ptr<rich_text::ViewerImageLoader> loader,
                                                   std::function<bool(const QString&)> localAllowed)
    : loader_(std::move(loader)), localAllowed_(std::move(localAllowed))
{
}

QString DesktopImageEmbedBuilder::type() const
{
    return note_embeds::kImage;
}

QSizeF DesktopImageEmbedBuilder::size(const rich_text::EmbedContext& embed) const
{
    // resizing_ holds the position of the image being resized; its live size replaces the stored
    // one, so the layout can follow the drag before the attributes change.
    if (resizing_ && *resizing_ == embed.position)
        return liveSize_;
    const note_embeds::ImageSize s = note_embeds::imageSize(embed.attributes);
    return {s.width, s.height};
}

QRectF DesktopImageEmbedBuilder::handleRect(const QRectF& image)
{
    return QRectF(image.right() - handleSize, image.bottom() - handleSize, handleSize, handleSize);
}

void DesktopImageEmbedBuilder::paint(QPainter& painter, const QRectF& rect, const rich_text::EmbedContext& embed) const
{
    notePainted(embed.position, rect.topLeft());
    const QString source = embed.value.toString();
    QImage image;
    if (note_embeds::isRemoteImage(source)) {
        if (loader_->state(source) == rich_text::ViewerImageLoader::State::Loaded)
            image = loader_->image(source);
    } else if (localAllowed_ && localAllowed_(source)) {
        // The file is read on its first paint and kept, even when reading fails and the image is
        // null, so repaints do not go back to the disk while the entry stays.
        auto it = local_.find(source);
        if (it == local_.end()) {
            localReads_ << source;
            QImageReader reader(source);
            it = local_.insert(source, reader.read());
        }
        image = *it;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (image.isNull()) {
        // Not loadable (yet): a grey box naming the file.
        painter.fillRect(rect, colors::grey200);
        const QPixmap broken = icons::pixmap(icons::material::brokenImage, 32, colors::grey600);
        painter.drawPixmap(QPointF(rect.center().x() - 16, rect.center().y() - 28), broken);
        QFont f = embed.font;
        f.setPixelSize(12);
        painter.setFont(f);
        painter.setPen(colors::grey700);
        // A source without a file name, such as one ending in a slash, is shown whole.
        const QString name = QFileInfo(source).fileName().isEmpty() ? source : QFileInfo(source).fileName();
        painter.drawText(QRectF(rect.left() + 4, rect.center().y() + 8, rect.width() - 8, 20),
                         Qt::AlignHCenter | Qt::AlignTop,
                         QFontMetricsF(f).elidedText(name, Qt::ElideMiddle, rect.width() - 8));
    } else {
        // Keeps the proportions and centres the picture: 400 by 200 in a box of 200 by 200 becomes
        // 200 by 100 and starts 50 below the top.
        const QSizeF fitted = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
        const QRectF target(rect.topLeft() + QPointF((rect.width() - fitted.width()) / 2,
                                                     (rect.height() - fitted.height()) / 2),
                            fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    }
    const bool active = (hovered_ && *hovered_ == embed.position) || (resizing_ && *resizing_ == embed.position);
    if (active) {
        painter.setPen(QPen(colors::blue, 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its line, so moving the frame in by 1 keeps it within
        // rect.
        painter.drawRect(rect.adjusted(1, 1, -1, -1));
        const QRectF h = handleRect(rect);
        QPainterPath path;
        path.moveTo(h.bottomRight());
        path.lineTo(h.right(), h.top());
        path.lineTo(h.left() + 4, h.top());
        path.quadTo(h.topLeft(), QPointF(h.left(), h.top() + 4));
        path.lineTo(h.bottomLeft());
        path.closeSubpath();
        QColor fill = colors::blue;
        fill.setAlphaF(0.8);
        painter.fillPath(path, fill);
        painter.drawPixmap(h.topLeft() + QPointF(2, 2), icons::pixmap(icons::material::dragHandle, 16, Qt::white));
    }
    painter.restore();
}

QRectF TableLayout::cellRect(int row, int column) const
{
    // rowTops has one entry more than there are rows, the last being the grid's height, so row + 1
    // also works for the last row: tops 0, 36, 80 give row 1 a height of 44.
    return QRectF(grid.left() + column * columnWidth, grid.top() + rowTops[row], columnWidth,
                  rowTops[row + 1] - rowTops[row]);
}

std::optional<std::pair<int, int>> TableLayout::cellAt(QPointF point) const
{
    if (!grid.contains(point) || columnWidth <= 0 || rowTops.size() < 2)
        return std::nullopt;
    const qreal y = point.y() - grid.top();
    // Finds the first top greater than y; the row before it holds the point. With tops 0, 36, 80
    // and y = 36 that is index 2, so row 1. At the bottom edge, y = 80 reaches the end and would
    // give row 2, which the clamp brings back to 1.
    const auto it = std::upper_bound(rowTops.begin(), rowTops.end(), y);
    const int row = std::clamp(int(it - rowTops.begin()) - 1, 0, int(rowTops.size()) - 2);
    const int column = std::clamp(int((point.x() - grid.left()) / columnWidth), 0, 1 << 20);
    return std::pair{row, column};
}

TableEmbedBuilder::TableEmbedBuilder(std::function<bool()> readOnly) : readOnly_(std::move(readOnly)) {}

QString TableEmbedBuilder::type() const
{
    return note_embeds::kTable;
}

std::optional<TableEmbedData> TableEmbedBuilder::dataOf(const OrderedJson& value) const
{
    const QByteArray key = value.toJsonText();
    if (const auto it = parsed_.constFind(key); it != parsed_.constEnd())
        return *it;
    std::optional<TableEmbedData> data;
    try {
        data = TableEmbedData::fromRaw(value);
    } catch (const std::exception& e) {
        vlog::warn("❌ Error building table: ", e.what());
    }
    // Edits leave entries for old contents behind, so the cache is emptied past 64; the cost is a
    // new parse.
    if (parsed_.size() > 64)
        parsed_.clear();
    // A failed parse is stored too, as an empty optional, so bad data is not parsed and logged
    // again at the next paint while its entry lasts.
    parsed_.insert(key, data);
    return data;
}

QString TableEmbedBuilder::toPlainText(const OrderedJson& value)
{
    // A table of 3 rows and 2 columns gives "[표 3x2]"; one that cannot be parsed gives the word
    // without a size.
    try {
        const TableEmbedData data = TableEmbedData::fromRaw(value);
        return QStringLiteral("[표 %1x%2]").arg(data.rowCount()).arg(data.columnCount());
    } catch (...) {
        return QStringLiteral("[표]");
    }
}

TableLayout TableEmbedBuilder::layout(const rich_text::EmbedContext& embed) const
{
    // The key must hold what the result depends on: content, width, font, the read-only state and,
    // during an edit, the cell and its unsaved text. Leaving one out would bring back a layout
    // with outdated row heights.
    QByteArray key = embed.value.toJsonText();
    key += '|' + QByteArray::number(embed.availableWidth) + '|' + embed.font.key().toUtf8() + '|'
         + QByteArray::number(int(readOnly_()));
    if (editing_)
        key += '|' + editing_->tableId.toUtf8() + ':' + QByteArray::number(editing_->row) + ':'
             + QByteArray::number(editing_->column) + ':' + editing_->text.toUtf8();
    if (const auto it = layouts_.constFind(key); it != layouts_.constEnd())
        return *it;
    TableLayout out;
    const std::optional<TableEmbedData> data = dataOf(embed.value);
    if (!data || data->isEmpty())
        return out;
    const bool ro = isReadOnly(*data);
    const qreal width = std::max<qreal>(embed.availableWidth, 120);
    // An editable table leaves 24 + 4 = 28 on the left for the handle, so a width of 628 with 3
    // columns gives 200 per column. A read-only table uses the full width.
    const qreal gridLeft = ro ? 0 : handleBox + handleGap;
    if (!ro)
        out.handle = QRectF(0, tableMargin + 4, handleBox, handleBox);
    const int columns = data->columnCount();
    out.columnWidth = (width - gridLeft) / columns;
    const qreal textWidth = out.columnWidth - 2 * cellPadX;
    out.rowTops.reserve(data->rowCount() + 1);
    qreal y = 0;
    for (int r = 0; r < data->rowCount(); ++r) {
        out.rowTops.append(y);
        const QFont font = cellFont(embed.font, r == 0);
        qreal h = cellMinHeight;
        for (int c = 0; c < columns; ++c) {
            QString text = data->cells()[r][c];
            // The edited cell is measured with its unsaved text, so its row grows while the user
            // types.
            if (editing_ && editing_->tableId == data->id() && editing_->row == r && editing_->column == c)
                text = editing_->text;
            h = std::max(h, textHeight(font, textWidth, text) + 2 * cellPadY);
        }
        // Rounding up keeps the row tops on whole pixels: a text height of 33.6 plus 16 of padding
        // gives 49.6, and the row becomes 50.
        y += std::ceil(h);
    }
    out.rowTops.append(y);
    out.grid = QRectF(gridLeft, tableMargin, width - gridLeft, y);
    if (layouts_.size() > 16)
        layouts_.clear();
    layouts_.insert(key, out);
    return out;
}

QSizeF TableEmbedBuilder::size(const rich_text::EmbedContext& embed) const
{
    // This minimum must match the one in layout, or the reported width and the grid would differ.
    const qreal width = std::max<qreal>(embed.availableWidth, 120);
    const std::optional<TableEmbedData> data = dataOf(embed.value);
    // The extra 16 is the 8 above and 8 below that paint takes off around the message.
    if (!data || data->isEmpty())
        return {width, QFontMetricsF(embed.font).height() + 16};
    return {width, layout(embed).grid.height() + 2 * tableMargin};
}

void TableEmbedBuilder::paint(QPainter& painter, const QRectF& rect, const rich_text::EmbedContext& embed) const
{
    notePainted(embed.position, rect.topLeft());
    const std::optional<TableEmbedData> data = dataOf(embed.value);
    painter.save();
    if (!data || data->isEmpty()) {
        painter.setPen(data ? colors::grey : colors::red);
        painter.drawText(rect.adjusted(0, 8, 0, -8), Qt::AlignLeft | Qt::AlignVCenter, data ? emptyTable : failedTable);
        painter.restore();
        return;
    }
    const TableLayout l = layout(embed);
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    if (!l.handle.isEmpty())
        painter.drawPixmap(l.handle.topLeft() + QPointF(4, 4), icons::pixmap(icons::material::dragIndicator, 16, colors::grey));
    // Header fill, cells, lines, the outer border.
    QPainterPath outline;
    outline.addRoundedRect(l.grid.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.save();
    // The clip keeps the header fill inside the rounded corners. The inner restore ends it before
    // the outline is drawn, which would otherwise lose its outer half.
    painter.setClipPath(outline);
    painter.fillRect(QRectF(l.grid.left(), l.grid.top(), l.grid.width(), l.rowTops[1]), headerFill);
    const int columns = data->columnCount();
    for (int r = 0; r < data->rowCount(); ++r) {
        painter.setFont(cellFont(embed.font, r == 0));
        for (int c = 0; c < columns; ++c) {
            const QRectF cell = l.cellRect(r, c);
            const bool edited = editing_ && editing_->tableId == data->id() && editing_->row == r && editing_->column == c;
            if (edited) {
                painter.fillRect(cell, Qt::white);
                continue; // the cell editor stands over it
            }
            painter.setPen(colors::grey900);
            painter.drawText(cell.adjusted(cellPadX, cellPadY, -cellPadX, -cellPadY),
                             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, data->cells()[r][c]);
        }
    }
    painter.setPen(QPen(gridLine, 1));
    for (int r = 1; r < data->rowCount(); ++r)
        painter.drawLine(QPointF(l.grid.left(), l.grid.top() + l.rowTops[r]), QPointF(l.grid.right(), l.grid.top() + l.rowTops[r]));
    for (int c = 1; c < columns; ++c)
        painter.drawLine(QPointF(l.grid.left() + c * l.columnWidth, l.grid.top()),
                         QPointF(l.grid.left() + c * l.columnWidth, l.grid.bottom()));
    // The edited position may lie outside the table's present rows or columns, and cellRect would
    // then read past rowTops. Drawing after the grid lines keeps the blue frame on top.
    if (editing_ && editing_->tableId == data->id() && editing_->row < data->rowCount() && editing_->column < columns) {
        painter.setPen(QPen(editBorder, 1));
        painter.drawRect(l.cellRect(editing_->row, editing_->column).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.restore();
    painter.setPen(QPen(gridLine, 1));
    painter.drawPath(outline);
    painter.restore();
}

} // namespace vantorel::notes
