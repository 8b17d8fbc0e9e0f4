/*
 * Draws widget texts that hold emoji runs through a text layout of its own, in which the runs get
 * other font families and the rest keeps the painter's font. drawItemText picks the path and sets
 * the pen, then drawWithEmoji breaks the lines, stacks them and paints the block.
 */
#include "common/theme/emoji_text_style.h"

#include "common/theme/app_fonts.h"

#include <QPainter>
#include <QTextLayout>

namespace vantorel::common {

namespace {

// The text laid out as QPainter::drawText would: lines broken at "\n" (and at
// the rectangle's width with Qt::TextWordWrap), aligned in the rectangle.
void drawWithEmoji(QPainter* painter, const QRect& rect, int flags, QString text, const QList<EmojiRun>& runs)
{
    // QTextLayout breaks lines at the separator character, not at "\n". Swapping one character for
    // one keeps the runs' start and length valid.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFont font = painter->font();
    QTextLayout layout(text, font, painter->device());
    QTextOption option(Qt::Alignment(flags) & Qt::AlignHorizontal_Mask);
    // ManualWrap breaks only at the separators, so a long line runs past the rectangle.
    option.setWrapMode(flags & Qt::TextWordWrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout.setTextOption(option);
    QTextCharFormat emoji;
    emoji.setFontFamilies(emojiRunFamilies(font));
    QList<QTextLayout::FormatRange> formats;
    for (const EmojiRun& run : runs)
        formats.append({int(run.start), int(run.length), emoji});
    layout.setFormats(formats);
    qreal height = 0;
    layout.beginLayout();
    // Each line needs its width before the next is created, since that decides where the next one
    // starts; an invalid line means the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    qreal top = rect.top();
    // The layout aligns only horizontally. Text 16 high centred in a rectangle 40 high starts 12
    // below its top; with neither flag it starts at the top.
    if (flags & Qt::AlignVCenter)
        top += (rect.height() - height) / 2;
    else if (flags & Qt::AlignBottom)
        top += rect.height() - height;
    layout.draw(painter, QPointF(rect.left(), top));
}

} // namespace

void EmojiTextStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                                  bool enabled, const QString& text, QPalette::ColorRole textRole) const
{
    const QList<EmojiRun> runs = emojiRuns(text);
    // Mnemonics ("&Save") are left to the platform's drawing.
    if (runs.isEmpty() || text.contains(QLatin1Char('&'))) {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
        return;
    }
    // The pen is put back after drawing, so the caller's painter keeps its colour; with NoRole the
    // text uses that pen as it is.
    const QPen saved = painter->pen();
    if (textRole != QPalette::NoRole)
        painter->setPen(QPen(palette.brush(textRole), saved.widthF()));
    drawWithEmoji(painter, rect, flags, text, runs);
    painter->setPen(saved);
}

} // namespace vantorel::common
