#pragma once

#include "common/rich_text/embed_views.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <functional>
#include <memory>

namespace vantorel::rich_text {

// An embed view of the read-only viewer: also its copied text and its cursor.
class ViewerEmbedRenderer : public EmbedView {
public:
    virtual QString plainText(const EmbedContext& embed) const = 0;
    virtual Qt::CursorShape cursor() const { return clickable() ? Qt::PointingHandCursor : Qt::IBeamCursor; }
};

// A link embed shown as its label in a colour, underlined: note and canvas
// links by title (JSON or legacy), PDF links by file name. Copied as
// "[<kind>: <label>]". A click calls onClick with the embed, when set.
class LinkLabelRenderer : public ViewerEmbedRenderer {
public:
    LinkLabelRenderer(QString type, QColor color, QString copyKind,
                      std::function<void(const EmbedContext&)> onClick = {});
    static QString label(const EmbedContext& embed);

    QString type() const override { return type_; }
    QSizeF size(const EmbedContext& embed) const override;
    void paint(QPainter& painter, const QRectF& rect, const EmbedContext& embed) const override;
    bool clickable() const override { return bool(onClick_); }
    void click(const EmbedContext& embed) override;
    QString plainText(const EmbedContext& embed) const override;

protected:
    // What is drawn for the embed; label() unless a renderer decodes its own way.
    virtual QString labelText(const EmbedContext& embed) const { return label(embed); }

private:
    QString type_;
    QColor color_;
    QString copyKind_;
    std::function<void(const EmbedContext&)> onClick_;
};

// An embed's value as text (a table's JSON text): blue, 15 px, underlined.
class SimpleTextRenderer : public ViewerEmbedRenderer {
public:
    explicit SimpleTextRenderer(QString type) : type_(std::move(type)) {}
    static QString text(const EmbedContext& embed);

    QString type() const override { return type_; }
    QSizeF size(const EmbedContext& embed) const override;
    void paint(QPainter& painter, const QRectF& rect, const EmbedContext& embed) const override;
    QString plainText(const EmbedContext& embed) const override { return text(embed); }

private:
    QString type_;
};

// The rule, copied as an empty line.
class RuleRenderer : public ViewerEmbedRenderer {
public:
    QString type() const override { return rule_.type(); }
    QSizeF size(const EmbedContext& embed) const override { return rule_.size(embed); }
    void paint(QPainter& painter, const QRectF& rect, const EmbedContext& embed) const override
    {
        rule_.paint(painter, rect, embed);
    }
    QString plainText(const EmbedContext&) const override { return {}; }

private:
    HorizontalRuleEmbedBuilder rule_;
};

// Pictures of read-only content, one loader per window, downloaded through
// the process's one picture loader: only http(s) addresses are fetched; local
// paths, file: and UNC names are never read.
class ViewerImageLoader : public QObject {
    Q_OBJECT
public:
    enum class State { Loading, Loaded, Failed, Blocked };
    explicit ViewerImageLoader(QObject* parent = nullptr);

    // Starts a download on first ask.
    State state(const QString& source);
    QImage image(const QString& source) const { return images_.value(source); }
    // Addresses asked of the network, in order (tests).
    const QStringList& requested() const { return requested_; }

signals:
    void changed();

private:
    QHash<QString, State> states_;
    QHash<QString, QImage> images_;
    QStringList requested_;
};

// An image at its stored size (300 by 200 when none), scaled to fit and
// keeping its proportions, with a loading box, an error box and a grey
// placeholder for sources that are not web addresses. Copied as "[이미지]".
class ViewerImageRenderer : public ViewerEmbedRenderer {
public:
    explicit ViewerImageRenderer(std::shared_ptr<ViewerImageLoader> loader) : loader_(std::move(loader)) {}

    QString type() const override;
    QSizeF size(const EmbedContext& embed) const override;
    void paint(QPainter& painter, const QRectF& rect, const EmbedContext& embed) const override;
    QString plainText(const EmbedContext&) const override { return QStringLiteral("[이미지]"); }
    ViewerImageLoader* loader() const { return loader_.get(); }

private:
    std::shared_ptr<ViewerImageLoader> loader_;
};

} // namespace vantorel::rich_text
