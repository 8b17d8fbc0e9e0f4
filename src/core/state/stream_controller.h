#pragma once

#include "core/error.h"
#include "core/state/stream.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantorel::state {

// The producer's side of a stream that runs whether anyone listens or not
// (a request under way): items and the end are held until its one
// listener arrives, then delivered in order; later ones pass straight through.
// After the listener cancels, the producer may go on: what it pushes is
// dropped. A second listen throws vantorel::Error.
template <typename T>
class StreamController {
    struct State {
        std::vector<T> held;
        bool closed = false;
        bool listened = false;
        std::optional<StreamSink<T>> sink;
    };

public:
    void add(const T& item) const
    {
        if (s_->closed)
            return;
        if (s_->sink)
            s_->sink->add(item);
        else if (!s_->listened)
            s_->held.push_back(item);
    }
    void close() const
    {
        if (std::exchange(s_->closed, true))
            return;
        if (s_->sink)
            s_->sink->close();
    }
    bool isClosed() const { return s_->closed; }

    Stream<T> stream() const
    {
        return Stream<T>([s = s_](StreamSink<T> sink) -> std::function<void()> {
            if (s->listened)
                throw Error(QStringLiteral("The stream has already been listened to"), QStringLiteral("state"));
            s->listened = true;
            const std::vector<T> held = std::move(s->held);
            s->held.clear();
            for (const T& item : held)
                sink.add(item);
            if (s->closed) {
                sink.close();
                return {};
            }
            s->sink = sink;
            return [weak = std::weak_ptr<State>(s)] {
                if (const auto state = weak.lock())
                    state->sink.reset();
            };
        });
    }

private:
    std::shared_ptr<State> s_ = std::make_shared<State>();
};

} // namespace vantorel::state
