#pragma once

#include "core/state/core.h"
#include "core/state/subscription.h"

#include <QObject>
#include <functional>
#include <memory>

namespace vantorel::state {

// Holds every provider value of one window. A value is built on its first
// read and kept until the container goes, except auto-dispose values: those
// go on the turn of the event loop after nothing watches them any more (so a
// read-then-watch, or a view replaced within one turn, keeps the value).
//
// Reading a sync provider (Provider, StateProvider, notifiers) whose build
// threw throws that Error; async kinds hold errors as AsyncValue errors.
class ProviderContainer {
public:
    ProviderContainer();
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    template <typename P>
    typename P::Value read(const P& provider)
    {
        return P::valueOf(core_->obtain(provider.key(), provider.def()));
    }

    // The current value; callback(const Value&) then runs on every change
    // until owner is destroyed (with a null owner, until the container goes).
    template <typename P, typename F>
    typename P::Value watch(const P& provider, QObject* owner, F callback)
    {
        detail::EntryBase& entry = core_->obtain(provider.key(), provider.def());
        core_->bindToOwner(core_->addListener(entry, listener<P>(entry, std::move(callback))), owner);
        return P::valueOf(entry);
    }

    // callback(const Value&) on every change while the subscription lives.
    template <typename P, typename F>
    Subscription listen(const P& provider, F callback)
    {
        detail::EntryBase& entry = core_->obtain(provider.key(), provider.def());
        return Subscription(core_, core_->addListener(entry, listener<P>(entry, std::move(callback))));
    }

    // Ends the current build (onDispose runs, a stream is cancelled). Watched
    // values, and watched values depending on it, rebuild now and tell their
    // watchers; others rebuild on their next read.
    template <typename P>
    void invalidate(const P& provider)
    {
        core_->invalidate(provider.key());
    }

    template <typename P>
    typename P::Value refresh(const P& provider)
    {
        invalidate(provider);
        return read(provider);
    }

    // StateProvider: a new value; watchers are told unless it equals the old one.
    template <typename P>
    void setState(const P& provider, typename P::Value value)
    {
        P::setValue(core_->obtain(provider.key(), provider.def()), std::move(value));
    }

    // NotifierProvider, AsyncNotifierProvider: the notifier object, built if
    // needed. An auto-dispose one lives only while watched.
    template <typename P>
    auto& notifier(const P& provider)
    {
        return P::notifierOf(core_->obtain(provider.key(), provider.def()));
    }

private:
    template <typename P, typename F>
    static std::function<void()> listener(detail::EntryBase& entry, F callback)
    {
        return [&entry, callback = std::function<void(const typename P::Value&)>(std::move(callback))] {
            callback(P::valueOf(entry));
        };
    }

    std::shared_ptr<detail::Core> core_;
};

} // namespace vantorel::state
