#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace vantorel::async {

// A periodic tick (the pace of streamed answer text). Made through a factory,
// so tests hand in ticks they step themselves instead of waiting.
class Ticker {
public:
    virtual ~Ticker() = default;
    // Calls onTick once per period until stop() or destruction.
    virtual void start(std::function<void()> onTick) = 0;
    virtual void stop() = 0;
};

using TickerFactory = std::function<std::unique_ptr<Ticker>()>;

// Tickers on a timer of the event loop with this period.
TickerFactory timerTickers(std::chrono::milliseconds period);

} // namespace vantorel::async
