/*
 * Merges attribute objects, drops their null members and compares them by key, with a null value
 * and {} both counting as no attributes.
 */
#include "core/delta/delta_attributes.h"

namespace vantorel::delta {

OrderedJson composeAttributes(const OrderedJson& base, const OrderedJson& change, bool keepNull)
{
    if (change.isEmpty())
        return keepNull ? base : withoutNulls(base);
    OrderedJson result = base;
    // With base {bold: true} and change {bold: null} the result holds bold: null. keepNull returns
    // it like that; otherwise withoutNulls() leaves nothing.
    for (const auto& m : change.members())
        result.insert(m.key, m.value);
    return keepNull ? result : withoutNulls(result);
}

OrderedJson withoutNulls(const OrderedJson& attributes)
{
    bool anyNull = false;
    for (const auto& m : attributes.members())
        anyNull = anyNull || m.value.isNull();
    // An empty object comes back as a default OrderedJson, so callers get one form for no
    // attributes.
    if (!anyNull)
        return attributes.isEmpty() ? OrderedJson() : attributes;
    OrderedJson::Object kept;
    for (const auto& m : attributes.members())
        if (!m.value.isNull())
            kept.push_back(m);
    return kept.empty() ? OrderedJson() : OrderedJson(std::move(kept));
}

bool sameAttributes(const OrderedJson& a, const OrderedJson& b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty();
    const OrderedJson::Object& x = a.members();
    const OrderedJson::Object& y = b.members();
    if (&x == &y)
        return true; // shared, as runs of one style mostly are
    if (x.size() != y.size())
        return false;
    // The equal sizes checked above keep y[i] in range for each i.
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Same order is the rule: try the member in the same place first.
        const OrderedJson* other = y[i].key == x[i].key ? &y[i].value : b.find(x[i].key);
        if (!other || !(*other == x[i].value))
            return false;
    }
    return true;
}

} // namespace vantorel::delta
