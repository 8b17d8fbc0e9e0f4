/*
 * Publishes the one note repository and the reads built on it. noteRepository creates it over the
 * container's backend client, and the three families read it and forward their key to one method
 * each, two as live streams and one as a computed count.
 */
#include "features/notes/repositories/note_providers.h"

#include "common/services/backend_providers.h"

namespace vantorel::notes {

const state::Provider<std::shared_ptr<NoteRepository>> noteRepository(
    [](state::Ref& ref) { return std::make_shared<NoteRepository>(common::backendClient(ref)); });

const state::Family<state::StreamProvider<QList<NoteRelationModel>>, QString> noteRelationsProvider =
    state::StreamProvider<QList<NoteRelationModel>>::family<QString>(
        [](state::Ref& ref, const QString& userId) { return ref.read(noteRepository)->fetchNoteRelations(userId); });

// getQuotesCount answers 0 when its request fails, so this future then holds 0 and not an error.
const state::Family<state::FutureProvider<int>, QString> noteQuotesProvider =
    state::FutureProvider<int>::family<QString>(
        [](state::Ref& ref, const QString& noteId) { return ref.read(noteRepository)->getQuotesCount(noteId); });

const state::Family<state::StreamProvider<NoteModel>, QString> selectedNoteProvider =
    state::StreamProvider<NoteModel>::family<QString>(
        [](state::Ref& ref, const QString& noteId) { return ref.read(noteRepository)->streamNote(noteId); });

} // namespace vantorel::notes
