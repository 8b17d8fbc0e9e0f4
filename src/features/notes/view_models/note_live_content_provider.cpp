/*
 * Defines two providers per note: one holds a function that yields the editor's content, the other
 * calls it when built.
 */
#include "features/notes/view_models/note_live_content_provider.h"

namespace vantorel::notes {

const state::Family<state::StateProvider<NoteLiveContentSource>, QString> noteLiveContentSourceProvider =
    state::StateProvider<NoteLiveContentSource>::family<QString>(
        [](state::Ref&, const QString&) { return NoteLiveContentSource(); });

const state::Family<state::StateProvider<std::optional<QJsonArray>>, QString> noteLiveContentProvider =
    state::StateProvider<std::optional<QJsonArray>>::family<QString>(
        [](state::Ref& ref, const QString& noteId) {
            // Watching, not just reading, makes the content follow a newly set source. An empty
            // std::function would throw if called, hence the test.
            const NoteLiveContentSource source = ref.watch(noteLiveContentSourceProvider(noteId));
            return source ? source() : std::optional<QJsonArray>();
        });

} // namespace vantorel::notes
