/*
 * Ends a registration at most once: cancel() removes the listener only while the core lives and
 * the id is non-zero, then clears both, so repeating it does nothing.
 */
#include "core/state/subscription.h"

#include "core/state/core.h"

namespace vantorel::state {

Subscription::Subscription(std::weak_ptr<detail::Core> core, quint64 id) : core_(std::move(core)), id_(id) {}

Subscription::Subscription(Subscription&& other) noexcept
    : core_(std::move(other.core_)), id_(std::exchange(other.id_, 0))
{
}

Subscription& Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        // The listener held so far must go before its id is overwritten.
        cancel();
        core_ = std::move(other.core_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

Subscription::~Subscription() { cancel(); }

void Subscription::cancel()
{
    if (const auto core = core_.lock(); core && id_)
        core->removeListener(id_);
    core_.reset();
    id_ = 0;
}

} // namespace vantorel::state
