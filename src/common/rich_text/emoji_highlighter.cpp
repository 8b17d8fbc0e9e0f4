#include "common/rich_text/emoji_highlighter.h"

#include "common/theme/app_fonts.h"

#include <QTextDocument>

namespace vantorel::rich_text {

EmojiHighlighter::EmojiHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void EmojiHighlighter::highlightBlock(const QString& text)
{
    setEmojiFaces(text);
}

void EmojiHighlighter::setEmojiFaces(const QString& text)
{
    for (const common::EmojiRun& run : common::emojiRuns(text)) {
        QTextCharFormat emoji = format(int(run.start));
        const QFont around = emoji.hasProperty(QTextFormat::FontFamilies) ? emoji.font() : document()->defaultFont();
        emoji.setFontFamilies(common::emojiRunFamilies(around));
        setFormat(int(run.start), int(run.length), emoji);
    }
}

} // namespace vantorel::rich_text
