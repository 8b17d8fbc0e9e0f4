#pragma once

#include "core/error.h"
#include "core/state/async_value.h"
#include "core/state/stream.h"

#include <QCoroTask>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vantorel::state {

// Turns each value pushed into it into a result through an asynchronous step,
// one value at a time and strictly in the order they arrived, and hands every
// result, or the failure of its step, to the sink. After stop() the waiting
// values are dropped and a step still running delivers nothing.
template <typename In, typename Out>
class OrderedAsyncMapper : public std::enable_shared_from_this<OrderedAsyncMapper<In, Out>> {
public:
    using Step = std::function<QCoro::Task<Out>(In)>;

    OrderedAsyncMapper(Step step, StreamSink<Out> sink) : step_(std::move(step)), sink_(std::move(sink)) {}

    void push(In value)
    {
        if (stopped_)
            return;
        waiting_.push_back(std::move(value));
        if (!draining_)
            drain(this->shared_from_this());
    }

    void addError(const Error& error) const
    {
        if (!stopped_)
            sink_.addError(error);
    }

    void stop()
    {
        stopped_ = true;
        waiting_.clear();
    }

    bool stopped() const { return stopped_; }

private:
    // Holds the mapper alive while a step runs.
    static QCoro::Task<> drain(std::shared_ptr<OrderedAsyncMapper> self)
    {
        self->draining_ = true;
        while (!self->stopped_ && !self->waiting_.empty()) {
            In value = std::move(self->waiting_.front());
            self->waiting_.pop_front();
            std::optional<Out> result;
            std::optional<Error> failure;
            try {
                result = co_await self->step_(std::move(value));
            } catch (...) {
                failure = errorFrom(std::current_exception());
            }
            if (self->stopped_)
                break;
            if (result)
                self->sink_.add(*result);
            else
                self->sink_.addError(*failure);
        }
        self->draining_ = false;
    }

    Step step_;
    StreamSink<Out> sink_;
    std::deque<In> waiting_;
    bool draining_ = false;
    bool stopped_ = false;
};

} // namespace vantorel::state
