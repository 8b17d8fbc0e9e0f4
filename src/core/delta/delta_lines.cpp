/*
 * Cuts a document's inserts at each newline into lines, each with its content, the attributes of
 * the op holding its newline, and its start offset.
 */
#include "core/delta/delta.h"

namespace vantorel {

std::vector<DeltaLine> Delta::lines() const
{
    std::vector<DeltaLine> out;
    Delta line;
    qsizetype position = 0;
    qsizetype lineStart = 0;

    for (const DeltaOp& op : ops_) {
        if (!op.isInsert())
            continue;
        if (op.isEmbed()) {
            line.push(op);
            ++position;
            continue;
        }
        qsizetype from = 0;
        for (;;) {
            const qsizetype newline = op.text.indexOf(QLatin1Char('\n'), from);
            const qsizetype stop = newline < 0 ? op.text.size() : newline;
            if (stop > from)
                line.push(from == 0 && stop == op.text.size()
                              ? op
                              : DeltaOp::insertText(op.text.mid(from, stop - from), op.attributes));
            if (newline < 0)
                break;
            out.push_back({std::move(line), op.attributes, lineStart});
            line = Delta();
            from = newline + 1;
            // `position` is where this op begins, so "ab\ncd" at 0 puts the second line at 0 + 3.
            lineStart = position + from;
        }
        position += op.text.size();
    }
    // An unterminated last line has no newline to take attributes from; after a closing newline
    // nothing is pending, so no empty line is added.
    if (!line.isEmpty())
        out.push_back({std::move(line), {}, lineStart});
    return out;
}

} // namespace vantorel
