#pragma once

#include "common/rich_text/emoji_highlighter.h"

namespace vantorel::rich_text {

class DeltaTextDocument;

// The look that depends on a line or on an attribute's value, laid over the
// runs without touching the document, its undo history or its Delta:
// heading sizes, code lines, checked items grey and struck through, and
// "tag" runs as white chips on their tag colour; emoji in the emoji face.
class RichTextStyleRule : public EmojiHighlighter {
    Q_OBJECT

public:
    explicit RichTextStyleRule(DeltaTextDocument& bridge);

protected:
    void highlightBlock(const QString& text) override;

private:
    DeltaTextDocument& bridge_;
};

} // namespace vantorel::rich_text
