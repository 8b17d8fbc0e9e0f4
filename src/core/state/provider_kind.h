#pragma once

#include "core/state/entry.h"
#include "core/state/ref.h"

#include <functional>
#include <memory>
#include <type_traits>

// What every kind of provider shares: a handle naming one value (definition
// plus family argument), families, and the ways to declare a provider.
namespace vantorel::state {

template <typename P, typename A>
class Family;

namespace detail {

struct FromDef {};

template <typename EntryT>
class Def final : public DefBase {
public:
    using Fn = typename EntryT::Fn;
    Def(Fn f, bool autoDispose) : DefBase(autoDispose), fn(std::move(f)) {}
    std::unique_ptr<EntryBase> makeEntry(Core& core, quint64 creation, Key key,
                                         std::shared_ptr<const DefBase> self) const override
    {
        return std::make_unique<EntryT>(core, creation, std::move(key), std::move(self), fn);
    }
    const Fn fn;
};

template <typename EntryT>
std::shared_ptr<const DefBase> makeDef(typename EntryT::Fn fn, bool autoDispose)
{
    return std::make_shared<const Def<EntryT>>(std::move(fn), autoDispose);
}

// Copies of a handle name the same value.
template <typename EntryT>
class Handle {
public:
    using Value = typename EntryT::Value;

    Key key() const { return {def_.get(), arg_}; }
    const std::shared_ptr<const DefBase>& def() const { return def_; }
    static Value valueOf(EntryBase& entry) { return static_cast<EntryT&>(entry).value(); }

protected:
    Handle(std::shared_ptr<const DefBase> def, std::shared_ptr<const ArgBase> arg)
        : def_(std::move(def)), arg_(std::move(arg))
    {
    }

private:
    std::shared_ptr<const DefBase> def_;
    std::shared_ptr<const ArgBase> arg_;
};

// Kinds whose value comes from a builder function: (Ref&) -> Result, or
// (Ref&, const A&) -> Result in a family.
template <typename Self, typename EntryT>
class BuilderKind : public Handle<EntryT> {
public:
    using Result = typename EntryT::Result;

    template <typename F>
        requires std::is_invocable_r_v<Result, F&, Ref&>
    explicit BuilderKind(F builder) : Handle<EntryT>(makeDef<EntryT>(plain(std::move(builder)), false), nullptr)
    {
    }
    BuilderKind(FromDef, std::shared_ptr<const DefBase> def, std::shared_ptr<const ArgBase> arg)
        : Handle<EntryT>(std::move(def), std::move(arg))
    {
    }

    template <typename F>
        requires std::is_invocable_r_v<Result, F&, Ref&>
    static Self autoDispose(F builder)
    {
        return Self(FromDef{}, makeDef<EntryT>(plain(std::move(builder)), true), nullptr);
    }
    template <typename A, typename F>
        requires std::is_invocable_r_v<Result, F&, Ref&, const A&>
    static Family<Self, A> family(F builder)
    {
        return Family<Self, A>(makeDef<EntryT>(bound<A>(std::move(builder)), false));
    }
    template <typename A, typename F>
        requires std::is_invocable_r_v<Result, F&, Ref&, const A&>
    static Family<Self, A> autoDisposeFamily(F builder)
    {
        return Family<Self, A>(makeDef<EntryT>(bound<A>(std::move(builder)), true));
    }

private:
    template <typename F>
    static typename EntryT::Fn plain(F builder)
    {
        return [builder = std::move(builder)](Ref& ref, const ArgBase*) mutable -> Result { return builder(ref); };
    }
    template <typename A, typename F>
    static typename EntryT::Fn bound(F builder)
    {
        return [builder = std::move(builder)](Ref& ref, const ArgBase* arg) mutable -> Result {
            return builder(ref, static_cast<const Arg<A>*>(arg)->value);
        };
    }
};

} // namespace detail

// Providers keyed by an argument: family(arg) names the value for arg. The
// argument needs operator== and a qHash (QString, integers, std::pair,
// std::tuple of those, structs with both).
template <typename P, typename A>
class Family {
public:
    explicit Family(std::shared_ptr<const detail::DefBase> def) : def_(std::move(def)) {}
    P operator()(A arg) const
    {
        return P(detail::FromDef{}, def_, std::make_shared<const detail::Arg<A>>(std::move(arg)));
    }

private:
    std::shared_ptr<const detail::DefBase> def_;
};

} // namespace vantorel::state
