/*
 * Holds what a chat screen currently shows and how it will answer: the search modes, the chosen
 * model, the room's entries and the chat model built for it. Setters change a field and then emit
 * changed(). Choosing a model also starts a detached set-up task. Because such tasks can outlast
 * the object, they share a life flag that the destructor clears, and they test it before using
 * members again.
 */
#include "features/command/view_models/chat/chat_view_state.h"

#include "backend/auth/auth_types.h"
#include "common/ai_services/llm_model_service.h"
#include "common/ai_services/service_addresses.h"
#include "common/services/backend_providers.h"
#include "common/services/environment.h"
#include "common/services/signed_in_user.h"
#include "core/async/completion.h"
#include "core/async/detached.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/users/view_models/user_view_model.h"

namespace vantorel::command {

using common::ai::LLMModelService;

ChatViewState::ChatViewState(state::ProviderContainer& container, Screen screen, QObject* parent)
    : QObject(parent),
      container_(container),
      screen_(screen),
      selectedModel_(LLMModelService::defaultLabel),
      chatService_(common::ai::chatBackendRoot(container.read(common::environmentProvider)))
{
}

ChatViewState::~ChatViewState() { *life_ = false; }

void ChatViewState::setWebSearchMode(bool on)
{
    webSearch_ = on;
    emit changed();
}

void ChatViewState::setNoteSearchMode(bool on)
{
    // Note search cannot be switched on with the default model; switching it off is still allowed.
    // A refused call emits nothing.
    if (on && selectedModel_ == LLMModelService::defaultLabel)
        return;
    noteSearch_ = on;
    emit changed();
}

void ChatViewState::setSpaceSearch(const QStringList& spaceIds)
{
    // An empty list passes even with the default model, since it clears the selection and turns
    // space search off.
    if (!spaceIds.isEmpty() && selectedModel_ == LLMModelService::defaultLabel)
        return;
    selectedSpaceIds_ = spaceIds;
    spaceSearch_ = !spaceIds.isEmpty();
    emit changed();
}

void ChatViewState::setSelectedModel(const QString& label)
{
    selectedModel_ = label;
    emit changed();
    // The lambda holds its own copy of the flag, so it can tell that the state is gone without
    // touching this.
    async::runDetached([this, life = life_]() -> QCoro::Task<> {
        if (*life)
            co_await initializeChat();
    }, "chat start-up");
}

void ChatViewState::showRoom(std::optional<QString> chatId, QList<ChatEntry> entries)
{
    currentChatId_ = std::move(chatId);
    conversation_ = std::move(entries);
    // A Run stores the generation it was sent under, so raising it here marks earlier runs as
    // belonging to a room shown before.
    ++conversationGeneration_;
    emit changed();
    emit scrollToBottomRequested(false, true);
}

void ChatViewState::setChat(std::shared_ptr<common::ai::ChatModel> chat, QString failure)
{
    chat_ = std::move(chat);
    chatFailure_ = std::move(failure);
}

std::optional<QString> ChatViewState::signedInUserId() const
{
    // Yields a user id only if the auth state has a value and that value holds a user; otherwise
    // the result is nullopt.
    const auto auth = container_.read(common::authStateProvider);
    if (const auto* user = auth.valueOrNull(); user && user->has_value())
        return (*user)->id;
    return std::nullopt;
}

bool ChatViewState::hasProfile(const QString& userId) const
{
    return container_.read(users::usersProvider(userId)).hasValue();
}

QCoro::Task<bool> ChatViewState::awaitProfile(QString userId)
{
    const auto provider = users::usersProvider(userId);
    if (container_.read(provider).isLoading()) {
        async::Completion<void> loaded;
        auto subscription = container_.listen(provider, [loaded](const auto& value) mutable {
            if (!value.isLoading())
                loaded.setValue();
        });
        // Read again after subscribing, so it waits only if the load is still going on. The
        // subscription stays in scope until the wait is over.
        if (container_.read(provider).isLoading())
            co_await loaded;
    }
    co_return hasProfile(userId);
}

QCoro::Task<> ChatViewState::createChat()
{
    const auto life = life_;
    // Copied before the wait, so the key and the model built from it belong to the same label even
    // if the selection changes meanwhile.
    const QString label = selectedModel_;
    std::optional<Secret> key;
    std::exception_ptr failure;
    try {
        key = co_await LLMModelService::getApiKey(common::backendClient(container_), label);
    } catch (...) {
        // Held back instead of passing straight through, so that the life flag is tested before
        // the failure is stored and thrown again.
        failure = std::current_exception();
    }
    if (!*life)
        co_return;
    if (failure) {
        // Kept, so that a question says which key is missing.
        setChat(nullptr, messageOf(failure));
        std::rethrow_exception(failure);
    }
    setChat(LLMModelService::createChatModel(container_.read(common::environmentProvider), *key, label));
}

void ChatViewState::snackBar(const QString& message, int milliseconds)
{
    if (isShown())
        emit snackBarRequested(message, milliseconds);
}

} // namespace vantorel::command
