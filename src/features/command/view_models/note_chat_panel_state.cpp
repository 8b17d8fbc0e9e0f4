/*
 * Drives the chat panel beside a note or PDF: start-up loads the context, then makes the chat
 * model and a new memory, and writes the context's preamble into that memory before the rooms
 * load. Later questions go through the context for fresh note text or PDF passages. Awaiting code
 * holds its own copy of the life flag and tests it before touching members again, while shown_
 * stops further work for a closed panel.
 */
#include "features/command/view_models/note_chat_panel_state.h"

#include "common/ai_services/chat_initialization_service.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/command/view_models/chat/chat_controls.h"
#include "features/command/view_models/llm_chat_view_models.h"

#include <QTimer>

namespace vantorel::command {

// The context gets a callback instead of a memory, since none exists until initializeChat() sets
// one and later chats replace it.
NoteChatPanelState::NoteChatPanelState(state::ProviderContainer& container, std::optional<QString> noteId,
                                       std::optional<QString> pdfId, QObject* parent)
    : ChatViewState(container, Screen::panel, parent),
      context_(std::make_unique<NoteChatPanelContext>(container, NoteChatPanelContext::Inputs{std::move(noteId), std::move(pdfId)},
                                                      [this] { return memory().get(); }))
{
    connect(context_.get(), &NoteChatPanelContext::contextChanged, this, &ChatViewState::changed);
}

void NoteChatPanelState::start()
{
    // With this as the timer's context object, destroying the state first drops the call; after
    // that the life flag takes over.
    QTimer::singleShot(0, this, [this] {
        async::runDetached([this, life = life_]() -> QCoro::Task<> {
            if (!*life || !shown_)
                co_return;
            // The context has to load before the chat: setBasicContext() skips an empty preamble,
            // so the reverse order would seed the memory without the note or PDF.
            co_await context_->loadCurrentContext();
            if (*life && shown_)
                co_await initializeChat();
        }, "note chat panel start-up");
    });
}

void NoteChatPanelState::setInputs(std::optional<QString> noteId, std::optional<QString> pdfId)
{
    context_->setInputs({std::move(noteId), std::move(pdfId)});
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
    // The life flag is tested first because shown_ is itself a member and may only be read while
    // the object exists.
    if (!*life || !shown_)
        co_return;
    co_await createChat();
    if (!*life)
        co_return;
    // A panel closed during createChat() still gets a memory, but neither the preamble nor the
    // room list.
    auto memory = common::ai::ChatInitializationService::initializeMemory();
    setMemory(memory);
    if (shown_)
        context_->setBasicContext(*memory);
    if (*life && shown_)
        co_await container().notifier(llmChatRoomProvider).loadChatRooms(*userId);
    if (*life)
        emit changed();
}

QCoro::Task<> NoteChatPanelState::preserveMemoryOnModeSwitch()
{
    co_await rebuildMemoryFromRoom(*this, life_);
}

void NoteChatPanelState::seedMemoryContext(common::ai::ConversationMemory& memory)
{
    context_->setBasicContext(memory);
}

QCoro::Task<> NoteChatPanelState::refreshContext()
{
    co_await context_->refreshBeforeNoteQuestion();
}

QCoro::Task<QList<QJsonObject>> NoteChatPanelState::searchPdfPassages(QString question)
{
    co_return co_await context_->searchPdfPassages(std::move(question));
}

std::optional<QString> NoteChatPanelState::pdfFileName() const
{
    const std::optional<pdfviewer::PdfDocumentRow>& row = context_->currentPdfInfo();
    if (!row)
        return std::nullopt;
    const QJsonValue name = row->value(QStringLiteral("file_name"));
    return name.isString() ? std::optional(name.toString()) : std::nullopt;
}

void NoteChatPanelState::attachWebContentPanel(WebContentPanelState& panel)
{
    // The signal reports only later lists, so the current one is handed over directly. With the
    // panel as receiver, Qt drops the connection when the panel is destroyed, and target is not
    // used after that.
    panel.setCitedPages(urlResults_);
    connect(this, &NoteChatPanelState::urlResultsChanged, &panel, [this, target = &panel] { target->setCitedPages(urlResults_); });
}

void NoteChatPanelState::publishUrls(const common::ai::ChatResponse& urls)
{
    urlResults_ = urls.referencedUrls;
    emit urlResultsChanged();
}

} // namespace vantorel::command
