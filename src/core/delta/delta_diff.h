#pragma once

#include "core/delta/delta.h"

#include <span>
#include <vector>

namespace vantorel {

// The line diff between two versions of a note, as one document to show:
// unchanged lines as the newer version has them, removed lines struck
// through in red, added lines in green. Lines are aligned by a shortest
// edit script, so one inserted line marks one line. Two lines are the same
// when their text, their embeds and the targets of their links are the
// same; formatting alone (bold, heading level, colours) is not a change.
// Pure and synchronous; time O((N+M)·D) over lines, memory O(N+M).
class DeltaDiff {
public:
    using Line = std::vector<DeltaOp>;

    // `previous` to `fork`, both documents (inserts only). Within each
    // changed region the removed lines come first, then the added ones. A
    // region that needs more than kMaxCost edits on either half is shown
    // whole as removed, then added.
    static Delta compareDeltaContents(const Delta& previous, const Delta& fork);

    // The operations of a document cut into lines, each closed by a line
    // break: a text op holding several lines is cut into each line's text
    // and its "\n", all carrying the op's attributes. Heading ops and a lone
    // "\n" stay whole.
    static std::vector<Line> splitIntoLines(const Delta& document);


    // What two lines are compared by: text, embeds and link targets, with
    // JSON values in a canonical form (member order and number form ignored).
    static QString lineKey(std::span<const DeltaOp> line);

    static constexpr int kMaxCost = 1024;

    // The marks, over the op's other attributes.
    static DeltaOp markRemoved(const DeltaOp& op);
    static DeltaOp markAdded(const DeltaOp& op);
};

} // namespace vantorel
