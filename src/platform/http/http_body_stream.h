#pragma once

#include "core/error.h"
#include "core/state/stream.h"
#include "platform/http/http_call.h"

#include <functional>
#include <memory>

namespace vantorel::platform {

namespace detail {
struct BodyStreamState {
    bool ended = false;
    state::StreamSubscription http;
};
} // namespace detail

// Where a body reader puts what the body means. finish() and fail() end the
// stream and close the connection; nothing is delivered after them.
template <typename T>
class BodyOutput {
public:
    BodyOutput(state::StreamSink<T> sink, std::shared_ptr<detail::BodyStreamState> state)
        : sink_(std::move(sink)), state_(std::move(state))
    {
    }

    bool isOpen() const { return !state_->ended && sink_.isActive(); }
    void add(const T& item) const
    {
        if (isOpen())
            sink_.add(item);
    }
    void finish() const { end(nullptr); }
    // The error reaches the listener as it is (a subclass of Error stays one).
    void fail(const Error& error) const { end(&error); }

private:
    void end(const Error* error) const
    {
        if (state_->ended)
            return;
        state_->ended = true;
        if (error)
            sink_.addError(*error);
        sink_.close();
        state_->http.cancel();
    }

    state::StreamSink<T> sink_;
    std::shared_ptr<detail::BodyStreamState> state_;
};

// How one listening reads a streamed body. `read` gets every body piece and
// `end` runs when the body has ended; both may emit, end the stream early, or
// throw vantorel::Error. `failure` gets a failed call or a thrown error and
// ends the stream with the error its listener should see.
template <typename T>
struct BodyReader {
    std::function<void(const QByteArray& bytes, const BodyOutput<T>& out)> read;
    std::function<void(const BodyOutput<T>& out)> end;
    std::function<void(const Error& cause, const BodyOutput<T>& out)> failure;
};

// A streamed call (streamHttp) read into a stream of its meaning. Each listen
// sends the request anew with a fresh reader; cancelling closes the connection.
// A stream whose reader did not end it closes when the body ends.
template <typename T>
state::Stream<T> readBody(HttpCallRequest request, std::function<BodyReader<T>()> makeReader)
{
    return state::Stream<T>([request, makeReader](state::StreamSink<T> sink) {
        auto shared = std::make_shared<detail::BodyStreamState>();
        auto reader = std::make_shared<BodyReader<T>>(makeReader());
        const std::weak_ptr<detail::BodyStreamState> weak = shared;
        // Runs a reader step; a thrown error, or a failure that did not end the stream, ends it.
        const auto step = [weak, sink, reader](const std::function<void(const BodyOutput<T>&)>& work) {
            const auto state = weak.lock();
            if (!state || state->ended)
                return;
            const BodyOutput<T> out(sink, state);
            try {
                work(out);
            } catch (const Error& error) {
                reader->failure(error, out);
                out.fail(error);
            }
        };
        shared->http = streamHttp(outsideNetwork(), request)
                           .listen(
                               [step, reader](const HttpStreamItem& item) {
                                   if (!item.head)
                                       step([&](const BodyOutput<T>& out) { reader->read(item.bytes, out); });
                               },
                               [step, reader](const Error& error) {
                                   step([&](const BodyOutput<T>& out) {
                                       reader->failure(error, out);
                                       out.fail(error);
                                   });
                               },
                               [step, reader] {
                                   step([&](const BodyOutput<T>& out) {
                                       reader->end(out);
                                       out.finish();
                                   });
                               });
        return std::function<void()>([shared] {
            shared->ended = true;
            shared->http.cancel();
        });
    });
}

} // namespace vantorel::platform
