#include "features/notes/view_models/note_live_content_provider.h"

namespace vantorel::notes {

const state::Family<state::StateProvider<std::optional<QJsonArray>>, QString> noteLiveContentProvider =
    state::StateProvider<std::optional<QJsonArray>>::family<QString>(
        [](state::Ref&, const QString&) { return std::optional<QJsonArray>(); });

} // namespace vantorel::notes
