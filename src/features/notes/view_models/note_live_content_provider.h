#pragma once

#include "core/state/value_providers.h"

#include <QJsonArray>
#include <QString>
#include <functional>
#include <optional>

namespace vantorel::notes {

// By note id: what gives the note's Delta operations as the editor shows
// them, set by the notes screen once it has shown the note's live content
// (null before). The operations are made only when someone reads them.
using NoteLiveContentSource = std::function<std::optional<QJsonArray>()>;
extern const state::Family<state::StateProvider<NoteLiveContentSource>, QString> noteLiveContentSourceProvider;

// By note id: the Delta operations of the open note as the editor shows them
// right now (null until the editor first sets them). The editor marks it
// stale on every change and it is built again from the source on its next
// read; the note chat panel reads it to answer over what is on screen.
extern const state::Family<state::StateProvider<std::optional<QJsonArray>>, QString> noteLiveContentProvider;

} // namespace vantorel::notes
