#pragma once

#include <QtGlobal>

namespace vantorel::rich_text {
class RichTextController;
}

namespace vantorel::notes {

// Marks tag runs with the inline attribute "tag" over the whole lines that
// hold [from, to): afterwards every tag match there carries exactly its
// normalised value and no other character carries "tag". Only characters
// whose mark differs are formatted, silently: no change callback, no undo
// step of its own (a pass after a user's edit joins that edit; a pass over a
// document with no history leaves it without one). Caret and selection stay.
// Embeds inside a match are not marked.
void applyInlineTagStyles(rich_text::RichTextController& controller, qsizetype from, qsizetype to);
void applyInlineTagStylesEverywhere(rich_text::RichTextController& controller);

} // namespace vantorel::notes
