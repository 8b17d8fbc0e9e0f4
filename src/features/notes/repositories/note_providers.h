#pragma once

#include "core/state/async_providers.h"
#include "core/state/value_providers.h"
#include "features/notes/models/note_model.h"
#include "features/notes/models/note_relation_model.h"
#include "features/notes/repositories/note_repository.h"

#include <QList>
#include <QString>
#include <memory>

// The notes library's shared values. Once read, each lives as long as the
// window's provider container; each key has its own subscription.
namespace vantorel::notes {

// The one repository of the container, over the window's backend client.
extern const state::Provider<std::shared_ptr<NoteRepository>> noteRepository;
// By user id: the user's links, live.
extern const state::Family<state::StreamProvider<QList<NoteRelationModel>>, QString> noteRelationsProvider;
// By note id: how often the note is linked; computed once until invalidated.
extern const state::Family<state::FutureProvider<int>, QString> noteQuotesProvider;
// By note id: the note, live ("Note not found" once it is gone).
extern const state::Family<state::StreamProvider<NoteModel>, QString> selectedNoteProvider;

} // namespace vantorel::notes
