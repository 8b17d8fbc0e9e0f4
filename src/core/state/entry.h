#pragma once

#include "core/error.h"
#include "core/state/provider_key.h"

#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace vantorel::state {
class Ref;
}

namespace vantorel::state::detail {

class Core;
class EntryBase;

// Entries in the order they were created, so that rebuilds and notifications
// run in the same order on every run.
struct ByCreation {
    bool operator()(const EntryBase* a, const EntryBase* b) const;
};
using EntrySet = std::set<EntryBase*, ByCreation>;

// A provider's definition: its builder and whether it is disposed when unwatched.
// Every handle of one provider (and of one family) shares one definition.
class DefBase {
public:
    explicit DefBase(bool autoDispose) : autoDispose_(autoDispose) {}
    virtual ~DefBase() = default;
    bool autoDispose() const { return autoDispose_; }
    virtual std::unique_ptr<EntryBase> makeEntry(Core& core, quint64 creation, Key key,
                                                 std::shared_ptr<const DefBase> self) const = 0;

private:
    bool autoDispose_;
};

// One provider value held by a container, with what watches it and what it
// depends on. Each kind of provider stores its value in a subclass.
class EntryBase {
public:
    EntryBase(Core& core, quint64 creation, Key key, std::shared_ptr<const DefBase> def);
    virtual ~EntryBase();
    EntryBase(const EntryBase&) = delete;
    EntryBase& operator=(const EntryBase&) = delete;

    const Key& key() const { return key_; }

    // The value changed outside a build (async result, new state): tell
    // watchers, rebuild dependents. Ignored while building: whoever asked for
    // the build reads the result.
    void changed();

protected:
    // Runs the builder and stores its value; may throw (the error is then passed to fail()).
    virtual void runBuilder(Ref& ref) = 0;
    virtual void fail(const Error& error) = 0;
    // Stops what the build started (a stream's subscription).
    virtual void stop() {}

    const ArgBase* arg() const { return key_.arg.get(); }
    const std::shared_ptr<Ref>& currentRef() const { return ref_; }

private:
    friend class Core;
    friend class vantorel::state::Ref;

    void build();
    void teardown();
    bool idle() const;

    friend struct ByCreation;

    Core& core_;
    const quint64 creation_;
    Key key_;
    std::shared_ptr<const DefBase> def_;
    std::shared_ptr<Ref> ref_; // the current build's; null when torn down

    bool stale_ = true;
    bool building_ = false;
    bool keepAlive_ = false;
    bool disposeQueued_ = false;
    EntrySet dependencies_; // what the current build watches
    EntrySet dependents_;   // whose builds watch this one
    std::map<quint64, std::function<void()>> listeners_;
};

} // namespace vantorel::state::detail
