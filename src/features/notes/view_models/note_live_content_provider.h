#pragma once

#include "core/state/value_providers.h"

#include <QJsonArray>
#include <QString>
#include <optional>

namespace vantorel::notes {

// By note id: the Delta operations of the open note as the editor shows them
// right now (null until the editor first sets them). The editor writes it on
// every change; the note chat panel reads it to answer over what is on screen.
extern const state::Family<state::StateProvider<std::optional<QJsonArray>>, QString> noteLiveContentProvider;

} // namespace vantorel::notes
