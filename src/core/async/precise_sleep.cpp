/*
 * Suspends the caller on a single-shot precise timer that lives in the coroutine's frame until it
 * fires.
 */
#include "core/async/precise_sleep.h"

#include <qcoro/qcorotimer.h>

#include <QTimer>

namespace vantorel::async {

QCoro::Task<> sleepPrecisely(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

} // namespace vantorel::async
