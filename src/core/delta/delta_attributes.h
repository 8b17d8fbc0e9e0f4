#pragma once

#include "core/ordered_json.h"

namespace vantorel::delta {

// `change` applied over `base`: its keys win, a null value removes the key.
// With keepNull (composing two changes) the null stays so it can still
// remove the attribute from a document later.
OrderedJson composeAttributes(const OrderedJson& base, const OrderedJson& change, bool keepNull);

// `change` applied over `base`: keys of base keep their place, new ones
// follow in change's order.
OrderedJson withoutNulls(const OrderedJson& attributes);

// The same attributes as a set of keys: member order does not count, values
// compare exactly (350 and 350.0 differ, as stored). Null and {} are both none.
bool sameAttributes(const OrderedJson& a, const OrderedJson& b);

} // namespace vantorel::delta
