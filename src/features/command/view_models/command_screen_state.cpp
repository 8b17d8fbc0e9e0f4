/*
 * Starts the command screen's chat and keeps one key for each listed room. start() reads the
 * mind-map page and schedules asyncInit(), which runs startChat(): user, profile, rooms and chat,
 * then memory, then keys. The coroutines copy life_ before they suspend and read the copy
 * afterwards, because the screen may be destroyed while they wait.
 */
#include "features/command/view_models/command_screen_state.h"

#include "common/ai_services/chat_initialization_service.h"
#include "core/async/detached.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/command/view_models/llm_chat_view_models.h"
#include "platform/app_paths/assets_dir.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace vantorel::command {

CommandScreenState::CommandScreenState(state::ProviderContainer& container, QObject* parent)
    : ChatViewState(container, Screen::command, parent)
{
}

std::optional<QString> CommandScreenState::loadMarkmapHtmlContent()
{
    // The static runs its reader once, so a failed first read is kept as well: later calls return
    // nullopt without trying the file again.
    static const std::optional<QString> page = [] () -> std::optional<QString> {
        QFile file(QDir(platform::assetsDir()).filePath(QStringLiteral("markmap/index.html")));
        if (!file.open(QIODevice::ReadOnly)) {
            vlog::warn("마인드맵 HTML 로드 실패: ", file.errorString());
            return std::nullopt;
        }
        return QString::fromUtf8(file.readAll());
    }();
    return page;
}

void CommandScreenState::start()
{
    markmapHtml_ = loadMarkmapHtmlContent();
    // With `this` as the timer's context, the call is dropped if the screen is destroyed before
    // the event loop gets to it.
    QTimer::singleShot(0, this, [this] { async::runDetached([this] { return asyncInit(); }, "command screen start-up"); });
}

QCoro::Task<> CommandScreenState::asyncInit()
{
    const auto life = life_;
    try {
        co_await startChat();
    } catch (...) {
        vlog::warn("Initialization error: ", errorText(std::current_exception()));
    }
    if (!*life)
        co_return;
    // Reached after a failed start-up too, since the error was caught and logged above; true means
    // the attempt has ended, not that a chat exists.
    initialized_ = true;
    emit changed();
}

QCoro::Task<> CommandScreenState::startChat()
{
    const auto life = life_;
    const std::optional<QString> userId = signedInUserId();
    if (!userId)
        throw Error(QStringLiteral("User is not logged in"));
    co_await awaitProfile(*userId);
    if (!*life)
        co_return;
    co_await initializeChat();
    if (*life)
        initializeListItemKeys();
}

QCoro::Task<> CommandScreenState::initializeChat()
{
    const auto life = life_;
    const std::optional<QString> userId = signedInUserId();
    if (!userId) {
        vlog::info("User is not logged in");
        co_return;
    }
    if (!hasProfile(*userId)) {
        vlog::info("User profile not found");
        co_return;
    }
    // A failed fetch ends up in the provider's error state instead of being thrown, so the chat is
    // still created without a room list.
    co_await container().notifier(llmChatRoomProvider).loadChatRooms(*userId);
    if (!*life)
        co_return;
    co_await createChat();
    if (!*life)
        co_return;
    auto memory = common::ai::ChatInitializationService::initializeMemory();
    std::optional<QString> question;
    // Pairs each answer with the latest question before it. Human A, human B, ai C, ai D saves
    // only B with C: B replaces A, and D finds no question left.
    for (const ChatEntry& entry : conversation()) {
        if (entry.contains(ChatEntry::human)) {
            question = entry.text(ChatEntry::human);
        } else if (entry.contains(ChatEntry::ai) && question) {
            memory->saveContext({{QStringLiteral("input"), *question}}, {{QStringLiteral("output"), entry.text(ChatEntry::ai)}});
            question.reset();
        }
    }
    setMemory(std::move(memory));
    emit changed();
    emit inputFocusRequested();
}

void CommandScreenState::initializeListItemKeys()
{
    const auto rooms = container().read(llmChatRoomProvider);
    // nextKey_ is not reset with the list, so rebuilding three rooms turns keys 1, 2, 3 into 4, 5,
    // 6 and no old key is reused.
    listItemKeys_.clear();
    if (const auto* list = rooms.valueOrNull()) {
        for (qsizetype i = 0; i < list->size(); ++i)
            listItemKeys_.append(nextKey_++);
    }
    emit changed();
}

QCoro::Task<> CommandScreenState::onChatRoomSelected(LlmChatModel room)
{
    if (room.id)
        co_await reopenRoom(*room.id);
}

} // namespace vantorel::command
