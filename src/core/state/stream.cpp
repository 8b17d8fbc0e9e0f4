/*
 * Holds the producer's cancel function for one listening and runs it at most once, on cancel(), on
 * destruction or when another subscription is assigned over it.
 */
#include "core/state/stream.h"

#include "core/log.h"

namespace vantorel::state {

StreamSubscription::StreamSubscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}

StreamSubscription::StreamSubscription(StreamSubscription&& other) noexcept
    : cancel_(std::exchange(other.cancel_, {}))
{
}

StreamSubscription& StreamSubscription::operator=(StreamSubscription&& other) noexcept
{
    if (this != &other) {
        cancel();
        cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
}

StreamSubscription::~StreamSubscription() { cancel(); }

void StreamSubscription::cancel()
{
    // Emptied before the call, so a cancel function that reaches cancel() again finds nothing to
    // run; the local keeps the function alive meanwhile.
    auto cancel = std::exchange(cancel_, {});
    if (!cancel)
        return;
    // Cancelling runs from teardown paths that must not throw.
    try {
        cancel();
    } catch (const std::exception& e) {
        vlog::warn("[Stream] cancel failed: ", e.what());
    } catch (...) {
        vlog::warn("[Stream] cancel failed");
    }
}

} // namespace vantorel::state
