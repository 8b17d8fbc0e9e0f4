#pragma once

#include "core/state/value_providers.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace vantorel::rich_text {
class RichTextController;
}

namespace vantorel::notes {

// What the notes screen hands the chat panel of the open note: the note's id
// (none when no note is open), the shown PDF's id, the action that closes the
// panel, and the open note's document, into which the panel inserts answers.
struct NoteChatPanelInputs {
    std::optional<QString> noteId;
    std::optional<QString> pdfId;
    std::function<void()> onClose;
    rich_text::RichTextController* editorController = nullptr;
};

// A chat panel that takes the screen's new note, PDF and document in place,
// so that its conversation stays; a panel without it is made again.
class NoteChatPanelFollower {
public:
    virtual ~NoteChatPanelFollower() = default;
    virtual void followInputs(std::optional<QString> noteId, std::optional<QString> pdfId,
                              rich_text::RichTextController* editorController) = 0;
};

// Builds the chat panel. The chat screens live in a feature that depends on
// the notes, so the application registers the real panel here; until then the
// screen shows NoteChatPanelStub.
using NoteChatPanelFactory = std::function<QWidget*(NoteChatPanelInputs inputs, QWidget* parent)>;
extern const state::StateProvider<NoteChatPanelFactory> noteChatPanelFactoryProvider;

// The panel shown while no chat panel is registered: one line saying so, and
// the inputs it was given (tests read them).
class NoteChatPanelStub : public QWidget {
    Q_OBJECT
public:
    NoteChatPanelStub(NoteChatPanelInputs inputs, QWidget* parent);
    const NoteChatPanelInputs& inputs() const { return inputs_; }
    // The close action it was given.
    void requestClose() const;

private:
    NoteChatPanelInputs inputs_;
};

} // namespace vantorel::notes
