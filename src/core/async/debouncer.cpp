/*
 * Restarts one single-shot timer on each schedule(), so the newest stored action runs only after a
 * full delay without calls, when fire() takes it out and logs what it throws.
 */
#include "core/async/debouncer.h"

namespace vantorel::async {

Debouncer::Debouncer(std::chrono::milliseconds delay)
{
    timer_.setSingleShot(true);
    timer_.setInterval(delay);
    QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
}

Debouncer::~Debouncer() = default;

void Debouncer::schedule(std::function<void()> action)
{
    action_ = std::move(action);
    timer_.start();
}

void Debouncer::cancel()
{
    timer_.stop();
    action_ = nullptr;
}

bool Debouncer::isPending() const { return timer_.isActive(); }

void Debouncer::fire()
{
    // The action may destroy this debouncer: nothing of it is used afterwards.
    const auto action = std::exchange(action_, nullptr);
    if (!action)
        return;
    // action_ is already empty here, so the action may call schedule() for a next run.
    try {
        action();
    } catch (const std::exception& e) {
        vlog::warn("[async] debounced action failed: ", e.what());
    } catch (...) {
        vlog::warn("[async] debounced action failed");
    }
}

} // namespace vantorel::async
