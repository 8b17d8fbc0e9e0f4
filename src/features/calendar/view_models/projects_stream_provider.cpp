/*
 * Opens the project stream for the signed-in user and, because it watches the sign-in state and
 * the repository, builds it again when either changes.
 */
#include "features/calendar/view_models/projects_stream_provider.h"

#include "common/services/signed_in_user.h"
#include "features/calendar/repositories/project_repository.h"

namespace vantorel::calendar {

const state::StreamProvider<QList<ProjectModel>> projectsStreamProvider =
    state::StreamProvider<QList<ProjectModel>>::autoDispose([](state::Ref& ref) {
        const state::AsyncValue<std::optional<backend::User>> signedIn = ref.watch(common::authStateProvider);
        const std::optional<backend::User>* user = signedIn.valueOrNull();
        // Two cases end here: no sign-in state yet, and a known state without a user.
        if (!user || !*user)
            return state::Stream<QList<ProjectModel>>([](auto) { return std::function<void()>(); });
        return ref.watch(projectRepository)->getProjectsStream((*user)->id);
    });

} // namespace vantorel::calendar
