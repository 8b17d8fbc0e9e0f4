#include "core/delta/delta_attributes.h"

namespace vantorel::delta {

OrderedJson composeAttributes(const OrderedJson& base, const OrderedJson& change, bool keepNull)
{
    if (change.isEmpty())
        return keepNull ? base : withoutNulls(base);
    OrderedJson result = base;
    for (const auto& m : change.members())
        result.insert(m.key, m.value);
    return keepNull ? result : withoutNulls(result);
}

OrderedJson withoutNulls(const OrderedJson& attributes)
{
    bool anyNull = false;
    for (const auto& m : attributes.members())
        anyNull = anyNull || m.value.isNull();
    if (!anyNull)
        return attributes.isEmpty() ? OrderedJson() : attributes;
    OrderedJson::Object kept;
    for (const auto& m : attributes.members())
        if (!m.value.isNull())
            kept.push_back(m);
    return kept.empty() ? OrderedJson() : OrderedJson(std::move(kept));
}

} // namespace vantorel::delta
