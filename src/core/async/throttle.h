#pragma once

#include <QTimer>
#include <chrono>
#include <functional>

namespace vantorel::async {

// Lets a burst of calls through twice: the first call at once, and once more
// when the window after it ends, for every call of the burst together. A call
// after that starts a new burst.
class Throttle {
public:
    Throttle(std::chrono::milliseconds window, std::function<void()> action);

    void call();
    bool isWaiting() const { return timer_.isActive(); }

private:
    std::function<void()> action_;
    QTimer timer_;
    bool pending_ = false;
};

} // namespace vantorel::async
