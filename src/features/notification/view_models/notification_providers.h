#pragma once

#include "core/state/async_providers.h"

#include <QMap>
#include <QString>

namespace vantorel::notification {

// By user id: the number of the user's unread notices (0 when it cannot be
// read). Computed on first read and again only when invalidated.
extern const state::Family<state::FutureProvider<int>, QString> unreadCountProvider;

// By user id: {"postCount", "commentCount", "mergeRequestCount"}: the user's
// board posts, board comments and merge requests. A failed count makes the value an error.
extern const state::Family<state::FutureProvider<QMap<QString, int>>, QString> userStatsProvider;

} // namespace vantorel::notification
