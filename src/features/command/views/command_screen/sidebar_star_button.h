#pragma once

#include <QToolButton>

namespace vantorel::command {

class CommandRooms;
class CommandScreenState;

// The title bar's star (tooltip "저장하기", 28 px): filled amber while the
// current room is saved, outlined otherwise; a press stars or unstars the
// current room, so it moves between "Recents" and "Saved". Without a room
// it does nothing.
class SidebarStarButton : public QToolButton {
    Q_OBJECT
public:
    SidebarStarButton(CommandScreenState& state, CommandRooms& rooms, QWidget* parent = nullptr);

    bool showsSaved() const { return filled_; }

private:
    void refresh();

    CommandScreenState& state_;
    CommandRooms& rooms_;
    bool filled_ = false;
};

} // namespace vantorel::command
