/*
 * Bundles a query with its rows and their mean similarity.
 */
#include "common/knowledge/query_search_result.h"

namespace vantorel::common::knowledge {

QuerySearchResult QuerySearchResult::of(QString query, QList<QVariantMap> results)
{
    double sum = 0;
    // A row without a similarity adds 0 but still counts: 0.8 and a missing one average 0.4.
    for (const QVariantMap& row : results)
        sum += row.value(QStringLiteral("similarity")).toDouble();
    const double average = results.isEmpty() ? 0.0 : sum / double(results.size());
    return {std::move(query), std::move(results), average};
}

} // namespace vantorel::common::knowledge
