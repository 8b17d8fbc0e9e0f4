/*
 * Replaces a range of a document in place by rebuilding just the operations around it. The new
 * pieces are collected with push in a separate Delta, so neighbours can merge, and then written
 * over the old ones; `ops_` stays untouched until that window is complete.
 */
#include "core/delta/delta.h"

#include <iterator>

namespace vantorel {

void Delta::splice(qsizetype start, qsizetype removed, const Delta& inserted)
{
    const qsizetype end = start + std::max<qsizetype>(removed, 0);
    // The operation holding `start` and the one holding `end` (or the end).
    std::size_t first = 0;
    qsizetype firstAt = 0;
    // `<=` steps past an op that ends exactly at `start`; a start at or beyond the end leaves
    // `first` at ops_.size(), and the inserts are appended.
    while (first < ops_.size() && firstAt + ops_[first].length() <= start)
        firstAt += ops_[first++].length();
    std::size_t last = first;
    qsizetype lastAt = firstAt;
    while (last < ops_.size() && lastAt + ops_[last].length() <= end)
        lastAt += ops_[last++].length();

    // Rebuilt: the neighbour before (it may merge with what comes in), the
    // kept head of `first`, the inserts and the kept tail of `last`.
    const std::size_t from = first > 0 ? first - 1 : 0;
    const std::size_t to = std::min(last + 1, ops_.size());
    Delta window;
    auto part = [](const DeltaOp& op, qsizetype offset, qsizetype length) {
        return op.isTextInsert() ? DeltaOp::insertText(op.text.mid(offset, length), op.attributes) : op;
    };
    if (from < first)
        window.push(ops_[from]);
    if (first < ops_.size() && start > firstAt)
        window.push(part(ops_[first], 0, start - firstAt));
    for (const DeltaOp& op : inserted.ops())
        if (op.isInsert())
            window.push(op);
    // With "abcdef", start 2 and removed 2, `first` and `last` are the same op: "ab" was pushed as
    // the head, and "ef" is pushed here.
    if (last < ops_.size() && end > lastAt)
        window.push(part(ops_[last], end - lastAt, ops_[last].length() - (end - lastAt)));
    else if (last < ops_.size())
        window.push(ops_[last]);

    std::vector<DeltaOp>& rebuilt = window.ops_;
    const std::size_t replaced = to - from;
    const std::size_t common = std::min(replaced, rebuilt.size());
    // Overwrites the slots both sides have; the surplus is then inserted or the leftover slots
    // erased, so three ops rebuilt as one erase two.
    std::move(rebuilt.begin(), rebuilt.begin() + std::ptrdiff_t(common), ops_.begin() + std::ptrdiff_t(from));
    if (rebuilt.size() > replaced)
        ops_.insert(ops_.begin() + std::ptrdiff_t(from + replaced), std::make_move_iterator(rebuilt.begin() + std::ptrdiff_t(replaced)),
                    std::make_move_iterator(rebuilt.end()));
    else
        ops_.erase(ops_.begin() + std::ptrdiff_t(from + common), ops_.begin() + std::ptrdiff_t(to));
}

} // namespace vantorel
