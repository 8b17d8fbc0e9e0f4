#pragma once

#include "core/state/async_providers.h"
#include "features/notes/models/merge_request_model.h"
#include "features/notes/models/note_model.h"

#include <QList>
#include <QString>

// What the merge screens read. Once read, each lives as long as the window's
// provider container; each key has its own subscription.
namespace vantorel::notes {

// By note id: the note's merge requests, live.
extern const state::Family<state::StreamProvider<QList<MergeRequestModel>>, QString> mergeRequestsProvider;
// By user id: the user's own requests, live, newest first.
extern const state::Family<state::StreamProvider<QList<MergeRequestModel>>, QString> userMergeRequestsProvider;
// By fork id: the fork as a note, live ("Fork not found" once it is gone).
extern const state::Family<state::StreamProvider<NoteModel>, QString> selectedForkProvider;
// By request id: the request, read once until invalidated.
extern const state::Family<state::FutureProvider<MergeRequestModel>, QString> selectedMergeRequestProvider;

} // namespace vantorel::notes
