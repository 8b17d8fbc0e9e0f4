#pragma once

#include "core/error.h"

#include <exception>
#include <optional>

namespace vantorel::state {

// The state of a value that arrives later: loading, data or error. A value
// that is reloading or failed after having had data keeps that data, so a
// view can go on showing it (hasValue() stays true).
template <typename T>
class AsyncValue {
public:
    AsyncValue() = default; // loading, no value yet

    static AsyncValue loading() { return {}; }
    static AsyncValue data(T value)
    {
        AsyncValue v;
        v.value_ = std::move(value);
        v.loading_ = false;
        return v;
    }
    static AsyncValue error(Error error)
    {
        AsyncValue v;
        v.error_ = std::move(error);
        v.loading_ = false;
        return v;
    }

    bool isLoading() const { return loading_; }
    bool hasValue() const { return value_.has_value(); }
    bool hasError() const { return error_.has_value(); }

    const T* valueOrNull() const { return value_ ? &*value_ : nullptr; }
    const Error* error() const { return error_ ? &*error_ : nullptr; }

    // The value, also the previous one while reloading or after an error.
    // Without one it throws the error, or a "loading" Error.
    const T& value() const
    {
        if (value_)
            return *value_;
        if (error_)
            throw *error_;
        throw Error(QStringLiteral("Value is still loading"), QStringLiteral("loading"));
    }

    // Loading again, keeping the current value as the previous one.
    AsyncValue toLoading() const
    {
        AsyncValue v;
        v.value_ = value_;
        return v;
    }
    // Failed, keeping the current value as the previous one.
    AsyncValue toError(Error error) const
    {
        AsyncValue v = AsyncValue::error(std::move(error));
        v.value_ = value_;
        return v;
    }

private:
    std::optional<T> value_;
    std::optional<Error> error_;
    bool loading_ = true;
};

// What an exception says, as the system's error: an Error as it is, another
// std::exception by its what(), anything else as an unknown error.
Error errorFrom(std::exception_ptr exception);

} // namespace vantorel::state
