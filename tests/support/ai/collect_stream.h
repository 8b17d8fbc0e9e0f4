#pragma once

#include "core/error.h"
#include "core/state/stream.h"
#include "support/widgets/widget_helpers.h"

#include <QList>
#include <memory>
#include <optional>

// Listening to a stream that ends, in a test: every item, the error, whether it closed.
namespace vantorel::testing {

template <typename T>
struct Collected {
    QList<T> items;
    std::optional<Error> error;
    bool done = false;
    state::StreamSubscription subscription;
};

// Starts listening; the test waits on `done` (or cancels through `subscription`).
template <typename T>
std::shared_ptr<Collected<T>> listenTo(const state::Stream<T>& stream)
{
    auto out = std::make_shared<Collected<T>>();
    const std::weak_ptr<Collected<T>> weak = out;
    out->subscription = stream.listen([weak](const T& item) { if (auto o = weak.lock()) o->items.append(item); },
                                      [weak](const Error& e) { if (auto o = weak.lock()) o->error = e; },
                                      [weak] { if (auto o = weak.lock()) o->done = true; });
    return out;
}

// Every item until the stream closes (at most `timeoutMs`).
template <typename T>
std::shared_ptr<Collected<T>> collect(const state::Stream<T>& stream, int timeoutMs = 10000)
{
    auto out = listenTo(stream);
    waitFor([&] { return out->done; }, timeoutMs);
    return out;
}

} // namespace vantorel::testing
