/*
 * Restyles one block at a time without editing the document: the line attributes read through the
 * bridge become one base format for the whole line, then tag chips and lastly emoji faces go over
 * it. The order of these passes decides what shows. The bridge is held by reference, so it must
 * outlive the rule.
 */
#include "common/rich_text/rich_text_style_rule.h"

#include "common/rich_text/delta_text_document.h"
#include "common/rich_text/rich_text_style.h"
#include "common/theme/palette.h"
#include "common/utils/tag_utils.h"

#include <QFontDatabase>
#include <QTextBlock>

namespace vantorel::rich_text {

RichTextStyleRule::RichTextStyleRule(DeltaTextDocument& bridge)
    : EmojiHighlighter(bridge.document()), bridge_(bridge)
{
}

void RichTextStyleRule::highlightBlock(const QString& text)
{
    const QTextBlock block = currentBlock();
    const OrderedJson line = bridge_.lineAttributes(block);
    QTextCharFormat lineFormat;
    const qint64 header = line.value(u"header").toInteger();
    // The range check guards the five-entry table: header 2 reads headings[1], 28 pixels, while 6
    // falls through to the code test. A header wins over code.
    if (header >= 1 && header <= 5) {
        lineFormat.setProperty(QTextFormat::FontPixelSize, style::headings[header - 1].pixelSize);
        lineFormat.setFontWeight(QFont::Bold);
        lineFormat.setForeground(common::palette::editorText);
    } else if (line.value(u"code-block").toBool()) {
        lineFormat.setFontFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
        lineFormat.setProperty(QTextFormat::FontPixelSize, style::codePixelSize);
        lineFormat.setFontWeight(QFont::Normal);
        lineFormat.setForeground(common::palette::editorCodeText);
    }
    if (line.value(u"list").toString() == QLatin1String("checked")) {
        lineFormat.setForeground(common::palette::editorStruckText);
        lineFormat.setFontStrikeOut(true);
    }
    if (lineFormat.propertyCount() > 0)
        setFormat(0, int(text.size()), lineFormat);

    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const OrderedJson* tag = bridge_.attributesOfFormat(f.charFormatIndex()).find(u"tag");
        if (!tag || !tag->isString() || tag->stringRef().isEmpty())
            continue;
        // setFormat replaces the range's earlier format, so the chip starts from the line's to
        // keep its size or strike-out.
        QTextCharFormat chip = lineFormat;
        chip.setForeground(Qt::white);
        chip.setFontWeight(style::tagWeight);
        chip.setBackground(tag_utils::colorForTag(tag_utils::normalizeTag(tag->stringRef())));
        // Fragment positions count from the document start, setFormat's from the block: 57 in a
        // block at 50 becomes 7.
        setFormat(f.position() - block.position(), f.length(), chip);
    }

    setEmojiFaces(text); // over whatever the line or a tag sets
}

} // namespace vantorel::rich_text
