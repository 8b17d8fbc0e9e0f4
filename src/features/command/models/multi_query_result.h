#pragma once

#include "common/ai_services/multi_query_result.h"

namespace vantorel::command {

// The decomposition the assistant's prompts parse (common::ai).
using MultiQueryResult = common::ai::MultiQueryResult;

} // namespace vantorel::command
