/*
 * Connects notifier objects to the container, with entries that build and hold them and provider
 * handles that name them. runBuilder() makes the object through fn_ once, gives it the Ref of the
 * current build, then calls its build(). The sync entry stores the result, or an error that
 * value() throws; the async entry keeps an AsyncValue in the notifier, and drive() fills it when
 * the task ends. Both write state_ directly, which skips setState() and its notification.
 */
#pragma once

#include "core/state/notifier.h"
#include "core/state/provider_kind.h"

namespace vantorel::state {

namespace detail {

template <typename N>
class NotifierEntry final : public EntryBase {
public:
    using State = typename N::State;
    using Value = State;
    using Fn = std::function<std::shared_ptr<N>(const ArgBase*)>;

    NotifierEntry(Core& core, quint64 creation, Key key, std::shared_ptr<const DefBase> def, const Fn& fn)
        : EntryBase(core, creation, std::move(key), std::move(def)), fn_(fn)
    {
    }

    Value value() const
    {
        // Tested before the state, which after a failed rebuild still holds the value of the
        // earlier build.
        if (error_)
            throw *error_;
        return notifier_->state();
    }
    N& notifier() const
    {
        // Only a missing object throws; one whose build() failed is still handed out, while
        // value() throws its error.
        if (!notifier_)
            throw *error_;
        return *notifier_;
    }

private:
    void runBuilder(Ref&) override
    {
        if (!notifier_)
            notifier_ = fn_(arg());
        // Set before build(), since ref() throws without it; a rebuild replaces the Ref of the
        // last one.
        notifier_->ref_ = currentRef();
        State state = notifier_->build();
        notifier_->state_ = std::move(state);
        error_.reset();
    }
    void fail(const Error& error) override { error_ = error; }

    // Refers to the function inside the Def, which has to outlive this entry.
    const Fn& fn_;
    std::shared_ptr<N> notifier_;
    std::optional<Error> error_;
};

template <typename N>
class AsyncNotifierEntry final : public EntryBase {
public:
    using State = typename N::State;
    using Value = AsyncValue<State>;
    using Fn = std::function<std::shared_ptr<N>(const ArgBase*)>;

    AsyncNotifierEntry(Core& core, quint64 creation, Key key, std::shared_ptr<const DefBase> def, const Fn& fn)
        : EntryBase(core, creation, std::move(key), std::move(def)), fn_(fn)
    {
    }

    Value value() const { return notifier_ ? notifier_->state_ : Value::error(*error_); }
    N& notifier() const
    {
        if (!notifier_)
            throw *error_;
        return *notifier_;
    }

private:
    void runBuilder(Ref&) override
    {
        if (!notifier_)
            notifier_ = fn_(arg());
        notifier_->ref_ = currentRef();
        notifier_->state_ = notifier_->state_.toLoading();
        // QCoro starts the task at once, so a build that never suspends has its result in place
        // before runBuilder() returns.
        drive(this, currentRef(), notifier_, notifier_->build());
    }
    void fail(const Error& error) override
    {
        if (notifier_)
            notifier_->state_ = notifier_->state_.toError(error);
        else
            error_ = error;
    }

    // Keeps the notifier alive while its build runs (the task runs on it).
    static QCoro::Task<> drive(AsyncNotifierEntry* self, std::shared_ptr<Ref> ref, std::shared_ptr<N> notifier,
                               QCoro::Task<State> task)
    {
        std::optional<Value> result;
        try {
            result = Value::data(co_await std::move(task));
        } catch (...) {
            if (ref->mounted())
                result = notifier->state_.toError(errorFrom(std::current_exception()));
        }
        // A rebuild unmounts this build's Ref, so if build 1 ends after build 2 has started, its
        // result is dropped instead of overwriting the newer state. The test comes before self is
        // used, since self is a raw pointer that does not keep the entry alive.
        if (!ref->mounted() || !result)
            co_return;
        notifier->state_ = std::move(*result);
        self->changed();
    }

    const Fn& fn_;
    std::shared_ptr<N> notifier_;
    std::optional<Error> error_; // the notifier could not be made
};

// Kinds whose value is held by a notifier object N, made by N() or, in a
// family, N(const A&).
template <typename Self, typename EntryT, typename N>
class NotifierKind : public Handle<EntryT> {
public:
    NotifierKind() : Handle<EntryT>(makeDef<EntryT>(plain(), false), nullptr) {}
    NotifierKind(FromDef, std::shared_ptr<const DefBase> def, std::shared_ptr<const ArgBase> arg)
        : Handle<EntryT>(std::move(def), std::move(arg))
    {
    }

    static Self autoDispose() { return Self(FromDef{}, makeDef<EntryT>(plain(), true), nullptr); }
    template <typename A>
    static Family<Self, A> family()
    {
        return Family<Self, A>(makeDef<EntryT>(bound<A>(), false));
    }
    template <typename A>
    static Family<Self, A> autoDisposeFamily()
    {
        return Family<Self, A>(makeDef<EntryT>(bound<A>(), true));
    }

    static N& notifierOf(EntryBase& entry) { return static_cast<EntryT&>(entry).notifier(); }

private:
    static typename EntryT::Fn plain()
    {
        return [](const ArgBase*) { return std::make_shared<N>(); };
    }
    template <typename A>
    static typename EntryT::Fn bound()
    {
        // arg is an Arg<A> because family() and autoDisposeFamily() pair bound<A>() with a
        // Family<Self, A>, whose call operator wraps its argument as Arg<A>.
        return [](const ArgBase* arg) { return std::make_shared<N>(static_cast<const Arg<A>*>(arg)->value); };
    }
};

} // namespace detail

// N derives from Notifier<T>. Value: T.
template <typename N>
class NotifierProvider : public detail::NotifierKind<NotifierProvider<N>, detail::NotifierEntry<N>, N> {
public:
    using detail::NotifierKind<NotifierProvider<N>, detail::NotifierEntry<N>, N>::NotifierKind;
};

// N derives from AsyncNotifier<T>. Value: AsyncValue<T>.
template <typename N>
class AsyncNotifierProvider
    : public detail::NotifierKind<AsyncNotifierProvider<N>, detail::AsyncNotifierEntry<N>, N> {
public:
    using detail::NotifierKind<AsyncNotifierProvider<N>, detail::AsyncNotifierEntry<N>, N>::NotifierKind;
};

} // namespace vantorel::state
