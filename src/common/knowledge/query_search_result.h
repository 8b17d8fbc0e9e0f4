#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

namespace vantorel::common::knowledge {

// The rows one sub-query of a space search found.
struct QuerySearchResult {
    QString query;
    QList<QVariantMap> results; // each with at least "id", "content" and "similarity"
    double averageSimilarity = 0.0; // mean of the rows' "similarity", 0 without rows

    // The record of a sub-query's rows, with their mean similarity.
    static QuerySearchResult of(QString query, QList<QVariantMap> results);
};

} // namespace vantorel::common::knowledge
