#include "core/delta/delta.h"

#include "core/delta/delta_attributes.h"
#include "core/delta/delta_iterator.h"

#include <algorithm>

namespace vantorel {

Delta Delta::compose(const Delta& change) const
{
    using Type = DeltaOp::Type;
    delta::OpIterator base(ops_);
    delta::OpIterator other(change.ops_);
    Delta out;
    out.ops_.reserve(ops_.size() + change.ops_.size());

    while (base.hasNext() || other.hasNext()) {
        if (other.peekType() == Type::Insert) {
            // New content: a null attribute has nothing to remove.
            DeltaOp op = other.next(npos);
            op.attributes = delta::withoutNulls(op.attributes);
            out.push(std::move(op));
        } else if (base.peekType() == Type::Delete) {
            out.push(base.next(npos));
        } else {
            // Pieces are taken by value and moved on: a plain run passes
            // through with its text and attributes shared, nothing allocated.
            const qsizetype length = std::min(base.peekLength(), other.peekLength());
            DeltaOp a = base.next(length);
            const DeltaOp b = other.next(length);
            if (b.isRetain()) {
                if (!b.attributes.isEmpty() || !a.attributes.isEmpty())
                    a.attributes = delta::composeAttributes(a.attributes, b.attributes, a.isRetain());
                out.push(std::move(a));
            } else if (a.isRetain()) {
                out.push(b); // a delete of kept content stays a delete
            }
            // else: b deletes what a inserted; both vanish.
        }
    }

    if (!out.ops_.empty() && out.ops_.back().isRetain() && out.ops_.back().attributes.isEmpty())
        out.ops_.pop_back();
    return out;
}

} // namespace vantorel
