#include "features/command/view_models/note_chat_panel_state.h"

#include "common/ai_services/chat_initialization_service.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/command/view_models/llm_chat_view_models.h"
#include "features/notes/view_models/note_live_content_provider.h"

#include <QTimer>

namespace vantorel::command {

NoteChatPanelState::NoteChatPanelState(state::ProviderContainer& container, std::optional<QString> noteId,
                                       std::optional<QString> pdfId, std::shared_ptr<NoteChatPanelContext> context,
                                       QObject* parent)
    : ChatViewState(container, Screen::panel, parent),
      noteId_(std::move(noteId)),
      pdfId_(std::move(pdfId)),
      context_(std::move(context))
{
    contextType_ = pdfId_ ? ContextType::pdf : noteId_ ? ContextType::note : ContextType::none;
}

void NoteChatPanelState::start()
{
    QTimer::singleShot(0, this, [this] {
        async::runDetached([this, life = life_]() -> QCoro::Task<> {
            if (!*life || !shown_)
                co_return;
            if (context_)
                co_await context_->loadCurrentContext(*this);
            if (*life && shown_)
                co_await initializeChat();
        }, "note chat panel start-up");
    });
}

QCoro::Task<> NoteChatPanelState::initializeChat()
{
    const auto life = life_;
    if (!shown_)
        co_return;
    const std::optional<QString> userId = signedInUserId();
    if (!userId) {
        vlog::info("User is not logged in");
        co_return;
    }
    // A panel opened while the profile still loads waits for it.
    if (!co_await awaitProfile(*userId)) {
        vlog::info("User profile not found");
        co_return;
    }
    if (!*life || !shown_)
        co_return;
    co_await createChat();
    if (!*life)
        co_return;
    auto memory = common::ai::ChatInitializationService::initializeMemory();
    setMemory(memory);
    if (context_ && shown_)
        co_await context_->setBasicContext(*this, *memory);
    if (*life && shown_)
        co_await container().notifier(llmChatRoomProvider).loadChatRooms(*userId);
    if (*life)
        emit changed();
}

QCoro::Task<> NoteChatPanelState::refreshContext()
{
    if (contextType_ != ContextType::note || !noteId_)
        co_return;
    const std::optional<QJsonArray> live = container().read(notes::noteLiveContentProvider(*noteId_));
    if (!live)
        co_return;
    liveNoteDelta_ = live;
    if (context_ && memory())
        co_await context_->refreshNoteContext(*this, *memory());
}

std::optional<QString> NoteChatPanelState::pdfFileName() const
{
    if (!currentPdfInfo_)
        return std::nullopt;
    const QVariant name = currentPdfInfo_->value(QStringLiteral("file_name"));
    return name.isValid() && !name.isNull() ? std::optional(name.toString()) : std::nullopt;
}

void NoteChatPanelState::publishUrls(const common::ai::ChatResponse& urls)
{
    urlResults_ = urls.referencedUrls;
    emit urlResultsChanged();
}

} // namespace vantorel::command
