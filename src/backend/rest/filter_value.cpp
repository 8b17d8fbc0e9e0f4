/*
 * Converts a timestamp to filter text through timeutil's ISO formatter.
 */
#include "backend/rest/filter_value.h"

#include "core/time.h"

namespace vantorel::backend {

FilterValue::FilterValue(const QDateTime& moment) : text_(timeutil::toIso(moment)) {}

} // namespace vantorel::backend
