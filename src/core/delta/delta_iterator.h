#pragma once

#include "core/delta/delta_op.h"

#include <vector>

namespace vantorel::delta {

// Walks a list of operations by length, cutting operations where asked.
// Past the end it yields an endless retain, so compose can treat a shorter
// side as "unchanged from here on". Zero-length operations are skipped.
class OpIterator {
public:
    explicit OpIterator(const std::vector<DeltaOp>& ops);

    bool hasNext() const { return index_ < ops_.size(); }
    DeltaOp::Type peekType() const;
    qsizetype peekLength() const; // Delta::npos at the end

    // The next piece of at most `length` positions.
    DeltaOp next(qsizetype length);

private:
    void skipEmpty();

    const std::vector<DeltaOp>& ops_;
    std::size_t index_ = 0;
    qsizetype offset_ = 0;
};

} // namespace vantorel::delta
