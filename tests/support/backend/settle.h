#pragma once

#include "backend/backend_error.h"
#include "support/widgets/await.h"

#include <QString>
#include <optional>

// A backend call's outcome as a value, for tables of cases: what it returned,
// or the BackendError it threw.
namespace vantorel::testing {

template <typename T>
struct Settled {
    std::optional<T> value;
    std::optional<backend::BackendError> error; // the task threw a BackendError
    QString otherError;                         // it threw something else

    bool ok() const { return value.has_value(); }
    int status() const { return error ? error->status() : 0; }
    QString code() const { return error ? error->code() : QString(); }
};

template <typename T>
Settled<T> settle(QCoro::Task<T>&& task)
{
    Settled<T> s;
    try {
        s.value = await(std::move(task));
    } catch (const backend::BackendError& e) {
        s.error = e;
    } catch (const std::exception& e) {
        s.otherError = QString::fromUtf8(e.what());
    }
    return s;
}

} // namespace vantorel::testing
