#pragma once

#include "common/rich_text/embed_views.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <optional>

namespace vantorel::rich_text {
class RichTextEditor;
class ViewerImageLoader;
}

namespace vantorel::board {

// The "image" embeds of the post composer and editor, each a resizable image
// view: the picture fitted into a box (its stored "width" and "height", else
// 300 by 200). Over the box a blue border and a corner handle show; dragging
// the handle sizes the box within 100..800 by 100..600 and, when the drag
// ends, writes the size into that embed (found by its document position) as
// one change. Web addresses load over the network; local files load only
// when they were inserted in this dialog; anything else is a placeholder.
class DesktopImageEmbedBuilder : public QObject, public rich_text::EmbedView {
    Q_OBJECT
public:
    explicit DesktopImageEmbedBuilder(rich_text::RichTextEditor* editor);
    ~DesktopImageEmbedBuilder() override;

    // A local file the user inserted in this dialog: it may be read.
    void allowLocalFile(const QString& path);
    const QSet<QString>& localFiles() const { return localFiles_; }
    // Whether the picture of a source is read at all: a web address, or a file inserted here.
    bool mayLoad(const QString& source) const;

    QString type() const override { return QStringLiteral("image"); }
    QSizeF size(const rich_text::EmbedContext& embed) const override;
    void paint(QPainter& painter, const QRectF& rect, const rich_text::EmbedContext& embed) const override;

    // The box of the embed at a document position, as last drawn (document coordinates). A box
    // whose position holds no image any more is never used; the next drawing replaces it.
    std::optional<QRectF> boxAt(qsizetype position) const;
    std::optional<qsizetype> hovered() const { return hovered_; }
    bool isResizing() const { return resizing_.has_value(); }

    // The size a drag of (dx, dy) from `start` gives.
    static QSizeF resized(QSizeF start, qreal dx, qreal dy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Drag {
        qsizetype position;
        QString source;
        QSizeF startSize;
        QPointF startPoint;
        QSizeF size;
    };

    std::optional<qsizetype> embedUnder(const QPointF& documentPoint) const;
    bool onHandle(qsizetype position, const QPointF& documentPoint) const;
    QPointF toDocument(const QPoint& viewportPoint) const;
    void relayout(qsizetype position);
    void writeSize(const Drag& drag);
    const QImage* imageFor(const QString& source) const;

    QPointer<rich_text::RichTextEditor> editor_;
    std::shared_ptr<rich_text::ViewerImageLoader> network_;
    QSet<QString> localFiles_;
    mutable QHash<QString, QImage> localImages_;
    mutable QHash<qsizetype, QRectF> boxes_;
    std::optional<qsizetype> hovered_;
    std::optional<Drag> resizing_;
};

} // namespace vantorel::board
