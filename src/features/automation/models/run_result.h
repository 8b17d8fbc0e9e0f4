#pragma once

#include <QString>

namespace vantorel::automation {

// What every way of running code answers: an empty error means success.
struct RunResult {
    QString output;
    QString error;
    bool operator==(const RunResult&) const = default;
};

} // namespace vantorel::automation
