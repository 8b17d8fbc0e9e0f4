#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace vantorel::rich_text {

class RichTextController;

// A Markdown-style shortcut run when Space is pressed: the handler gets the
// first segment of the caret's line and the controller, and returns true
// when it consumed the Space.
struct SpaceShortcut {
    QString trigger;
    std::function<bool(const QString& segment, RichTextController& controller)> handler;
};

// The thirteen shortcuts of the note editor, in order.
const std::vector<SpaceShortcut>& noteSpaceShortcuts();

// Runs, in order, each shortcut whose trigger equals the first segment of
// the caret's line; true when one consumed the Space.
bool runSpaceShortcuts(const std::vector<SpaceShortcut>& shortcuts, RichTextController& controller);

} // namespace vantorel::rich_text
