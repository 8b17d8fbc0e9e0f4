/*
 * Keeps a cursor, an operation index plus an offset into that operation, over a borrowed list that
 * must outlive it unchanged; next() moves the cursor, the peeks only look.
 */
#include "core/delta/delta_iterator.h"

#include "core/delta/delta.h"

#include <algorithm>

namespace vantorel::delta {

OpIterator::OpIterator(const std::vector<DeltaOp>& ops) : ops_(ops)
{
    skipEmpty();
}

// Runs at construction and after each step of index_, so hasNext() is true only while a position
// is left.
void OpIterator::skipEmpty()
{
    while (index_ < ops_.size() && ops_[index_].length() == 0)
        ++index_;
}

DeltaOp::Type OpIterator::peekType() const
{
    return hasNext() ? ops_[index_].type : DeltaOp::Type::Retain;
}

qsizetype OpIterator::peekLength() const
{
    return hasNext() ? ops_[index_].length() - offset_ : Delta::npos;
}

DeltaOp OpIterator::next(qsizetype length)
{
    if (!hasNext())
        return DeltaOp::retain(length);

    const DeltaOp& op = ops_[index_];
    const qsizetype rest = op.length() - offset_;
    // On text "abcdef", next(2) gives "ab" and sets offset_ to 2; next(10) then gives just "cdef".
    const qsizetype take = std::min(length, rest);
    const qsizetype from = offset_;
    if (take == rest) {
        ++index_;
        offset_ = 0;
        skipEmpty();
    } else {
        offset_ += take;
    }

    // `op` refers into the list, so it survives the cursor's move above.
    if (from == 0 && take == op.length())
        return op; // whole operation: shares its text instead of copying
    switch (op.type) {
    case DeltaOp::Type::Insert:
        // An embed has length 1, so only text is ever cut.
        return DeltaOp::insertText(op.text.mid(from, take), op.attributes);
    case DeltaOp::Type::Retain: return DeltaOp::retain(take, op.attributes);
    case DeltaOp::Type::Delete: return DeltaOp::del(take);
    }
    return op;
}

} // namespace vantorel::delta
