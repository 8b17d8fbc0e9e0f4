#pragma once

#include "features/notes/views/note_screen/note_chat_panel_factory.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::rich_text {
class RichTextController;
}

namespace vantorel::command {

class ChatAutoScroll;
class ChatControls;
class ChatControlsDialogs;
class ChatMessageInput;
class NoteChatEntry;
class NoteChatPanelState;
class PublicPrivateToggle;

// The chat panel beside an open note or PDF, as the notes screen docks it or
// lays it in its bottom sheet. A light panel: the model choice with "New
// Chat", "Chat History" and "Close" over the conversation (or the hint of an
// empty one), and floating over its bottom the space and web-content banners
// and the input box with the mode buttons, the scope switch and the send
// button. The banners open the web content panel or the space files panel as
// a card over the dimmed panel. Answers go into the note only through the
// editor's controller, and only while the panel stands beside a note the user
// may edit. When the notes screen opens another note or PDF the panel follows
// it in place: the context is loaded again and the conversation stays.
class NoteChatPanel : public QWidget, public notes::NoteChatPanelFollower {
    Q_OBJECT
public:
    NoteChatPanel(state::ProviderContainer& container, std::optional<QString> noteId, std::optional<QString> pdfId,
                  std::function<void()> onClose, rich_text::RichTextController* editorController, QWidget* parent = nullptr);
    ~NoteChatPanel() override;

    NoteChatPanelState& state() const { return *state_; }
    ChatControls& controls() const { return *controls_; }
    // Whether "에디터에 삽입" is offered: beside a note, no PDF shown, and the editor writable.
    bool offersInsertion() const;
    // The entry widgets, in the conversation's order.
    const QList<NoteChatEntry*>& entries() const { return entries_; }

    // "에디터에 삽입" of an answer: its Markdown into the note at the caret.
    void insertTextToEditor(const QString& text);

    void followInputs(std::optional<QString> noteId, std::optional<QString> pdfId,
                      rich_text::RichTextController* editorController) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildEmptyState();
    QWidget* buildInputArea();
    void refresh();
    void refreshEntries();
    void refreshInputArea();
    void refreshOverlays();
    void placeOverlays();
    QWidget* overlay(QWidget* content, std::function<void()> onDismiss);
    void copyAnswer(const QString& text);
    void showMindMap(const QString& text);
    void watchEditor(rich_text::RichTextController* editorController);

    state::ProviderContainer& container_;
    std::function<void()> onClose_;
    QPointer<rich_text::RichTextController> editor_;
    QMetaObject::Connection editorReadOnly_;
    NoteChatPanelState* state_;
    std::unique_ptr<ChatControlsDialogs> dialogs_;
    std::unique_ptr<ChatControls> controls_;

    QComboBox* model_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QScrollArea* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    ChatAutoScroll* autoScroll_ = nullptr;
    QList<NoteChatEntry*> entries_;
    QLabel* spaceBanner_ = nullptr;
    QLabel* webBanner_ = nullptr;
    QWidget* spaceBannerBox_ = nullptr;
    QWidget* webBannerBox_ = nullptr;
    ChatMessageInput* input_ = nullptr;
    QToolButton* webButton_ = nullptr;
    QToolButton* noteButton_ = nullptr;
    QToolButton* spaceButton_ = nullptr;
    PublicPrivateToggle* scope_ = nullptr;
    QPointer<QWidget> webOverlay_;
    QPointer<QWidget> spaceOverlay_;
};

} // namespace vantorel::command
