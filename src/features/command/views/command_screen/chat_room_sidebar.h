#pragma once

#include "features/command/models/llm_chat_model.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vantorel::command {

class CommandRooms;
class CommandScreenState;
class SidebarOptionsMenu;

// The command screen's room sidebar, top to bottom: "Start New Chat",
// "Spaces", the folding "Saved" section (starred rooms), and "Recents" with
// its multi-select button over the list of the other rooms, each with an
// options menu ("이름 바꾸기", "삭제하기"). It shows the room list provider
// and the screen's state, and rebuilds whenever either changes; the rooms'
// operations are `rooms`'. Its background is the screen's (translucent black);
// the screen docks it or puts it in its left drawer.
class ChatRoomSidebar : public QWidget {
    Q_OBJECT
public:
    ChatRoomSidebar(CommandScreenState& state, CommandRooms& rooms, QWidget* parent = nullptr);
    ~ChatRoomSidebar() override;

    // The options menu now shown (null when none), for tests.
    SidebarOptionsMenu* optionsMenu() const { return menu_; }
    // Opens the options menu of the Recents room `roomId` beside its tile, as
    // a press on its "more" icon does; false when the tile is not laid out.
    bool showOptionsMenu(const QString& roomId);

signals:
    // "Spaces" was pressed: the screen rebuilds the memory and opens its space chooser.
    void spacesRequested();

private:
    // What the sidebar shows; it is rebuilt only when this changes.
    struct Shown {
        int listState = 0; // 0 loading, 1 rooms, 2 error
        QString error;
        QList<LlmChatModel> rooms;
        bool multiSelect = false;
        QSet<QString> ticked;
        bool savedExpanded = false;
        bool operator==(const Shown&) const = default;
    };
    Shown current() const;
    void refresh();
    void rebuild();
    QWidget* buildMultiSelectButton();
    QWidget* buildSavedTile(const LlmChatModel& room);
    QWidget* buildRecentsTile(const LlmChatModel& room);
    void removeOverlay();
    void openRoom(const QString& roomId);
    void renameChatRoom(const LlmChatModel& room);
    void deleteChatRoom(const LlmChatModel& room);
    void deleteSelectedChatRooms();

    CommandScreenState& state_;
    CommandRooms& rooms_;
    QVBoxLayout* savedList_;
    QToolButton* savedHeader_;
    QWidget* savedBox_;
    QWidget* multiSelectSlot_;
    QVBoxLayout* recentsList_;
    QScrollArea* recentsScroll_;
    QPointer<SidebarOptionsMenu> menu_;
    QHash<QString, QPointer<QWidget>> recentsTiles_;
    Shown shown_;
    bool built_ = false;
    bool savedExpanded_ = false;
};

} // namespace vantorel::command
