#pragma once

#include "core/state/async_providers.h"
#include "features/calendar/models/project_model.h"

#include <QList>

namespace vantorel::calendar {

// The signed-in user's projects, live; a stream that delivers nothing while
// nobody is signed in. Disposed with its last watcher; invalidating it opens
// the streams again, so the list (todos included) is read afresh.
extern const state::StreamProvider<QList<ProjectModel>> projectsStreamProvider;

} // namespace vantorel::calendar
