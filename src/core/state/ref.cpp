/*
 * Ties one build of an entry to the values it uses and the cleanup it registers. While entry_ is
 * set, obtain() and invalidateKey() go through the Core. unmount() clears entry_ and runs the
 * disposers in the order they were added; from then on both calls throw.
 */
#include "core/state/ref.h"

#include "core/log.h"
#include "core/state/core.h"

namespace vantorel::state {

namespace {
void runDisposer(const std::function<void()>& disposer)
{
    try {
        disposer();
    } catch (const std::exception& e) {
        vlog::warn("[ProviderContainer] onDispose callback threw: ", e.what());
    } catch (...) {
        vlog::warn("[ProviderContainer] onDispose callback threw");
    }
}
} // namespace

Ref::Ref(detail::Core& core, detail::EntryBase& entry, std::shared_ptr<const detail::DefBase> def, detail::Key key)
    : core_(&core), entry_(&entry), def_(std::move(def)), key_(std::move(key))
{
}

void Ref::onDispose(std::function<void()> callback)
{
    if (!callback)
        return;
    if (!entry_)
        runDisposer(callback);
    else
        disposers_.push_back(std::move(callback));
}

void Ref::keepAlive()
{
    if (entry_)
        entry_->keepAlive_ = true;
}

detail::EntryBase& Ref::obtain(const detail::Key& key, const std::shared_ptr<const detail::DefBase>& def, bool watch)
{
    if (!entry_)
        throw Error(QStringLiteral("Provider was disposed"), QStringLiteral("disposed"));
    detail::EntryBase& entry = core_->obtain(key, def);
    // entry_ is tested again because obtaining the other value can run its builder, and that may
    // unmount this Ref.
    if (watch && entry_) {
        if (&entry == entry_)
            throw Error(QStringLiteral("A provider cannot watch itself"), QStringLiteral("circular"));
        core_->addDependency(*entry_, entry);
    }
    return entry;
}

void Ref::invalidateKey(const detail::Key& key)
{
    if (!entry_)
        throw Error(QStringLiteral("Provider was disposed"), QStringLiteral("disposed"));
    core_->invalidate(key);
}

void Ref::unmount()
{
    // Cleared first, so a disposer that calls onDispose() has its callback run at once instead of
    // being stored and never run.
    entry_ = nullptr;
    const auto disposers = std::move(disposers_);
    disposers_.clear();
    for (const auto& disposer : disposers)
        runDisposer(disposer);
}

} // namespace vantorel::state
