/*
 * Stores a factory in the container that builds a command::NoteChatPanel from the inputs and
 * parent it is called with.
 */
#include "app/feature_seams.h"

#include "core/state/provider_container.h"
#include "features/command/views/note_chat_panel/note_chat_panel.h"
#include "features/notes/views/note_screen/note_chat_panel_factory.h"

namespace vantorel::app {

void provideFeatureSeams(state::ProviderContainer& container)
{
    // The factory captures the very container that holds it by reference, so a copy of it must not
    // be called after that container is gone.
    container.setState(notes::noteChatPanelFactoryProvider,
                       notes::NoteChatPanelFactory([&container](notes::NoteChatPanelInputs in, QWidget* parent) -> QWidget* {
                           return new command::NoteChatPanel(container, std::move(in.noteId), std::move(in.pdfId), std::move(in.onClose),
                                                             in.editorController, parent);
                       }));
}

} // namespace vantorel::app
