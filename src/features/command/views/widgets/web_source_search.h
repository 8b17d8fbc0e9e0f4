#pragma once

#include "common/web_search/web_search_types.h"

#include <QCoroTask>
#include <QList>

class QWidget;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

// The web search dialog over `parent`'s window, awaited: the results the user
// chose there, none when it was cancelled. The caller checks that it still
// exists before using them.
QCoro::Task<QList<common::web::WebSearchResult>> chooseWebSources(state::ProviderContainer& container, QWidget* parent);

} // namespace vantorel::command
