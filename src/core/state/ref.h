#pragma once

#include "core/state/provider_key.h"

#include <functional>
#include <memory>
#include <vector>

namespace vantorel::state {

namespace detail {
class Core;
class EntryBase;
class NotifierBase;
} // namespace detail

// What a provider's build sees of the container, for one build. Once the
// value is rebuilt or disposed the Ref is unmounted: read and watch throw an
// Error (code "disposed"), which ends a still-running async build quietly.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    // The other provider's value; when it changes or is invalidated, this one rebuilds.
    template <typename P>
    typename P::Value watch(const P& provider)
    {
        return P::valueOf(obtain(provider.key(), provider.def(), true));
    }
    // The other provider's value, without depending on it.
    template <typename P>
    typename P::Value read(const P& provider)
    {
        return P::valueOf(obtain(provider.key(), provider.def(), false));
    }

    // A StateProvider's new value, as ProviderContainer::setState: for
    // notifier operations that hand a value on to other parts of the window.
    template <typename P>
    void setState(const P& provider, typename P::Value value)
    {
        P::setValue(obtain(provider.key(), provider.def(), false), std::move(value));
    }

    // Another provider's value, as ProviderContainer::invalidate: for notifier
    // operations whose writes make other values stale.
    template <typename P>
    void invalidate(const P& provider)
    {
        invalidateKey(provider.key());
    }

    // Runs when this build ends (rebuild or disposal). On an unmounted Ref it runs at once.
    void onDispose(std::function<void()> callback);
    // Keeps an auto-dispose value after its last watcher has gone, until it is rebuilt.
    void keepAlive();
    bool mounted() const { return entry_ != nullptr; }

private:
    friend class detail::EntryBase;
    friend class detail::NotifierBase;

    Ref(detail::Core& core, detail::EntryBase& entry, std::shared_ptr<const detail::DefBase> def, detail::Key key);
    detail::EntryBase& obtain(const detail::Key& key, const std::shared_ptr<const detail::DefBase>& def, bool watch);
    void unmount();
    void invalidateKey(const detail::Key& key);

    detail::Core* core_;
    detail::EntryBase* entry_;
    // Kept so that a build still running after disposal finds its builder and argument alive.
    std::shared_ptr<const detail::DefBase> def_;
    detail::Key key_;
    std::vector<std::function<void()>> disposers_;
};

} // namespace vantorel::state
