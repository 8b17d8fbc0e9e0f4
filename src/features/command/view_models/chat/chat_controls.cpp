/*
 * Applies model and search-mode changes under a policy that differs by screen. The host owns the
 * state: each change reads a copy of the fields, edits it and applies the whole copy. The web,
 * note and space switches first rebuild the conversation memory from the stored room and change
 * nothing if that fails. Since the host's fields can change during a wait, they are read again
 * afterwards. A shared life flag tells a resumed coroutine whether this object still exists.
 */
#include "features/command/view_models/chat/chat_controls.h"

#include "common/ai_services/llm_model_service.h"
#include "core/error_text.h"
#include "core/log.h"
#include "features/command/view_models/chat/chat_room_replay.h"

namespace vantorel::command {

namespace {

bool isInstant(const QString& label) { return label == common::ai::LLMModelService::defaultLabel; }

const QString publicScopeLabel = QStringLiteral("전체");
constexpr int spacesChosenMs = 4000;

} // namespace

// Choosing "instant" here clears all three modes and the chosen spaces, the web button stops
// responding, and the note and space switches show a refusal instead.
ChatControlsPolicy ChatControlsPolicy::notePanel()
{
    ChatControlsPolicy policy;
    policy.instantSwitchesEveryModeOff = true;
    policy.webInertUnderInstant = true;
    policy.refusesUnderInstant = true;
    policy.privateScopeLabel = QStringLiteral("내 노트만");
    return policy;
}

// Space mode is tied to the space files panel here: choosing spaces opens it and reports the
// count, and leaving space mode closes it and clears the chosen web pages.
ChatControlsPolicy ChatControlsPolicy::commandScreen()
{
    ChatControlsPolicy policy;
    policy.refusesUnderInstant = true;
    policy.spaceFilesPanel = true;
    policy.privateScopeLabel = QStringLiteral("내 노트만");
    return policy;
}

// Turning one mode on turns the other two off. With no web content panel on offer, the visibility
// update returns before it touches that flag.
ChatControlsPolicy ChatControlsPolicy::drawer()
{
    ChatControlsPolicy policy;
    policy.webInertUnderInstant = true;
    policy.modesExcludeEachOther = true;
    policy.offersWebContentPanel = false;
    policy.privateScopeLabel = QStringLiteral("내것만");
    return policy;
}

// The return after the switch serves the space search case and also gives the function a result on
// every path.
ChatRefusalText refusalText(ChatRefusal refusal)
{
    switch (refusal) {
    case ChatRefusal::noteSearch:
        return {QStringLiteral("Note Search 이용이 불가합니다"),
                QStringLiteral("Note Search는 instant에서 사용할 수 없습니다.\n\ninstant에선 오직 웹 검색 기능을 제공합니다.\n\n"
                               "노트 검색 모드를 사용하려면 플래그십 모델 (OpenAI, Claude, Gemini 또는 Grok)을 선택하세요.")};
    case ChatRefusal::spaceSearch:
        break;
    }
    return {QStringLiteral("Space Search 이용이 불가합니다"),
            QStringLiteral("Space Search는 instant 모델에서 사용할 수 없습니다.\n\ninstant에선 오직 웹 검색 기능을 제공합니다.\n\n"
                           "Space Search 모드를 사용하려면 플래그십 모델 (OpenAI, Claude, Gemini 또는 Grok)을 선택하세요.")};
}

// Host and UI are held by reference, so both must outlive this object.
ChatControls::ChatControls(ChatControlsPolicy policy, ChatControlsHost& host, ChatControlsUi& ui)
    : policy_(std::move(policy)), host_(host), ui_(ui)
{
}

// Suspended coroutines hold their own copies of this shared flag. They are not cancelled; they see
// false on resuming and stop before using the destroyed object.
ChatControls::~ChatControls() { *life_ = false; }

QCoro::Task<> ChatControls::changeModel(QString label)
{
    if (label.isEmpty())
        co_return;
    ChatControlsFields fields = host_.controlsFields();
    fields.selectedModel = label;
    if (policy_.instantSwitchesEveryModeOff && isInstant(label)) {
        fields.isWebSearchMode = false;
        fields.isNoteSearchMode = false;
        fields.isSpaceSearchMode = false;
        fields.selectedSpaceIds.clear();
    } else {
        // Without the switch-everything-off rule only web search follows the model: off for
        // "instant", on for any other label. Note and space modes stay as they were.
        fields.isWebSearchMode = !isInstant(label);
    }
    // Applied before the chat is set up again, so the host already reports the new model by then.
    host_.applyControlsFields(fields);
    co_await host_.reinitializeChat();
}

QCoro::Task<> ChatControls::toggleWebSearchMode()
{
    // Tested before the rebuild, so a tap on an inert button loads nothing.
    if (!webButtonTappable())
        co_return;
    co_await flipAfterRebuild(&ChatControlsFields::isWebSearchMode);
}

QCoro::Task<> ChatControls::toggleNoteSearchMode()
{
    if (policy_.refusesUnderInstant && isInstant(host_.controlsFields().selectedModel)) {
        co_await ui_.showRefusal(ChatRefusal::noteSearch);
        co_return;
    }
    co_await flipAfterRebuild(&ChatControlsFields::isNoteSearchMode);
}

// The pointer to member picks which flag to flip, letting the web and note switches share one
// path.
QCoro::Task<> ChatControls::flipAfterRebuild(bool ChatControlsFields::*mode)
{
    // A local copy of the pointer, because after the await the object may be gone and its member
    // could not be read. Tests after a wait must use this copy.
    const auto life = life_;
    const bool rebuilt = co_await rebuildBeforeToggle();
    if (!rebuilt || !*life)
        co_return;
    // Read after the wait, not before, so that changes made while the messages were loading are
    // not overwritten.
    ChatControlsFields fields = host_.controlsFields();
    fields.*mode = !(fields.*mode);
    // Exclusion applies only when the flag has just become true; switching a mode off leaves the
    // others alone. With web on, turning note on gives note on, web and space off.
    if (policy_.modesExcludeEachOther && fields.*mode) {
        for (bool ChatControlsFields::*other : {&ChatControlsFields::isWebSearchMode, &ChatControlsFields::isNoteSearchMode,
                                                &ChatControlsFields::isSpaceSearchMode}) {
            if (other != mode)
                fields.*other = false;
        }
    }
    host_.applyControlsFields(fields);
    updateWebContentPanelVisibility();
}

QCoro::Task<> ChatControls::toggleSpaceSearchMode()
{
    const auto life = life_;
    {
        // The inner scope ends this copy's life before the rebuild, so stale fields cannot be used
        // further down.
        const ChatControlsFields fields = host_.controlsFields();
        // Switching space mode off is never refused, so that space mode
        // chosen some other way under "instant" can still be left.
        if (policy_.refusesUnderInstant && isInstant(fields.selectedModel) && !fields.isSpaceSearchMode) {
            co_await ui_.showRefusal(ChatRefusal::spaceSearch);
            co_return;
        }
    }
    const bool rebuilt = co_await rebuildBeforeToggle();
    if (!rebuilt || !*life)
        co_return;
    ChatControlsFields fields = host_.controlsFields();
    if (fields.isSpaceSearchMode) {
        fields.isSpaceSearchMode = false; // the chosen ids stay for the next time
        if (policy_.spaceFilesPanel)
            fields.showSpaceFilesPanel = false;
        host_.applyControlsFields(fields);
        updateWebContentPanelVisibility();
        if (policy_.spaceFilesPanel)
            host_.clearChosenWebPages();
        co_return;
    }
    // A cancelled dialog gives no value and an empty choice gives an empty list; both leave space
    // mode off.
    const std::optional<QStringList> chosen = co_await ui_.chooseSpaces();
    if (!*life || !chosen || chosen->isEmpty())
        co_return;
    turnSpacesOn(*chosen, false);
}

// Differs from the toggle in that it opens the chooser even when space mode is already on, so the
// spaces can be changed, and it makes no check for "instant".
QCoro::Task<> ChatControls::chooseSpacesFromSidebar()
{
    const auto life = life_;
    const bool rebuilt = co_await rebuildBeforeToggle();
    if (!rebuilt || !*life)
        co_return;
    const std::optional<QStringList> chosen = co_await ui_.chooseSpaces();
    if (!*life || !chosen || chosen->isEmpty())
        co_return;
    turnSpacesOn(*chosen, true);
}

void ChatControls::turnSpacesOn(const QStringList& spaceIds, bool fromSidebar)
{
    ChatControlsFields fields = host_.controlsFields();
    fields.selectedSpaceIds = spaceIds;
    fields.isSpaceSearchMode = true;
    if (policy_.modesExcludeEachOther || fromSidebar) {
        fields.isWebSearchMode = false;
        fields.isNoteSearchMode = false;
    }
    if (policy_.spaceFilesPanel)
        fields.showSpaceFilesPanel = true;
    if (fromSidebar) {
        // The sidebar route hides the reference and web content panels in the same update, so the
        // separate visibility step below is skipped for it.
        fields.showUrlReferences = false;
        fields.showNoteReferences = false;
        fields.showWebContentPanel = false;
    }
    host_.applyControlsFields(fields);
    if (policy_.spaceFilesPanel)
        ui_.showSnackBar(QString::number(spaceIds.size()) + QStringLiteral("개의 Space가 선택되었습니다"), spacesChosenMs);
    if (!fromSidebar)
        updateWebContentPanelVisibility();
}

// Wanted only with web and space modes off, a model other than "instant" and no space files panel
// in the way. Note search has no influence on it.
bool ChatControls::webContentPanelWanted(const ChatControlsPolicy& policy, const ChatControlsFields& fields)
{
    if (!policy.offersWebContentPanel)
        return false;
    if (policy.spaceFilesPanel && fields.showSpaceFilesPanel)
        return false;
    return !fields.isWebSearchMode && !fields.isSpaceSearchMode && !isInstant(fields.selectedModel);
}

void ChatControls::updateWebContentPanelVisibility()
{
    if (!policy_.offersWebContentPanel)
        return;
    ChatControlsFields fields = host_.controlsFields();
    const bool wanted = webContentPanelWanted(policy_, fields);
    // Returning when nothing differs spares the host a needless update.
    if (wanted == fields.showWebContentPanel)
        return;
    fields.showWebContentPanel = wanted;
    host_.applyControlsFields(fields);
}

void ChatControls::togglePublic()
{
    ChatControlsFields fields = host_.controlsFields();
    fields.isPublic = !fields.isPublic;
    host_.applyControlsFields(fields);
}

QString ChatControls::scopeLabel(const ChatControlsPolicy& policy, bool isPublic)
{
    return isPublic ? publicScopeLabel : policy.privateScopeLabel;
}

QString ChatControls::scopeLabel() const { return scopeLabel(policy_, host_.controlsFields().isPublic); }

// Under "instant" the button shows as active even though the stored web flag may be off.
bool ChatControls::webButtonActive() const
{
    const ChatControlsFields fields = host_.controlsFields();
    return fields.isWebSearchMode || isInstant(fields.selectedModel);
}

bool ChatControls::webButtonTappable() const
{
    return !(policy_.webInertUnderInstant && isInstant(host_.controlsFields().selectedModel));
}

// The flag is taken by value, so this coroutine keeps it alive and can test it after the load even
// when the owner is gone. Without a user or a room it returns normally, and a waiting mode switch
// goes ahead.
QCoro::Task<> rebuildMemoryFromRoom(ChatControlsHost& host, std::shared_ptr<bool> alive)
{
    const std::optional<QString> userId = host.controlsUserId();
    const std::optional<QString> chatId = host.controlsRoomId();
    if (!userId || !chatId)
        co_return;
    const QList<LlmChatMessageModel> messages = co_await host.loadRoomMessages(*chatId, *userId);
    // Another room opened meanwhile has its own memory.
    if (!*alive || host.controlsRoomId() != chatId)
        co_return;
    // The memory is reset only after the messages have arrived, so a failed load throws with the
    // old memory still intact.
    host.resetMemoryForReplay();
    replayExchanges(messages, [&host](const QString& question, const QString& answer) { host.rememberExchange(question, answer); });
}

QCoro::Task<> ChatControls::preserveMemoryOnModeSwitch()
{
    co_await rebuildMemoryFromRoom(host_, life_);
}

// Turns a failed rebuild into false, so callers drop the switch instead of receiving an exception.
QCoro::Task<bool> ChatControls::rebuildBeforeToggle()
{
    const auto life = life_;
    std::exception_ptr failure;
    try {
        co_await preserveMemoryOnModeSwitch();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        vlog::warn("Memory preservation error: ", errorText(failure));
        co_return false;
    }
    // False when the object was destroyed during the load, even though the load itself succeeded.
    co_return *life;
}

QCoro::Task<> ChatControls::startNewChat()
{
    co_await host_.startNewChat();
}

QCoro::Task<> ChatControls::selectExistingChatRoom(QString chatId)
{
    co_await host_.reopenRoom(std::move(chatId));
}

} // namespace vantorel::command
