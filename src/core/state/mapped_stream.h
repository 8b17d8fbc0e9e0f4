#pragma once

#include "core/error.h"
#include "core/state/async_value.h"
#include "core/state/stream.h"

#include <exception>
#include <functional>
#include <memory>

namespace vantorel::state {

// A stream whose values are those of `source` passed through `convert`. A
// conversion that throws delivers that failure as an error of the stream;
// errors of the source pass through.
template <typename To, typename From>
state::Stream<To> mapStream(state::Stream<From> source, std::function<To(const From&)> convert)
{
    return state::Stream<To>([source = std::move(source), convert = std::move(convert)](
                                 state::StreamSink<To> sink) -> std::function<void()> {
        auto listening = std::make_shared<state::StreamSubscription>(source.listen(
            [sink, convert](const From& value) {
                std::optional<To> converted;
                try {
                    converted = convert(value);
                } catch (...) {
                    sink.addError(state::errorFrom(std::current_exception()));
                    return;
                }
                sink.add(*converted);
            },
            [sink](const Error& error) { sink.addError(error); }));
        return [listening] { listening->cancel(); };
    });
}

} // namespace vantorel::state
