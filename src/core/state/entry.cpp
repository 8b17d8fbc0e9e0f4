/*
 * Carries one provider value through build and teardown, while Core decides when each happens.
 * build() runs the subclass's builder with a fresh Ref; teardown() stops that build, unlinks the
 * entry from its dependencies and unmounts the Ref.
 */
#include "core/state/entry.h"

#include "core/state/async_value.h"
#include "core/state/core.h"
#include "core/state/ref.h"

namespace vantorel::state::detail {

bool ByCreation::operator()(const EntryBase* a, const EntryBase* b) const { return a->creation_ < b->creation_; }

EntryBase::EntryBase(Core& core, quint64 creation, Key key, std::shared_ptr<const DefBase> def)
    : core_(core), creation_(creation), key_(std::move(key)), def_(std::move(def))
{
}

EntryBase::~EntryBase() = default;

void EntryBase::changed()
{
    if (!building_)
        core_.changed(*this);
}

void EntryBase::build()
{
    stale_ = false;
    building_ = true;
    ref_ = std::shared_ptr<Ref>(new Ref(core_, *this, def_, key_));
    const auto ref = ref_; // the build may be torn down while it runs
    try {
        runBuilder(*ref);
    } catch (...) {
        // The exception ends here as the entry's error state, so control goes on to clear
        // building_.
        fail(errorFrom(std::current_exception()));
    }
    building_ = false;
}

void EntryBase::teardown()
{
    stop();
    const auto ref = std::move(ref_);
    ref_.reset();
    for (EntryBase* dependency : dependencies_) {
        dependency->dependents_.erase(this);
        // This only queues a check, so no dependency is destroyed while the loop runs.
        core_.checkIdle(*dependency);
    }
    dependencies_.clear();
    if (keepAlive_) {
        keepAlive_ = false;
        core_.checkIdle(*this);
    }
    // Unmounted last, when the entry has already let go of this Ref and its dependencies.
    if (ref)
        ref->unmount();
}

bool EntryBase::idle() const
{
    return def_->autoDispose() && listeners_.empty() && dependents_.empty() && !keepAlive_ && !building_;
}

} // namespace vantorel::state::detail
