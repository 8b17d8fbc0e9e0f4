#pragma once

#include "core/state/provider_kind.h"

#include <concepts>
#include <optional>

namespace vantorel::state {

namespace detail {

// A value computed by a plain builder: Provider and StateProvider.
template <typename T>
class ValueEntry final : public EntryBase {
public:
    using Value = T;
    using Result = T;
    using Fn = std::function<T(Ref&, const ArgBase*)>;

    ValueEntry(Core& core, quint64 creation, Key key, std::shared_ptr<const DefBase> def, const Fn& fn)
        : EntryBase(core, creation, std::move(key), std::move(def)), fn_(fn)
    {
    }

    T value() const
    {
        if (error_)
            throw *error_;
        return *value_;
    }

    void set(T value)
    {
        if constexpr (std::equality_comparable<T>) {
            if (value_ && !error_ && *value_ == value)
                return;
        }
        value_ = std::move(value);
        error_.reset();
        changed();
    }

private:
    void runBuilder(Ref& ref) override
    {
        value_ = fn_(ref, arg());
        error_.reset();
    }
    void fail(const Error& error) override { error_ = error; }

    const Fn& fn_;
    std::optional<T> value_;
    std::optional<Error> error_;
};

} // namespace detail

// A value computed once from its builder (and again when what it watches changes).
template <typename T>
class Provider : public detail::BuilderKind<Provider<T>, detail::ValueEntry<T>> {
public:
    using detail::BuilderKind<Provider<T>, detail::ValueEntry<T>>::BuilderKind;
};

// A value that can be set: ProviderContainer::setState. The builder gives the
// first value, and the value again after an invalidate.
template <typename T>
class StateProvider : public detail::BuilderKind<StateProvider<T>, detail::ValueEntry<T>> {
public:
    using detail::BuilderKind<StateProvider<T>, detail::ValueEntry<T>>::BuilderKind;

    static void setValue(detail::EntryBase& entry, T value)
    {
        static_cast<detail::ValueEntry<T>&>(entry).set(std::move(value));
    }
};

} // namespace vantorel::state
