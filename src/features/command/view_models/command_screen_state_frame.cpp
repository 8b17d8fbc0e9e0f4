/*
 * Holds the setters and signals behind the screen's layout and room list. Most setters go through
 * assign(), so changed() is emitted only when a value really differs and a view may write back
 * what it has just read. The web content panel's flag belongs to the chat state and is changed
 * through ChatControlsFields, while three of this screen's own flags are copied into and out of
 * those fields.
 */
#include "features/command/view_models/command_screen_state.h"

#include "common/web_search/web_content_providers.h"
#include "core/state/provider_container.h"
#include "features/command/view_models/chat/chat_controls.h"
#include "features/command/view_models/command_rooms.h"

#include <algorithm>

// The command screen's frame: sidebar, drawers, side panels and room list flags.
namespace vantorel::command {

namespace {

// Stores `value` in `field`; whether it changed.
template <typename T>
bool assign(T& field, T value)
{
    // The comparison comes before the move, because `value` can no longer be relied on once it is
    // moved from.
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace

void CommandScreenState::setSidebarWidth(double width)
{
    // Clamping comes before the comparison: 150 becomes 200 and 450 becomes 400, so dragging
    // further past a limit emits nothing.
    if (assign(sidebarWidth_, std::clamp(width, minSidebarWidth, maxSidebarWidth)))
        emit changed();
}

void CommandScreenState::setShowUrlReferences(bool on)
{
    if (assign(showUrlReferences_, on))
        emit changed();
}

void CommandScreenState::setShowNoteReferences(bool on)
{
    if (assign(showNoteReferences_, on))
        emit changed();
}

void CommandScreenState::openUrlReferences(const common::ai::ChatResponse& urls)
{
    currentUrlData_ = urls;
    showUrlReferences_ = true;
    showNoteReferences_ = false;
    showSpaceFilesPanel_ = false;
    emit changed();
    // Has to follow the flag changes above, since the panel's visibility is worked out from the
    // controls' fields, which include the space files flag.
    updateWebContentPanelVisibility();
    // Emitted last, so that a listener opening the drawer finds the data and flags already in
    // place.
    emit referencesDrawerRequested();
}

void CommandScreenState::openNoteReferences(const notes::ChatResponseWithNotes& notes)
{
    currentNoteData_ = notes;
    showNoteReferences_ = true;
    showUrlReferences_ = false;
    showSpaceFilesPanel_ = false;
    emit changed();
    // Same order as for web pages: flags first, then the visibility that depends on them, then the
    // drawer request.
    updateWebContentPanelVisibility();
    emit referencesDrawerRequested();
}

void CommandScreenState::setShowSpaceFilesPanel(bool on)
{
    if (assign(showSpaceFilesPanel_, on))
        emit changed();
}

void CommandScreenState::setSpaceFilesPanelCollapsed(bool on)
{
    if (assign(spaceFilesCollapsed_, on))
        emit changed();
}

void CommandScreenState::setShowSpaceFilesOverlay(bool on)
{
    if (assign(showSpaceFilesOverlay_, on))
        emit changed();
}

void CommandScreenState::setShowWebContentPanel(bool on)
{
    // Works on a copy of the fields and hands it back only when the flag differs, so an unchanged
    // value does not go through applyControlsFields().
    ChatControlsFields fields = controlsFields();
    if (assign(fields.showWebContentPanel, on))
        applyControlsFields(fields);
}

void CommandScreenState::setWebContentPanelCollapsed(bool on)
{
    if (assign(webContentCollapsed_, on))
        emit changed();
}

void CommandScreenState::setShowWebContentOverlay(bool on)
{
    if (assign(showWebContentOverlay_, on))
        emit changed();
}

void CommandScreenState::updateWebContentPanelVisibility()
{
    setShowWebContentPanel(ChatControls::webContentPanelWanted(ChatControlsPolicy::commandScreen(), controlsFields()));
}

// Must cover the same flags as writeScreenFlags(): one that is read but not written back would
// lose a change made in the fields.
void CommandScreenState::readScreenFlags(ChatControlsFields& fields) const
{
    fields.showSpaceFilesPanel = showSpaceFilesPanel_;
    fields.showUrlReferences = showUrlReferences_;
    fields.showNoteReferences = showNoteReferences_;
}

// Sets the members directly and emits nothing, so announcing the change is left to the caller.
void CommandScreenState::writeScreenFlags(const ChatControlsFields& fields)
{
    showSpaceFilesPanel_ = fields.showSpaceFilesPanel;
    showUrlReferences_ = fields.showUrlReferences;
    showNoteReferences_ = fields.showNoteReferences;
}

QCoro::Task<> CommandScreenState::startNewChat()
{
    co_await CommandRooms::startNewChatIn(*this);
}

void CommandScreenState::clearChosenWebPages()
{
    // The chosen pages live in a provider outside this object, so its other readers see them
    // cleared too.
    container().notifier(common::web::webContentProvider).clearWebContents();
}

void CommandScreenState::setCurrentChatSaved(bool saved)
{
    if (assign(currentChatSaved_, saved))
        emit changed();
}

void CommandScreenState::setMultiSelectMode(bool on)
{
    // Both results are gathered first so that leaving the mode with rooms ticked emits changed()
    // once, not twice. Entering the mode keeps the ticks, because `!on` stops the second assign
    // from running.
    const bool modeChanged = assign(multiSelect_, on);
    const bool unticked = !on && assign(selectedRoomIds_, QSet<QString>{});
    if (modeChanged || unticked)
        emit changed();
}

void CommandScreenState::setSelectedChatRoomIds(QSet<QString> ids)
{
    if (assign(selectedRoomIds_, std::move(ids)))
        emit changed();
}

void CommandScreenState::setChatRoomSelected(const QString& id, bool selected)
{
    // Ticking a ticked room or unticking an unticked one ends here without a signal.
    if (selected == selectedRoomIds_.contains(id))
        return;
    if (selected)
        selectedRoomIds_.insert(id);
    else
        selectedRoomIds_.remove(id);
    emit changed();
}

void CommandScreenState::setGeneratingMindMap(bool on)
{
    if (assign(generatingMindMap_, on))
        emit changed();
}

} // namespace vantorel::command
