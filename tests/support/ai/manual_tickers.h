#pragma once

#include "core/async/ticker.h"

#include <QList>
#include <functional>
#include <memory>

// Ticks a test steps by hand: every ticker the factory made fires on step().
namespace vantorel::testing {

class ManualTickers {
public:
    async::TickerFactory factory()
    {
        return [state = state_] {
            auto ticker = std::make_unique<Ticker>();
            state->running.append(ticker->callback);
            return ticker;
        };
    }
    // One tick of every running ticker; how many were running.
    int step()
    {
        int fired = 0;
        const auto running = state_->running;
        for (const auto& callback : running) {
            if (*callback) {
                const std::function<void()> tick = *callback; // stop() may run inside it
                tick();
                ++fired;
            }
        }
        return fired;
    }

private:
    using Callback = std::shared_ptr<std::function<void()>>;
    struct State {
        QList<Callback> running;
    };
    class Ticker : public async::Ticker {
    public:
        void start(std::function<void()> onTick) override { *callback = std::move(onTick); }
        void stop() override { *callback = nullptr; }
        ~Ticker() override { *callback = nullptr; }
        Callback callback = std::make_shared<std::function<void()>>();
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace vantorel::testing
