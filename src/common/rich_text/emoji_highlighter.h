#pragma once

#include <QHash>
#include <QStringList>
#include <QSyntaxHighlighter>

namespace vantorel::rich_text {

// Sets the emoji runs of every line (common::emojiRuns) in the emoji face,
// laid over the runs without touching the document: "‼️" is drawn as the
// emoji, not as the text face's "!!". Highlighters that style more derive
// from it and call setEmojiFaces() last.
class EmojiHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    explicit EmojiHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;
    // Over whatever this line's highlighting has set so far.
    void setEmojiFaces(const QString& text);

private:
    QStringList familiesAround(const QFont& around);
    QHash<QStringList, QStringList> families_;
};

} // namespace vantorel::rich_text
