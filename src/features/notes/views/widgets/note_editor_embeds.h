#pragma once

#include "common/rich_text/viewer_embed_renderers.h"
#include "features/notes/models/table_embed_data.h"
#include "features/notes/services/note_link_targets.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

namespace vantorel::notes {

// Link embeds of the note editor: blue note links labelled by the note's
// current title (from the user's notes, then every readable note), purple
// canvas links, red PDF links; a click hands the link to the host.
class EditorLinkEmbed : public rich_text::LinkLabelRenderer {
public:
    EditorLinkEmbed(QString type, const NoteLinkLists& lists, std::function<void(const rich_text::EmbedContext&)> onTap);
    // The label and the id a click opens (empty: nothing).
    static std::pair<QString, QString> resolveNote(const QString& value, const NoteLinkLists& lists);
    static std::pair<QString, QString> resolveCanvas(const QString& value, const NoteLinkLists& lists);

protected:
    QString labelText(const rich_text::EmbedContext& embed) const override;

private:
    const NoteLinkLists& lists_;
};

// Where the layout last drew each embed of a view, in document coordinates:
// the one authority on where an embed stands (line spacing and alignment
// included), for hit tests and overlays.
class PaintedPositions {
public:
    std::optional<QPointF> paintedAt(qsizetype position) const
    {
        const auto it = painted_.constFind(position);
        return it == painted_.constEnd() ? std::nullopt : std::optional(*it);
    }
    void clearPainted() { painted_.clear(); }

protected:
    void notePainted(qsizetype position, QPointF at) const { painted_.insert(position, at); }

private:
    mutable QHash<qsizetype, QPointF> painted_;
};

// An image of the note editor at its stored size, with a blue border and a
// resize handle in its bottom-right corner while hovered or resized. Web
// addresses load through the shared loader; a local path is read only when
// the host allows it (pictures this user inserted since the screen opened).
// A picture that cannot be shown is a grey box with a broken-image icon and
// the file name.
class DesktopImageEmbedBuilder : public rich_text::EmbedView, public PaintedPositions {
public:
    static constexpr double minSize = 100;
    static constexpr double maxSize = 100000;
    static constexpr double handleSize = 20;

    DesktopImageEmbedBuilder(std::shared_ptr<rich_text::ViewerImageLoader> loader,
                             std::function<bool(const QString&)> localAllowed);

    QString type() const override;
    QSizeF size(const rich_text::EmbedContext& embed) const override;
    void paint(QPainter& painter, const QRectF& rect, const rich_text::EmbedContext& embed) const override;

    // Hover and the live size of a drag, by document position.
    void setHovered(std::optional<qsizetype> position) { hovered_ = position; }
    std::optional<qsizetype> hovered() const { return hovered_; }
    void setResizing(std::optional<qsizetype> position, QSizeF size = {})
    {
        resizing_ = position;
        liveSize_ = size;
    }
    std::optional<qsizetype> resizing() const { return resizing_; }
    // The handle's rectangle inside an image's rectangle.
    static QRectF handleRect(const QRectF& image);
    // Whether a local source was opened from disk (tests).
    const QStringList& localReads() const { return localReads_; }

private:
    std::shared_ptr<rich_text::ViewerImageLoader> loader_;
    std::function<bool(const QString&)> localAllowed_;
    std::optional<qsizetype> hovered_;
    std::optional<qsizetype> resizing_;
    QSizeF liveSize_;
    mutable QHash<QString, QImage> local_;
    mutable QStringList localReads_;
};

// The geometry of a table as drawn: the handle, the grid and its rows.
struct TableLayout {
    QRectF handle; // empty when read-only
    QRectF grid;
    QList<qreal> rowTops; // relative to the grid, one more than rows (the bottom)
    qreal columnWidth = 0;
    QRectF cellRect(int row, int column) const;
    // The cell under a point (embed coordinates), or none.
    std::optional<std::pair<int, int>> cellAt(QPointF point) const;
};

// A table: a menu handle, then the grid with its header row; columns of
// equal width, rows as high as their text. The edited cell is measured with
// its live text so that its row grows while it is typed.
class TableEmbedBuilder : public rich_text::EmbedView, public PaintedPositions {
public:
    struct Editing {
        QString tableId;
        int row = 0;
        int column = 0;
        QString text;
    };

    explicit TableEmbedBuilder(std::function<bool()> readOnly);

    QString type() const override;
    QSizeF size(const rich_text::EmbedContext& embed) const override;
    void paint(QPainter& painter, const QRectF& rect, const rich_text::EmbedContext& embed) const override;
    // "[표 RxC]", "[표]" when unreadable.
    static QString toPlainText(const OrderedJson& value);

    // The table an embed holds; none when it cannot be read.
    std::optional<TableEmbedData> dataOf(const OrderedJson& value) const;
    TableLayout layout(const rich_text::EmbedContext& embed) const;
    bool isReadOnly(const TableEmbedData& data) const { return readOnly_() || data.overLimit(); }

    void setEditing(std::optional<Editing> editing) { editing_ = std::move(editing); }
    const std::optional<Editing>& editing() const { return editing_; }

private:
    std::function<bool()> readOnly_;
    std::optional<Editing> editing_;
    mutable QHash<QByteArray, std::optional<TableEmbedData>> parsed_;
    // Measuring every cell of a large table is costly: the last layouts are
    // kept by table text, width, font and the edited cell's live text.
    mutable QHash<QByteArray, TableLayout> layouts_;
};

} // namespace vantorel::notes
