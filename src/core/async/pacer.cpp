#include "core/async/pacer.h"

#include <qcoro/qcorotimer.h>

#include <QTimer>

namespace vantorel::async {

namespace {
// A coarse timer may fire early; a start must never come before its slot.
QCoro::Task<> sleepPrecisely(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}
} // namespace

Pacer::Pacer(std::chrono::milliseconds interval) : interval_(interval) {}

QCoro::Task<> Pacer::wait()
{
    // Only the part before the first suspension touches this object.
    const auto now = std::chrono::steady_clock::now();
    const auto slot = next_ && *next_ > now ? *next_ : now;
    next_ = slot + interval_;
    if (slot > now)
        co_await sleepPrecisely(std::chrono::ceil<std::chrono::milliseconds>(slot - now));
}

} // namespace vantorel::async
