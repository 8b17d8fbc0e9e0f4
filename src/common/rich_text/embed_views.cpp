/*
 * Connects the text layout to the embed views. For an embed character the layout calls
 * intrinsicSize() to reserve room and drawObject() to paint; both rebuild an EmbedContext from the
 * character's format and hand it to the view that viewFor() picks. The context is built in one
 * place, so measuring and painting see the same type, width and font. Two views live here as well:
 * a horizontal rule and the fallback chip.
 */
#include "common/rich_text/embed_views.h"

#include "common/rich_text/delta_text_document.h"
#include "common/rich_text/rich_text_style.h"
#include "common/theme/palette.h"
#include "core/delta/note_embeds.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

namespace vantorel::rich_text {

QString HorizontalRuleEmbedBuilder::type() const
{
    return note_embeds::kRule;
}

QSizeF HorizontalRuleEmbedBuilder::size(const EmbedContext& embed) const
{
    // At least 1 px wide, even when the margins leave no width.
    return {std::max<qreal>(1, embed.availableWidth), 1.0 + 2 * style::ruleMargin};
}

void HorizontalRuleEmbedBuilder::paint(QPainter& painter, const QRectF& rect, const EmbedContext&) const
{
    painter.fillRect(QRectF(rect.left(), rect.top() + style::ruleMargin, rect.width(), 1), common::palette::editorRule);
}

QSizeF UnknownEmbedView::size(const EmbedContext& embed) const
{
    const QFontMetricsF m(embed.font);
    // A name 40 px wide in a font 14 px high takes 56 by 18; paint() insets the chip by 1 px a
    // side, leaving 54 by 16.
    return {m.horizontalAdvance(embed.type) + 16, m.height() + 4};
}

void UnknownEmbedView::paint(QPainter& painter, const QRectF& rect, const EmbedContext& embed) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(common::palette::unknownEmbedChip);
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), 6, 6);
    painter.setPen(common::palette::unknownEmbedChipText);
    painter.setFont(embed.font);
    painter.drawText(rect, Qt::AlignCenter, embed.type);
    painter.restore();
}

EmbedObjectHandler::EmbedObjectHandler(DeltaTextDocument& bridge, QObject* parent) : QObject(parent), bridge_(bridge)
{
}

EmbedView& EmbedObjectHandler::viewFor(const QString& type) const
{
    for (const auto& view : views_)
        if (view->type() == type)
            return *view;
    // unknown_ exists as long as the handler, so a reference can be returned for a type no view
    // claims.
    return *unknown_;
}

EmbedContext EmbedObjectHandler::context(QTextDocument* document, int position, const QTextFormat& format) const
{
    EmbedContext c;
    const OrderedJson embed = bridge_.attributesOf(format, DeltaTextDocument::EmbedProperty);
    if (!embed.isEmpty()) {
        // The embed is an object whose first member holds the type as key and the data as value.
        c.type = embed.members().front().key;
        c.value = embed.members().front().value;
    }
    c.attributes = bridge_.attributesOf(format);
    c.position = position;
    const QTextFrameFormat root = document->rootFrame()->frameFormat();
    const QTextBlockFormat block = document->findBlock(position).blockFormat();
    // A text width of 600 with root margins of 4 a side and no block margins leaves 590, after 2
    // px of slack.
    c.availableWidth = document->textWidth() - root.leftMargin() - root.rightMargin() - block.leftMargin()
                     - block.rightMargin() - 2;
    c.font = document->defaultFont();
    return c;
}

std::optional<EmbedContext> EmbedObjectHandler::embedAt(QTextDocument* document, int position) const
{
    if (position < 0)
        return std::nullopt;
    const QTextBlock block = document->findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        // Neighbouring characters of equal format can share a fragment, so the context takes the
        // position asked for, not the fragment's start.
        if (f.contains(position) && f.charFormat().objectType() == DeltaTextDocument::EmbedObjectType)
            return context(document, position, f.charFormat());
    }
    return std::nullopt;
}

QSizeF EmbedObjectHandler::intrinsicSize(QTextDocument* document, int position, const QTextFormat& format)
{
    const EmbedContext c = context(document, position, format);
    return viewFor(c.type).size(c);
}

void EmbedObjectHandler::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                                    const QTextFormat& format)
{
    const EmbedContext c = context(document, position, format);
    viewFor(c.type).paint(*painter, rect, c);
}

} // namespace vantorel::rich_text
