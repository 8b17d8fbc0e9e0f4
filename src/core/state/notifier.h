#pragma once

#include "core/state/async_value.h"
#include "core/state/ref.h"

#include <qcoro/qcorotask.h>

#include <concepts>
#include <optional>

namespace vantorel::state {

namespace detail {

template <typename N>
class NotifierEntry;
template <typename N>
class AsyncNotifierEntry;

class NotifierBase : public std::enable_shared_from_this<NotifierBase> {
public:
    virtual ~NotifierBase();

protected:
    // The Ref of the current build; unmounted once the provider is rebuilt or disposed.
    Ref& ref() const;
    // A method that awaits keeps `auto self = shared_from_this();` across the
    // await and checks mounted() after it before it changes state.
    bool mounted() const;
    void notifyChanged();

private:
    template <typename>
    friend class NotifierEntry;
    template <typename>
    friend class AsyncNotifierEntry;
    std::shared_ptr<Ref> ref_;
};

} // namespace detail

// A class holding a state and the methods that change it. build() gives the
// state, again whenever a provider it watches changes; the same object is kept.
template <typename T>
class Notifier : public detail::NotifierBase {
public:
    using State = T;

    virtual T build() = 0;

    const T& state() const
    {
        if (!state_)
            throw Error(QStringLiteral("Notifier state read before build"), QStringLiteral("state"));
        return *state_;
    }

protected:
    // Watchers are told, unless the new state equals the old one.
    void setState(T value)
    {
        if constexpr (std::equality_comparable<T>) {
            if (state_ && *state_ == value)
                return;
        }
        state_ = std::move(value);
        notifyChanged();
    }

private:
    template <typename>
    friend class detail::NotifierEntry;
    std::optional<T> state_;
};

// Like Notifier, for a state that loads: build() is a task, the state an AsyncValue.
template <typename T>
class AsyncNotifier : public detail::NotifierBase {
public:
    using State = T;

    virtual QCoro::Task<T> build() = 0;

    const AsyncValue<T>& state() const { return state_; }

protected:
    // Watchers are told of every state set.
    void setState(AsyncValue<T> value)
    {
        state_ = std::move(value);
        notifyChanged();
    }

private:
    template <typename>
    friend class detail::AsyncNotifierEntry;
    AsyncValue<T> state_;
};

} // namespace vantorel::state
