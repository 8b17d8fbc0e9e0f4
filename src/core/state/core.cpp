#include "core/state/core.h"

#include "core/log.h"
#include "core/state/ref.h"

#include <unordered_set>

namespace vantorel::state::detail {

Core::Core() : context_(std::make_unique<QObject>()) {}

Core::~Core()
{
    destroying_ = true;
    context_.reset(); // no more owner bindings or queued disposals
    for (auto& [key, entry] : entries_)
        entry->teardown();
    entries_.clear();
}

EntryBase& Core::obtain(const Key& key, const std::shared_ptr<const DefBase>& def)
{
    if (destroying_)
        throw Error(QStringLiteral("Provider container is closing"), QStringLiteral("disposed"));
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        it = entries_.emplace(key, def->makeEntry(*this, nextCreation_++, key, def)).first;
        // Read but never watched: gone on the next turn.
        checkIdle(*it->second);
    }
    EntryBase& entry = *it->second;
    if (entry.building_)
        throw Error(QStringLiteral("Circular provider dependency"), QStringLiteral("circular"));
    if (entry.stale_)
        rebuild(entry);
    return entry;
}

void Core::invalidate(const Key& key)
{
    const auto it = entries_.find(key);
    if (it == entries_.end())
        return;
    std::vector<EntryBase*> affected;
    markStale(*it->second, affected);
    rebuildWatched(affected);
}

// What depends on the entry is marked stale before the entry's watchers are
// told: a watcher that reads a dependent (a screen built for the user who
// just signed in reading the signed-in user's id) gets it rebuilt from the
// new value, not the one from before the change.
void Core::changed(EntryBase& entry)
{
    std::vector<EntryBase*> affected;
    const auto dependents = entry.dependents_;
    for (EntryBase* dependent : dependents)
        if (entry.dependents_.count(dependent))
            markStale(*dependent, affected);
    notifyListeners(entry);
    rebuildWatched(affected);
}

void Core::addDependency(EntryBase& dependent, EntryBase& dependency)
{
    dependent.dependencies_.insert(&dependency);
    dependency.dependents_.insert(&dependent);
}

quint64 Core::addListener(EntryBase& entry, std::function<void()> listener)
{
    const quint64 id = nextListener_++;
    entry.listeners_.emplace(id, std::move(listener));
    listenerEntries_.emplace(id, &entry);
    return id;
}

void Core::removeListener(quint64 id)
{
    const auto it = listenerEntries_.find(id);
    if (it == listenerEntries_.end())
        return;
    EntryBase* entry = it->second;
    listenerEntries_.erase(it);
    entry->listeners_.erase(id);
    checkIdle(*entry);
}

void Core::bindToOwner(quint64 id, QObject* owner)
{
    if (!owner)
        return;
    QObject::connect(owner, &QObject::destroyed, context_.get(), [this, id] { removeListener(id); });
}

void Core::checkIdle(EntryBase& entry)
{
    if (destroying_ || entry.disposeQueued_ || !entry.def_->autoDispose())
        return;
    entry.disposeQueued_ = true;
    disposeQueue_.push_back(&entry);
    if (!flushPosted_) {
        flushPosted_ = true;
        QMetaObject::invokeMethod(context_.get(), [this] { flushDisposals(); }, Qt::QueuedConnection);
    }
}

// Marks the entry and everything that depends on it, directly or not, for a
// rebuild; each build is ended now. Only watched entries are rebuilt again
// (rebuildWatched), the rest on their next read.
void Core::markStale(EntryBase& entry, std::vector<EntryBase*>& affected)
{
    entry.teardown();
    entry.stale_ = true;
    affected.push_back(&entry);
    const auto dependents = entry.dependents_;
    for (EntryBase* dependent : dependents)
        if (entry.dependents_.count(dependent))
            markStale(*dependent, affected);
    checkIdle(entry);
}

void Core::rebuildWatched(const std::vector<EntryBase*>& affected)
{
    for (EntryBase* entry : affected)
        if (entry->stale_ && !entry->building_ && !entry->listeners_.empty())
            rebuild(*entry);
    // Notified after all rebuilt: an entry may have been rebuilt on demand by another's build.
    std::unordered_set<EntryBase*> notified;
    for (EntryBase* entry : affected)
        if (!entry->stale_ && !entry->listeners_.empty() && notified.insert(entry).second)
            notifyListeners(*entry);
}

void Core::rebuild(EntryBase& entry)
{
    entry.teardown();
    entry.build();
}

void Core::notifyListeners(EntryBase& entry)
{
    std::vector<quint64> ids;
    ids.reserve(entry.listeners_.size());
    for (const auto& [id, listener] : entry.listeners_)
        ids.push_back(id);
    for (quint64 id : ids) {
        const auto it = entry.listeners_.find(id);
        if (it == entry.listeners_.end())
            continue; // removed by an earlier listener
        const auto listener = it->second;
        try {
            listener();
        } catch (const std::exception& e) {
            vlog::warn("[ProviderContainer] listener threw: ", e.what());
        } catch (...) {
            vlog::warn("[ProviderContainer] listener threw");
        }
    }
}

void Core::flushDisposals()
{
    while (!disposeQueue_.empty()) {
        const auto queue = std::move(disposeQueue_);
        disposeQueue_.clear();
        for (EntryBase* entry : queue) {
            entry->disposeQueued_ = false;
            if (!entry->idle())
                continue;
            entry->teardown(); // may queue what it depended on; handled by this loop
            entry->stale_ = true;
            if (!entry->idle())
                continue; // watched again by a disposer: rebuilt on its next read
            std::erase(disposeQueue_, entry);
            const Key key = entry->key_;
            entries_.erase(key);
        }
    }
    flushPosted_ = false;
}

} // namespace vantorel::state::detail
