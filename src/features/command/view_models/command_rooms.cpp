/*
 * Runs the room actions of the command screen: each writes through the room provider's notifier
 * and brings the screen state in line. Starring and deleting one room wait for the write and then
 * touch the screen only if that room is still current, while deleting the ticked rooms leaves the
 * current one first. Renaming and single deletion pass failures to the caller; the others log
 * those of the provider's writes. `life_` tells a resumed coroutine whether this object still
 * exists.
 */
#include "features/command/view_models/command_rooms.h"

#include "common/services/signed_in_user.h"
#include "core/async/detached.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/command/view_models/command_screen_state.h"
#include "features/command/view_models/llm_chat_view_models.h"

#include <vector>

namespace vantorel::command {

namespace {
const QString newChatTitle = QStringLiteral("New Chat");
}

// `state` is kept by reference and must outlive this object, which is a child of `context` and is
// destroyed with it.
CommandRooms::CommandRooms(CommandScreenState& state, QWidget* context)
    : QObject(context), state_(state), context_(context)
{
}

CommandRooms::~CommandRooms()
{
    *life_ = false;
}

QString CommandRooms::deletedMessage(int count)
{
    return QStringLiteral("%1개의 대화가 삭제되었습니다").arg(count);
}

QString CommandRooms::failedMessage(int count)
{
    return QStringLiteral("%1개의 대화 삭제에 실패했습니다").arg(count);
}

bool CommandRooms::isValidTitle(const QString& title)
{
    return !title.trimmed().isEmpty();
}

void CommandRooms::notice(const QString& message, int milliseconds, common::SnackBarColor color,
                          std::optional<common::SnackBarAction> action)
{
    if (common::SnackBarHost* host = common::findSnackBarHost(context_)) {
        const std::chrono::milliseconds duration(milliseconds);
        if (action)
            host->showSnackBar(message, duration, color, std::move(*action));
        else
            host->showSnackBar(message, duration, color);
    }
    // Emitted whether or not a host was found.
    emit noticeShown(message, color);
}

void CommandRooms::leaveCurrentRoom()
{
    state_.showRoom(std::nullopt, {});
    state_.setCurrentChatSaved(false);
}

QCoro::Task<> CommandRooms::startNewChatIn(CommandScreenState& state)
{
    // There is no `life_` in a static method, so this pointer, null once the screen is destroyed,
    // does its work.
    const QPointer<CommandScreenState> screen(&state);
    if (const auto& memory = state.memory())
        *memory = common::ai::ConversationMemory();
    // The conversation empties at once; the room follows once it is made.
    const std::optional<QString> before = state.currentChatId();
    state.showRoom(before, {});
    const auto auth = state.container().read(common::authStateProvider);
    const auto* user = auth.valueOrNull();
    if (!user || !user->has_value())
        co_return;
    // Copied because the id is needed again after the wait.
    const QString userId = (*user)->id;
    state::ProviderContainer& container = state.container();
    try {
        // If "a" was current and the user opens "b" during this wait, the ids differ and the new
        // room is left unopened.
        const QString roomId = co_await container.notifier(llmChatRoomProvider).createChatRoom(userId, newChatTitle);
        // A room chosen meanwhile wins over the new one.
        if (!screen || screen->currentChatId() != before)
            co_return;
        screen->showRoom(roomId, {});
        screen->setCurrentChatSaved(false);
        (void)co_await container.notifier(llmChatMessagesProvider).loadMessages(roomId, userId);
    } catch (...) {
        // Also reached when loading the messages fails, and by then the new room is already the
        // current one.
        vlog::warn("New chat room could not be made: ", errorText(std::current_exception()));
    }
}

QCoro::Task<> CommandRooms::openRoom(QString roomId)
{
    // Stays in use with just its id when the list has not loaded or lacks the room.
    LlmChatModel room;
    room.id = roomId;
    const auto rooms = state_.container().read(llmChatRoomProvider);
    if (const auto* list = rooms.valueOrNull()) {
        for (const LlmChatModel& r : *list) {
            if (r.id == roomId)
                room = r;
        }
    }
    state_.setCurrentChatSaved(room.isSave);
    co_await state_.onChatRoomSelected(room);
}

QCoro::Task<> CommandRooms::toggleSaved()
{
    const auto life = life_;
    const std::optional<QString> roomId = state_.currentChatId();
    if (!roomId)
        co_return;
    const bool saved = !state_.isCurrentChatSaved();
    try {
        co_await state_.container().notifier(llmChatRoomProvider).updateChatRoomSaveStatus(*roomId, saved);
    } catch (...) {
        vlog::warn("Chat room star could not be written: ", errorText(std::current_exception()));
        co_return;
    }
    // The flag belongs to whichever room is current: if the user moved from "a" to "b" during the
    // write, b's star must not take a's value.
    if (*life && state_.currentChatId() == roomId)
        state_.setCurrentChatSaved(saved);
}

QCoro::Task<> CommandRooms::renameRoom(QString roomId, QString title)
{
    // Thrown inside a coroutine, so the error surfaces when the task is awaited, not at the call.
    if (!isValidTitle(title))
        throw Error(QStringLiteral("대화창 이름을 입력하세요"));
    co_await state_.container().notifier(llmChatRoomProvider).updateChatRoomTitle(roomId, title);
}

QCoro::Task<> CommandRooms::deleteRoom(QString roomId)
{
    const auto life = life_;
    // A failure leaves the method here, so the room stays on the screen.
    co_await state_.container().notifier(llmChatRoomProvider).deleteChatRoom(roomId);
    if (*life && state_.currentChatId() == roomId)
        leaveCurrentRoom();
}

QCoro::Task<CommandRooms::Deletion> CommandRooms::deleteSelectedRooms()
{
    // A copy, so the ids do not depend on what leaving multi-select mode does to the ticks.
    const QSet<QString> ticked = state_.selectedChatRoomIds();
    if (ticked.isEmpty())
        co_return Deletion{};
    QStringList ids(ticked.begin(), ticked.end());
    // A set has no fixed order; sorting gives the deletions and the failed list a stable one.
    ids.sort();
    const bool current = state_.currentChatId() && ticked.contains(*state_.currentChatId());
    state_.setMultiSelectMode(false);
    // Done before the outcome is known: the room is left even if its deletion then fails.
    if (current)
        leaveCurrentRoom();
    co_return co_await performBackgroundDeletion(std::move(ids));
}

QCoro::Task<CommandRooms::Deletion> CommandRooms::performBackgroundDeletion(QStringList roomIds)
{
    const auto life = life_;
    Deletion outcome;
    if (roomIds.isEmpty())
        co_return outcome;
    try {
        LlmChatRoomViewModel& rooms = state_.container().notifier(llmChatRoomProvider);
        // Captures nothing on purpose: a coroutine lambda's captures live in the lambda object,
        // not in the running task, so the id is passed by value. Catching inside keeps one failed
        // room from ending the loop for the others.
        auto deleteOne = [](LlmChatRoomViewModel& vm, QString id) -> QCoro::Task<bool> {
            try {
                co_await vm.deleteChatRoom(id);
                co_return true;
            } catch (...) {
                vlog::warn("Failed to delete chat room ", id, ": ", errorText(std::current_exception()));
                co_return false;
            }
        };
        // Each deletion starts at once (tasks run until their first wait); then every one is awaited.
        std::vector<QCoro::Task<bool>> running;
        running.reserve(std::size_t(roomIds.size()));
        for (const QString& id : roomIds)
            running.push_back(deleteOne(rooms, id));
        // `running[i]` belongs to `roomIds[i]`, so failures keep the given order whichever ends
        // first. For a, b, c with b failing: `deleted` is 2, `failed` holds b, and both snack bars
        // follow.
        for (std::size_t i = 0; i < running.size(); ++i) {
            const bool deleted = co_await std::move(running[i]);
            if (deleted)
                ++outcome.deleted;
            else
                outcome.failed.append(roomIds[qsizetype(i)]);
        }
    } catch (...) {
        vlog::warn("Background delete operation error: ", errorText(std::current_exception()));
        if (*life)
            notice(QStringLiteral("삭제 작업 중 오류가 발생했습니다"), 3000, common::SnackBarColor::red);
        co_return outcome;
    }
    // With the screen gone nothing is reported, but the caller still gets the counts.
    if (!*life)
        co_return outcome;
    if (outcome.deleted > 0)
        notice(deletedMessage(outcome.deleted), 2000, common::SnackBarColor::green);
    if (!outcome.failed.isEmpty()) {
        const QStringList failed = outcome.failed;
        // The button may be pressed after this object is gone, hence the check at the press. The
        // retry runs this same method on the failed ids, so it can offer a further retry.
        common::SnackBarAction retry{retryLabel, [this, life, failed] {
                                         if (*life)
                                             async::runDetached([this, failed] { return performBackgroundDeletion(failed); },
                                                                "chat room deletion retry");
                                     }};
        notice(failedMessage(int(failed.size())), 3000, common::SnackBarColor::orange, std::move(retry));
    }
    co_return outcome;
}

} // namespace vantorel::command
