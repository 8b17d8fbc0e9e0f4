/*
 * Draws the embeds of read-only content: links as underlined labels, other values as plain text,
 * and images through a loader that tracks each download. A renderer measures an embed in size()
 * and later paints it into a rectangle it is given, so both have to use the same font and text.
 * Painting an image asks the loader for its state, which starts the download on the first ask;
 * changed() then tells listeners that a new paint will show something else.
 */
#include "common/rich_text/viewer_embed_renderers.h"

#include "common/theme/palette.h"
#include "common/widgets/network_image_loader.h"
#include "core/delta/note_embeds.h"

#include <QFontMetricsF>
#include <QPainter>

namespace vantorel::rich_text {

namespace {

QFont sized(QFont font, int pixelSize)
{
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    return font;
}

QSizeF textSize(const QFont& font, const QString& text)
{
    const QFontMetricsF m(font);
    // The width gets 2 px of slack beyond the text's advance.
    return {m.horizontalAdvance(text) + 2, m.height()};
}

void paintText(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& color, const QString& text)
{
    // The underline is added only for painting; textSize can measure without it because it does
    // not change the advance width.
    QFont f = font;
    f.setUnderline(true);
    painter.save();
    painter.setFont(f);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

void paintBox(QPainter& painter, const QRectF& rect, const QString& text)
{
    painter.save();
    painter.setPen(common::palette::placeholderBoxBorder);
    painter.setBrush(common::palette::embedPlaceholderBox);
    // Half a pixel of inset centres the one-pixel border on whole pixels inside rect.
    painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    if (!text.isEmpty()) {
        painter.setPen(common::palette::placeholderBoxText);
        painter.drawText(rect, Qt::AlignCenter, text);
    }
    painter.restore();
}

} // namespace

LinkLabelRenderer::LinkLabelRenderer(QString type, QColor color, QString copyKind,
                                     std::function<void(const EmbedContext&)> onClick)
    : type_(std::move(type)), color_(color), copyKind_(std::move(copyKind)), onClick_(std::move(onClick))
{
}

QString LinkLabelRenderer::label(const EmbedContext& embed)
{
    const QString value = embed.value.toString();
    // A PDF link's value is its label as it stands; the other link types have to be decoded to get
    // their title.
    if (embed.type == note_embeds::kPdfLink)
        return value;
    return note_embeds::decodeLinkValue(value).title;
}

QSizeF LinkLabelRenderer::size(const EmbedContext& embed) const
{
    return textSize(embed.font, labelText(embed));
}

void LinkLabelRenderer::paint(QPainter& painter, const QRectF& rect, const EmbedContext& embed) const
{
    paintText(painter, rect, embed.font, color_, labelText(embed));
}

void LinkLabelRenderer::click(const EmbedContext& embed)
{
    // Calling an empty std::function would throw, so a click without a handler does nothing, in
    // line with clickable() being false.
    if (onClick_)
        onClick_(embed);
}

QString LinkLabelRenderer::plainText(const EmbedContext& embed) const
{
    // Both arguments go in through one arg() call, so a "%1" inside a title is left alone; chained
    // calls would replace it. Using labelText() makes a subclass's own decoding show up in the
    // copied text too.
    return QStringLiteral("[%1: %2]").arg(copyKind_, labelText(embed));
}

QString SimpleTextRenderer::text(const EmbedContext& embed)
{
    return embed.value.isString() ? embed.value.toString() : QString::fromUtf8(embed.value.toJsonText());
}

QSizeF SimpleTextRenderer::size(const EmbedContext& embed) const
{
    // The width is capped at the available width, but the cap never falls below 40: text 500 wide
    // gets 300 when 300 is available, and 40 when only 10 is. The 1e6 leaves the height
    // practically unlimited. The 15 px must match paint().
    return textSize(sized(embed.font, 15), text(embed)).boundedTo({std::max<qreal>(embed.availableWidth, 40), 1e6});
}

void SimpleTextRenderer::paint(QPainter& painter, const QRectF& rect, const EmbedContext& embed) const
{
    paintText(painter, rect, sized(embed.font, 15), common::palette::embedText, text(embed));
}

ViewerImageLoader::ViewerImageLoader(QObject* parent) : QObject(parent) {}

ViewerImageLoader::State ViewerImageLoader::state(const QString& source)
{
    // Tested before the tables are touched, so a blocked source is neither recorded nor requested.
    if (!note_embeds::isRemoteImage(source))
        return State::Blocked;
    const auto known = states_.constFind(source);
    if (known != states_.constEnd())
        return *known;
    // Recorded before load(), so repeated paints find the entry and do not request the source
    // again, and a callback that ran at once would not be overwritten. A failed source stays
    // Failed and is not retried by this loader.
    states_.insert(source, State::Loading);
    requested_ << source;
    common::NetworkImageLoader::instance().load(this, source, [this, source](const QImage& image) {
        // State and image are both stored before changed(), so a slot that repaints straight away
        // finds them together. A null image counts as a failure.
        states_.insert(source, image.isNull() ? State::Failed : State::Loaded);
        images_.insert(source, image);
        emit changed();
    });
    return State::Loading;
}

QString ViewerImageRenderer::type() const
{
    return note_embeds::kImage;
}

QSizeF ViewerImageRenderer::size(const EmbedContext& embed) const
{
    // The size comes from the embed's attributes, not from the picture, so the layout does not
    // shift when a download finishes.
    const note_embeds::ImageSize s = note_embeds::imageSize(embed.attributes);
    return {s.width, s.height};
}

void ViewerImageRenderer::paint(QPainter& painter, const QRectF& rect, const EmbedContext& embed) const
{
    const QString source = embed.value.toString();
    switch (loader_->state(source)) {
    case ViewerImageLoader::State::Blocked:
        paintBox(painter, rect, {});
        return;
    case ViewerImageLoader::State::Loading:
        paintBox(painter, rect, QStringLiteral("…"));
        return;
    case ViewerImageLoader::State::Failed:
        paintBox(painter, rect, QStringLiteral("이미지를 불러올 수 없습니다"));
        return;
    case ViewerImageLoader::State::Loaded:
        break;
    }
    const QImage image = loader_->image(source);
    // Fits the picture inside rect and centres it below: 400 by 200 in a 300 by 200 rectangle
    // becomes 300 by 150, placed 25 px down. Smaller pictures are enlarged in the same way.
    const QSizeF fitted = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.topLeft() + QPointF((rect.width() - fitted.width()) / 2, (rect.height() - fitted.height()) / 2),
                        fitted);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

} // namespace vantorel::rich_text
