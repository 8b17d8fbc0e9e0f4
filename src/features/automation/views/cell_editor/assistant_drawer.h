#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::command {
class ChatAutoScroll;
class ChatControls;
class ChatControlsDialogs;
class ChatMessageInput;
class ChatSendButton;
class PublicPrivateToggle;
} // namespace vantorel::command

namespace vantorel::automation {

namespace assistant {
class EnhancedChatDrawerState;
}
class AssistantMessageItem;
class AssistantPanelEditor;
class CustomScriptEditPanel;

// The assistant drawer at the right edge of the cell editor panel: the model
// choice and the room buttons, the conversation, and the input with the three
// search modes. It writes, reads and runs cells only through the panel's
// drawer operations; the runs it is asked for wait for the user's press.
// Closing it drops the conversation (the room keeps what was stored).
class EnhancedChatDrawer : public QWidget {
    Q_OBJECT
public:
    EnhancedChatDrawer(state::ProviderContainer& container, CustomScriptEditPanel* editorPanel, std::function<void()> onClose,
                       QWidget* parent = nullptr);
    ~EnhancedChatDrawer() override;

    assistant::EnhancedChatDrawerState& state() const { return *state_; }
    command::ChatControls& controls() const { return *controls_; }
    command::ChatMessageInput* input() const { return input_; }
    // The conversation's items, one per entry.
    const QList<AssistantMessageItem*>& items() const { return items_; }

private:
    QWidget* buildHeader();
    QWidget* buildWelcome();
    QWidget* buildInputArea();
    QWidget* buildFailure();
    void refresh();
    void refreshItems();
    void refreshModes();
    void send(const QString& text);
    void showMindMap(const QString& text);

    state::ProviderContainer& container_;
    std::function<void()> onClose_;
    std::unique_ptr<AssistantPanelEditor> editor_;
    assistant::EnhancedChatDrawerState* state_;
    std::unique_ptr<command::ChatControlsDialogs> dialogs_;
    std::unique_ptr<command::ChatControls> controls_;

    QStackedWidget* pages_;
    QLabel* failure_;
    QComboBox* model_ = nullptr;
    QWidget* headerSpinner_;
    QStackedWidget* conversation_;
    QScrollArea* scroll_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QList<AssistantMessageItem*> items_;
    command::ChatAutoScroll* autoScroll_;
    command::ChatMessageInput* input_;
    command::ChatSendButton* sendButton_;
    QToolButton* webButton_;
    QToolButton* noteButton_;
    QToolButton* spaceButton_;
    command::PublicPrivateToggle* scope_;
};

// The grip between the cells and the drawer: dragging it left widens the drawer.
class AssistantDrawerHandle : public QWidget {
    Q_OBJECT
public:
    explicit AssistantDrawerHandle(QWidget* parent = nullptr);

    // The drawer's width after a drag of dx from `width` in a window `windowWidth` wide.
    static double dragWidth(double width, double dx, double windowWidth);
    static double maxWidth(double windowWidth);

signals:
    void dragged(double dx);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    double lastX_ = 0;
};

} // namespace vantorel::automation
