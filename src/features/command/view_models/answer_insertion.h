#pragma once

#include <QString>
#include <chrono>

class QWidget;

namespace vantorel::rich_text {
class RichTextController;
}

// Copying a chat answer into the note open in the editor (the answer bubble's
// "에디터에 삽입").
namespace vantorel::command {

inline constexpr std::chrono::milliseconds kInsertedSnackBar{2000};
inline constexpr std::chrono::milliseconds kInsertFailedSnackBar{3000};

// The answer's Markdown as rich text between two new line breaks at the
// caret: each text run goes in plain and then takes only its first attribute
// (embeds are left out); the caret ends after the second line break. The
// insertion starts where the selection began and replaces nothing. A read-only
// note, a missing editor or Markdown that cannot be read throw vantorel::Error
// before the note changes.
void insertAnswerMarkdown(rich_text::RichTextController* controller, const QString& markdown);

// The same with the user told how it went, by snack bars over `context`'s window.
void insertTextToEditor(QWidget* context, rich_text::RichTextController* controller, const QString& markdown);

} // namespace vantorel::command
