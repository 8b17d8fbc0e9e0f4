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
        emoji.setFontFamilies(familiesAround(around));
        setFormat(int(run.start), int(run.length), emoji);
    }
}

} // namespace vantorel::rich_text

namespace vantorel::rich_text {

QStringList EmojiHighlighter::familiesAround(const QFont& around)
{
    // Asking the font database is slow, and the faces do not change while a
    // document is shown; a long note holds thousands of emoji runs.
    const QStringList key = around.families().isEmpty() ? QStringList{around.family()} : around.families();
    const auto it = families_.constFind(key);
    if (it != families_.constEnd())
        return *it;
    return *families_.insert(key, common::emojiRunFamilies(around));
}

} // namespace vantorel::rich_text
