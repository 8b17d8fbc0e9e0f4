#pragma once

#include "common/services/snack_bar_host.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

namespace vantorel::command {

class CommandScreenState;
struct LlmChatModel;

// What the command screen does with its chat rooms: a new room, opening a
// stored one, the star, renaming and deleting one room or the ticked ones.
// It keeps no room state of its own: everything it changes lives in the
// screen's state (room, conversation, saved flag, multi-select ticks), and
// the rooms themselves in the room list provider.
//
// Its messages go to the snack-bar host of `context` (the screen), coloured:
// a multi-deletion reports after the deletions ran, green with the number
// really deleted, then orange with the failures and "재시도", which retries
// only the rooms that failed.
class CommandRooms : public QObject {
    Q_OBJECT
public:
    // The rooms of the screen whose state is `state`; `context` finds the snack-bar host.
    CommandRooms(CommandScreenState& state, QWidget* context);
    ~CommandRooms() override;

    CommandScreenState& state() const { return state_; }

    // "Start New Chat": clears the conversation and the memory, then makes a
    // room "New Chat" that becomes the current one (not saved). When the room
    // cannot be made the conversation stays cleared and the room as it was.
    QCoro::Task<> startNewChat() { return startNewChatIn(state_); }
    // The same for a screen state by itself (the state's own new chat reaches it).
    static QCoro::Task<> startNewChatIn(CommandScreenState& state);
    // Opens a stored room: its messages replayed, its star from the room list.
    QCoro::Task<> openRoom(QString roomId);
    // The star of the current room: saved ⇄ not saved; nothing without a room.
    QCoro::Task<> toggleSaved();

    // Whether `title` may be saved as a room's name: not blank once trimmed.
    static bool isValidTitle(const QString& title);
    // Writes the room's title as typed; a blank one is refused (throws) and nothing is written.
    QCoro::Task<> renameRoom(QString roomId, QString title);
    // Deletes one room (messages, then the room); the current room is left
    // (welcome view, "New Chat"). A failure reaches the caller; nothing changes then.
    QCoro::Task<> deleteRoom(QString roomId);

    // The outcome of deleting several rooms.
    struct Deletion {
        int deleted = 0;
        QStringList failed; // ids, in the order given
    };
    // Deletes the ticked rooms after the user confirmed: leaves multi-select
    // mode and the current room when it is among them at once, then deletes
    // them all at the same time and reports when every one has ended.
    QCoro::Task<Deletion> deleteSelectedRooms();
    // Deletes `roomIds` at the same time; then a green snack bar with the
    // number deleted (when any) and an orange one with the failures and
    // "재시도" (when any). Completes when every deletion has ended.
    QCoro::Task<Deletion> performBackgroundDeletion(QStringList roomIds);

    // The texts of the snack bars, for the views and tests.
    static QString deletedMessage(int count);
    static QString failedMessage(int count);
    static inline const QString retryLabel = QStringLiteral("재시도");

signals:
    // A snack bar was shown (tests follow the deletions' reports through it too).
    void noticeShown(const QString& message, common::SnackBarColor color);

private:
    void notice(const QString& message, int milliseconds, common::SnackBarColor color,
                std::optional<common::SnackBarAction> action = std::nullopt);
    // The current room is gone: empty conversation, no room, not saved.
    void leaveCurrentRoom();

    CommandScreenState& state_;
    QPointer<QWidget> context_;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

} // namespace vantorel::command
