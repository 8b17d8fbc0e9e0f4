/*
 * Setters for the panel's view flags, each emitting changed() only when the stored value really
 * differs, so repeating a call with the same value sends no signal to the listeners.
 */
#include "features/command/view_models/note_chat_panel_state.h"

namespace vantorel::command {

namespace {
bool change(bool& field, bool value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void NoteChatPanelState::setWebContentPanelOpen(bool open)
{
    if (change(webContentPanelOpen_, open))
        emit changed();
}

void NoteChatPanelState::setSpaceFilesPanelOpen(bool open)
{
    if (change(spaceFilesPanelOpen_, open))
        emit changed();
}

void NoteChatPanelState::setGeneratingMindMap(bool generating)
{
    if (change(generatingMindMap_, generating))
        emit changed();
}

} // namespace vantorel::command
