#pragma once

#include "core/state/entry.h"

#include <QObject>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vantorel::state::detail {

// The container's engine: creates values on first use, keeps the dependency
// graph, rebuilds what is watched when something it depends on changes, and
// disposes unwatched auto-dispose values.
class Core {
public:
    Core();
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // The entry of the key, created and (re)built as needed. Throws on a cycle.
    EntryBase& obtain(const Key& key, const std::shared_ptr<const DefBase>& def);
    void invalidate(const Key& key);
    void changed(EntryBase& entry);
    void addDependency(EntryBase& dependent, EntryBase& dependency);

    quint64 addListener(EntryBase& entry, std::function<void()> listener);
    void removeListener(quint64 id);
    // Removes the listener when owner is destroyed.
    void bindToOwner(quint64 id, QObject* owner);

    // Queues an auto-dispose check for the next turn of the event loop.
    void checkIdle(EntryBase& entry);

private:
    void markStale(EntryBase& entry, std::vector<EntryBase*>& affected);
    void rebuildWatched(const std::vector<EntryBase*>& affected);
    void rebuild(EntryBase& entry);
    void notifyListeners(EntryBase& entry);
    void flushDisposals();

    std::unordered_map<Key, std::unique_ptr<EntryBase>, KeyHash> entries_;
    std::unordered_map<quint64, EntryBase*> listenerEntries_;
    quint64 nextListener_ = 1;
    quint64 nextCreation_ = 1;
    std::vector<EntryBase*> disposeQueue_;
    bool flushPosted_ = false;
    bool destroying_ = false;
    std::unique_ptr<QObject> context_; // receiver of queued calls and owner bindings
};

} // namespace vantorel::state::detail
