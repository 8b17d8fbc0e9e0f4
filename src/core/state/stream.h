#pragma once

#include "core/error.h"

#include <functional>
#include <memory>

namespace vantorel::state {

// Ends one listening to a Stream: the producer's cancel runs once and nothing
// more is delivered. Ends by cancel() or when the handle is destroyed.
class StreamSubscription {
public:
    StreamSubscription() = default;
    explicit StreamSubscription(std::function<void()> cancel);
    StreamSubscription(StreamSubscription&& other) noexcept;
    StreamSubscription& operator=(StreamSubscription&& other) noexcept;
    StreamSubscription(const StreamSubscription&) = delete;
    StreamSubscription& operator=(const StreamSubscription&) = delete;
    ~StreamSubscription();

    void cancel();

private:
    std::function<void()> cancel_;
};

namespace detail {
template <typename T>
struct SinkState {
    bool active = true;
    std::function<void(const T&)> onData;
    std::function<void(const Error&)> onError;
    std::function<void()> onDone;
};
} // namespace detail

// The producer's side of one listening: push values or errors, any number of
// times. Pushes after the listener has cancelled are dropped.
template <typename T>
class StreamSink {
public:
    void add(const T& value) const
    {
        if (s_->active && s_->onData)
            s_->onData(value);
    }
    void addError(const Error& error) const
    {
        if (s_->active && s_->onError)
            s_->onError(error);
    }
    // Ends the stream: the listener's onDone runs once and later pushes are dropped.
    // A stream that fails pushes its error and then closes.
    void close() const
    {
        if (!s_->active)
            return;
        s_->active = false;
        if (s_->onDone)
            s_->onDone();
    }
    bool isActive() const { return s_->active; }

private:
    template <typename>
    friend class Stream;
    explicit StreamSink(std::shared_ptr<detail::SinkState<T>> s) : s_(std::move(s)) {}
    std::shared_ptr<detail::SinkState<T>> s_;
};

// A source of values over time. Each listen() starts the producer afresh with
// its own sink; the producer returns what stops it (unsubscribe, close, ...).
template <typename T>
class Stream {
public:
    using Start = std::function<std::function<void()>(StreamSink<T>)>;

    explicit Stream(Start start) : start_(std::move(start)) {}

    // A producer that throws while starting throws here, having delivered nothing more.
    // onDone runs when a producer that ends (a call's answer, not a live query) closes.
    [[nodiscard]] StreamSubscription listen(std::function<void(const T&)> onData,
                                            std::function<void(const Error&)> onError = {},
                                            std::function<void()> onDone = {}) const
    {
        auto state = std::make_shared<detail::SinkState<T>>();
        state->onData = std::move(onData);
        state->onError = std::move(onError);
        state->onDone = std::move(onDone);
        std::function<void()> stop;
        try {
            stop = start_(StreamSink<T>(state));
        } catch (...) {
            state->active = false;
            throw;
        }
        return StreamSubscription([state, stop = std::move(stop)] {
            state->active = false;
            if (stop)
                stop();
        });
    }

private:
    Start start_;
};

} // namespace vantorel::state
