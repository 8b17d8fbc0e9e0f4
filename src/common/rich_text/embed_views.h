#pragma once

#include "core/ordered_json.h"

#include <QFont>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QTextObjectInterface>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vantorel::rich_text {

class DeltaTextDocument;

// One embed as a view sees it.
struct EmbedContext {
    QString type;
    OrderedJson value;
    OrderedJson attributes;
    qsizetype position = 0;
    qreal availableWidth = 0; // the line's width
    QFont font;
};

// A view of one embed type: its size and look in the text, and what a click
// on it does. The editor keeps an ordered list and uses the first view of
// the embed's type.
class EmbedView {
public:
    virtual ~EmbedView() = default;
    virtual QString type() const = 0;
    virtual QSizeF size(const EmbedContext& embed) const = 0;
    virtual void paint(QPainter& painter, const QRectF& rect, const EmbedContext& embed) const = 0;
    virtual void click(const EmbedContext&) {}
    virtual bool clickable() const { return false; }
};

// The rule: a 1 px grey line across the line's width, 12 px above and below.
class HorizontalRuleEmbedBuilder : public EmbedView {
public:
    QString type() const override;
    QSizeF size(const EmbedContext& embed) const override;
    void paint(QPainter& painter, const QRectF& rect, const EmbedContext& embed) const override;
};

// An embed no view answers: a grey chip naming its type; the embed stays
// in the document as it is.
class UnknownEmbedView : public EmbedView {
public:
    QString type() const override { return {}; }
    QSizeF size(const EmbedContext& embed) const override;
    void paint(QPainter& painter, const QRectF& rect, const EmbedContext& embed) const override;
};

// Sizes and draws the document's embeds through the views.
class EmbedObjectHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    EmbedObjectHandler(DeltaTextDocument& bridge, QObject* parent);

    void setViews(std::vector<std::shared_ptr<EmbedView>> views) { views_ = std::move(views); }
    EmbedView& viewFor(const QString& type) const;
    EmbedContext context(QTextDocument* document, int position, const QTextFormat& format) const;
    // The embed a layout hit test found at `position`, if that is one.
    std::optional<EmbedContext> embedAt(QTextDocument* document, int position) const;

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;

private:
    DeltaTextDocument& bridge_;
    std::vector<std::shared_ptr<EmbedView>> views_;
    std::unique_ptr<UnknownEmbedView> unknown_ = std::make_unique<UnknownEmbedView>();
};

} // namespace vantorel::rich_text
