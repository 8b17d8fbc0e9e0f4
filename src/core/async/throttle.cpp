#include "core/async/throttle.h"

namespace vantorel::async {

Throttle::Throttle(std::chrono::milliseconds window, std::function<void()> action) : action_(std::move(action))
{
    timer_.setSingleShot(true);
    timer_.setInterval(window);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (!pending_)
            return;
        pending_ = false;
        action_();
    });
}

void Throttle::call()
{
    // The call let through at once counts for the window's end too.
    pending_ = true;
    if (timer_.isActive())
        return;
    timer_.start();
    action_();
}

} // namespace vantorel::async
