#pragma once

#include <QHashFunctions>
#include <cstddef>
#include <memory>
#include <tuple>
#include <type_traits>

// How the container tells provider values apart: by the provider's definition
// and, for a family, by its argument.
namespace vantorel::state::detail {

class DefBase;

// A family argument with its type erased. Only arguments of one family are
// ever compared, so both sides have the same type.
class ArgBase {
public:
    virtual ~ArgBase() = default;
    virtual std::size_t hash() const = 0;
    virtual bool equals(const ArgBase& other) const = 0;
};

template <typename T>
struct IsTuple : std::false_type {};
template <typename... Ts>
struct IsTuple<std::tuple<Ts...>> : std::true_type {};

// qHash of the argument; tuples combine their members. QString, integers,
// std::pair and structs with their own qHash work as they are.
template <typename A>
std::size_t hashArg(const A& a)
{
    if constexpr (IsTuple<A>::value) {
        return std::apply([](const auto&... xs) { return qHashMulti(0, xs...); }, a);
    } else {
        using ::qHash;
        return qHash(a);
    }
}

template <typename A>
class Arg final : public ArgBase {
public:
    explicit Arg(A v) : value(std::move(v)) {}
    std::size_t hash() const override { return hashArg(value); }
    bool equals(const ArgBase& other) const override { return value == static_cast<const Arg&>(other).value; }
    const A value;
};

struct Key {
    const DefBase* def = nullptr;
    std::shared_ptr<const ArgBase> arg; // null outside families

    bool operator==(const Key& o) const
    {
        return def == o.def && (arg == o.arg || (arg && o.arg && arg->equals(*o.arg)));
    }
};

struct KeyHash {
    std::size_t operator()(const Key& k) const { return qHashMulti(0, k.def, k.arg ? k.arg->hash() : 0); }
};

} // namespace vantorel::state::detail
