#pragma once

#include <QString>
#include <QStringList>

namespace vantorel::common::ai {

// A question split into the search queries to run.
struct MultiQueryResult {
    QStringList queries;
    QString strategy;  // "single" or "multiple"
    QString reasoning; // the model's explanation
    bool operator==(const MultiQueryResult&) const = default;
};

} // namespace vantorel::common::ai
