#pragma once

#include <QString>

namespace vantorel::command {

// A web answer split into what the model thought aloud and what it answered.
struct ThinkingSplit {
    QString thinking; // "" when there is none
    QString normal;
    bool operator==(const ThinkingSplit&) const = default;
};

// "<think>…</think>" sections (their trimmed, non-empty inner texts) and the
// paragraphs that mention "Function" or start with "Extracted content" are
// thinking; the other paragraphs are the answer. Without any thinking text
// the answer is the text unchanged. Recomputed from the whole answer so far,
// so a section whose closing tag has not arrived stays in the answer.
ThinkingSplit parseThinkingContent(const QString& text);

} // namespace vantorel::command
