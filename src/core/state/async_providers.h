#pragma once

#include "core/state/async_value.h"
#include "core/state/provider_kind.h"
#include "core/state/stream.h"

#include <qcoro/qcorotask.h>

namespace vantorel::state {

namespace detail {

// FutureProvider: the value of one task; loading until it ends.
template <typename T>
class FutureEntry final : public EntryBase {
public:
    using Value = AsyncValue<T>;
    using Result = QCoro::Task<T>;
    using Fn = std::function<QCoro::Task<T>(Ref&, const ArgBase*)>;

    FutureEntry(Core& core, quint64 creation, Key key, std::shared_ptr<const DefBase> def, const Fn& fn)
        : EntryBase(core, creation, std::move(key), std::move(def)), fn_(fn)
    {
    }

    Value value() const { return value_; }

private:
    void runBuilder(Ref& ref) override
    {
        value_ = value_.toLoading();
        drive(this, currentRef(), fn_(ref, arg()));
    }
    void fail(const Error& error) override { value_ = value_.toError(error); }

    // Owns the Ref while the task runs; a result that arrives after the
    // build ended (rebuild, disposal, container gone) is dropped.
    static QCoro::Task<> drive(FutureEntry* self, std::shared_ptr<Ref> ref, QCoro::Task<T> task)
    {
        std::optional<Value> result;
        try {
            result = Value::data(co_await std::move(task));
        } catch (...) {
            if (ref->mounted())
                result = self->value_.toError(errorFrom(std::current_exception()));
        }
        if (!ref->mounted() || !result)
            co_return;
        self->value_ = std::move(*result);
        self->changed();
    }

    const Fn& fn_;
    Value value_;
};

// StreamProvider: the latest of a stream's values or errors.
template <typename T>
class StreamEntry final : public EntryBase {
public:
    using Value = AsyncValue<T>;
    using Result = Stream<T>;
    using Fn = std::function<Stream<T>(Ref&, const ArgBase*)>;

    StreamEntry(Core& core, quint64 creation, Key key, std::shared_ptr<const DefBase> def, const Fn& fn)
        : EntryBase(core, creation, std::move(key), std::move(def)), fn_(fn)
    {
    }

    Value value() const { return value_; }

private:
    void runBuilder(Ref& ref) override
    {
        value_ = value_.toLoading();
        const Stream<T> stream = fn_(ref, arg());
        // The subscription ends in stop(), before this entry can go.
        subscription_ = stream.listen(
            [this](const T& v) {
                value_ = Value::data(v);
                changed();
            },
            [this](const Error& e) {
                value_ = value_.toError(e);
                changed();
            });
    }
    void fail(const Error& error) override { value_ = value_.toError(error); }
    void stop() override { subscription_.cancel(); }

    const Fn& fn_;
    Value value_;
    StreamSubscription subscription_;
};

} // namespace detail

// Builder: (Ref&) -> QCoro::Task<T>. Value: AsyncValue<T>.
template <typename T>
class FutureProvider : public detail::BuilderKind<FutureProvider<T>, detail::FutureEntry<T>> {
public:
    using detail::BuilderKind<FutureProvider<T>, detail::FutureEntry<T>>::BuilderKind;
};

// Builder: (Ref&) -> Stream<T>, listened to while the value lives. Value: AsyncValue<T>.
template <typename T>
class StreamProvider : public detail::BuilderKind<StreamProvider<T>, detail::StreamEntry<T>> {
public:
    using detail::BuilderKind<StreamProvider<T>, detail::StreamEntry<T>>::BuilderKind;
};

} // namespace vantorel::state
