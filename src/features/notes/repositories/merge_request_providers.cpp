/*
 * Exposes the repository's merge request and fork reads as provider families, keyed by note, user,
 * fork or request id. Each builder takes the shared repository with read and hands its key to one
 * repository method. Three families pass on live streams, while the single request is a one-time
 * read.
 */
#include "features/notes/repositories/merge_request_providers.h"

#include "common/services/signed_in_user.h"
#include "features/notes/repositories/note_providers.h"

namespace vantorel::notes {

const state::Family<state::StreamProvider<QList<MergeRequestModel>>, QString> mergeRequestsProvider =
    state::StreamProvider<QList<MergeRequestModel>>::family<QString>(
        [](state::Ref& ref, const QString& noteId) { return ref.read(noteRepository)->streamMergeRequests(noteId); });

const state::Family<state::StreamProvider<QList<MergeRequestModel>>, QString> userMergeRequestsProvider =
    state::StreamProvider<QList<MergeRequestModel>>::family<QString>([](state::Ref& ref, const QString& userId) {
        // The watched id is not part of the query, which filters by the key alone.
        ref.watch(common::signedInUserIdProvider); // read afresh for every account
        return ref.read(noteRepository)->streamUserMergeRequests(userId);
    });

const state::Family<state::StreamProvider<NoteModel>, QString> selectedForkProvider =
    state::StreamProvider<NoteModel>::family<QString>(
        [](state::Ref& ref, const QString& forkId) { return ref.read(noteRepository)->streamForkNote(forkId); });

// After updateMergeRequestStatus this value still holds the old status until it is invalidated.
const state::Family<state::FutureProvider<MergeRequestModel>, QString> selectedMergeRequestProvider =
    state::FutureProvider<MergeRequestModel>::family<QString>(
        [](state::Ref& ref, const QString& requestId) { return ref.read(noteRepository)->getMergeRequest(requestId); });

} // namespace vantorel::notes
