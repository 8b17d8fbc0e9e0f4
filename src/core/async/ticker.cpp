/*
 * Implements a ticker as a repeating precise event-loop timer that calls a stored callback, with a
 * factory that makes a new one on each call.
 */
#include "core/async/ticker.h"

#include <QTimer>

namespace vantorel::async {

namespace {

class TimerTicker : public Ticker {
public:
    explicit TimerTicker(std::chrono::milliseconds period)
    {
        timer_.setInterval(period);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (onTick_)
                onTick_();
        });
    }
    void start(std::function<void()> onTick) override
    {
        // A second start() replaces the callback and begins the period anew.
        onTick_ = std::move(onTick);
        timer_.start();
    }
    // The callback stays: stop() may run inside it.
    void stop() override { timer_.stop(); }

private:
    QTimer timer_;
    std::function<void()> onTick_;
};

} // namespace

TickerFactory timerTickers(std::chrono::milliseconds period)
{
    // The period is copied, so the factory may outlive this call.
    return [period] { return std::make_unique<TimerTicker>(period); };
}

} // namespace vantorel::async
