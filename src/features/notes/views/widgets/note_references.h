#pragma once

#include "features/notes/models/note_reference.h"

#include <QList>
#include <functional>

class QWidget;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::common {
class NoteReferencesPanel;
}

namespace vantorel::notes {

// The side panel of the notes an answer used: a card opens that note's
// preview, and its author comes from the creator's profile.
common::NoteReferencesPanel* noteReferencesPanel(state::ProviderContainer& container, QList<NoteReference> references,
                                                 std::function<void()> onClose, QWidget* parent = nullptr);

} // namespace vantorel::notes
