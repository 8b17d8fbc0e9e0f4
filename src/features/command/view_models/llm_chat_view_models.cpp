/*
 * Connects the chat room and message providers to the command repository. Room changes are written
 * first and the whole list is then fetched again, so the state mirrors what the repository returns
 * instead of being patched locally. Messages go straight between caller and repository. Both
 * classes get repository_ in build(), which must therefore run before their other methods.
 */
#include "features/command/view_models/llm_chat_view_models.h"

#include "common/services/signed_in_user.h"
#include "features/command/repo/command_repository.h"

namespace vantorel::command {

// The extern declarations in the header give these const objects external linkage; without them
// each would be visible in this file only.
const state::AsyncNotifierProvider<LlmChatRoomViewModel> llmChatRoomProvider;
const state::AsyncNotifierProvider<LlmChatMeesageViewModel> llmChatMessagesProvider;

QCoro::Task<QList<LlmChatModel>> LlmChatRoomViewModel::build()
{
    repository_ = ref().read(commandRepoProvider);
    co_return QList<LlmChatModel>{};
}

QCoro::Task<> LlmChatRoomViewModel::loadChatRooms(QString userId)
{
    // Holds a reference to the object across the suspension, so repository_ and the state still
    // exist when the fetch returns.
    const auto self = shared_from_this();
    setState(state::AsyncValue<QList<LlmChatModel>>::loading());
    std::exception_ptr failure;
    QList<LlmChatModel> rooms;
    try {
        rooms = co_await repository_->fetchChatRooms(userId);
    } catch (...) {
        failure = std::current_exception();
    }
    // The notifier may have been unmounted during the fetch; its result is then dropped.
    if (!mounted())
        co_return;
    setState(failure ? state::AsyncValue<QList<LlmChatModel>>::error(state::errorFrom(failure))
                     : state::AsyncValue<QList<LlmChatModel>>::data(rooms));
}

QCoro::Task<QString> LlmChatRoomViewModel::createChatRoom(QString userId, QString title)
{
    const auto self = shared_from_this();
    const QString id = co_await repository_->createChatRoom(userId, title);
    // A failed reload is stored as the error state and not thrown, so the new room's id still
    // reaches the caller. If the creation itself throws, no reload takes place.
    co_await loadChatRooms(userId);
    co_return id;
}

QCoro::Task<> LlmChatRoomViewModel::reloadSignedInUser()
{
    const state::AsyncValue<std::optional<backend::User>> auth = ref().read(common::authStateProvider);
    const std::optional<backend::User>* user = auth.valueOrNull();
    // Two levels are checked: the pointer is null when there is no auth value, and the optional is
    // empty when nobody is signed in.
    if (!user || !*user)
        throw Error(QStringLiteral("No signed-in user to reload the chat rooms of"), QStringLiteral("signed_out"));
    const QString userId = (*user)->id;
    co_await loadChatRooms(userId);
}

QCoro::Task<> LlmChatRoomViewModel::updateChatRoomTitle(QString chatId, QString title)
{
    // Also covers reloadSignedInUser(), which takes no reference of its own.
    const auto self = shared_from_this();
    co_await repository_->updateChatRoomTitle(chatId, title);
    co_await reloadSignedInUser();
}

QCoro::Task<> LlmChatRoomViewModel::updateChatRoomSaveStatus(QString chatId, bool isSave)
{
    const auto self = shared_from_this();
    // If this throws, the reload is skipped and the list stays as it was.
    co_await repository_->updateChatRoomSaveStatus(chatId, isSave);
    co_await reloadSignedInUser();
}

QCoro::Task<> LlmChatRoomViewModel::deleteChatRoom(QString chatId)
{
    const auto self = shared_from_this();
    co_await repository_->deleteChatRoom(chatId);
    co_await reloadSignedInUser();
}

QCoro::Task<QList<LlmChatMessageModel>> LlmChatMeesageViewModel::build()
{
    repository_ = ref().read(commandRepoProvider);
    co_return QList<LlmChatMessageModel>{};
}

QCoro::Task<> LlmChatMeesageViewModel::addMessage(LlmChatMessageModel message)
{
    const auto self = shared_from_this();
    co_await repository_->saveMessage(std::move(message));
}

QCoro::Task<QList<LlmChatMessageModel>> LlmChatMeesageViewModel::loadMessages(QString chatId, QString userId)
{
    const auto self = shared_from_this();
    // The messages are returned without touching the state, and a fetch error passes to the
    // caller.
    co_return co_await repository_->fetchMessages(chatId, userId);
}

} // namespace vantorel::command
