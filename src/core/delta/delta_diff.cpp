#include "core/delta/delta_diff.h"

#include "core/log.h"

#include <QHash>
#include <algorithm>
#include <utility>

namespace vantorel {

namespace {

// A JSON value written with sorted members and numbers by value, so two
// values that mean the same give the same text.
void writeCanonical(const OrderedJson& value, QString& out)
{
    switch (value.type()) {
    case OrderedJson::Type::Null:
        out += u"null";
        return;
    case OrderedJson::Type::Bool:
        out += value.toBool() ? u"true" : u"false";
        return;
    case OrderedJson::Type::Number:
        out += QString::number(value.toDouble(), 'g', 17);
        return;
    case OrderedJson::Type::String:
        out += QString::fromUtf8(value.toJsonText());
        return;
    case OrderedJson::Type::Array:
        out += u'[';
        for (const OrderedJson& element : value.elements()) {
            writeCanonical(element, out);
            out += u',';
        }
        out += u']';
        return;
    case OrderedJson::Type::Object: {
        std::vector<const OrderedJson::Member*> members;
        for (const OrderedJson::Member& member : value.members())
            members.push_back(&member);
        std::sort(members.begin(), members.end(),
                  [](const auto* a, const auto* b) { return a->key < b->key; });
        out += u'{';
        for (const OrderedJson::Member* member : members) {
            writeCanonical(OrderedJson(member->key), out);
            out += u':';
            writeCanonical(member->value, out);
            out += u',';
        }
        out += u'}';
        return;
    }
    }
}

// Each part of a key is a tag, its length and its payload, so no text can
// read as another part.
void appendPart(QString& key, QChar tag, const QString& payload)
{
    key += tag;
    key += QString::number(payload.size());
    key += u':';
    key += payload;
}

QString linkOf(const DeltaOp& op)
{
    const OrderedJson* link = op.attributes.find(u"link");
    if (!link || link->isNull())
        return {};
    QString canonical;
    writeCanonical(*link, canonical);
    return canonical;
}

// The marks as attribute objects, shared by every op that had none.
struct Mark {
    OrderedJson attributes;
    explicit Mark(const char* color, const char* background, bool strike)
    {
        attributes = OrderedJson::emptyObject();
        attributes.insert(QStringLiteral("color"), color);
        attributes.insert(QStringLiteral("background"), background);
        if (strike)
            attributes.insert(QStringLiteral("strike"), true);
    }
    DeltaOp apply(const DeltaOp& op) const
    {
        if (!op.isTextInsert())
            return op;
        if (!op.attributes.isObject() || op.attributes.isEmpty())
            return DeltaOp::insertText(op.text, attributes);
        OrderedJson merged = op.attributes;
        for (const OrderedJson::Member& member : attributes.members())
            merged.insert(member.key, member.value);
        return DeltaOp::insertText(op.text, std::move(merged));
    }
};

const Mark& removedMark()
{
    static const Mark mark("#FF0000", "#FFECEC", true);
    return mark;
}

const Mark& addedMark()
{
    static const Mark mark("#008000", "#EAFFEA", false);
    return mark;
}

// Myers' O(ND) alignment in linear space: each region is cut at a point
// on a shortest edit script, found where the paths from both ends meet,
// and both parts are solved in turn. Only matched line pairs are kept, in
// increasing order.
class Aligner {
public:
    Aligner(const std::vector<int>& a, const std::vector<int>& b) : a_(a), b_(b) {}

    std::vector<std::pair<int, int>> run()
    {
        solve(0, int(a_.size()), 0, int(b_.size()));
        return std::move(matches_);
    }

private:
    void solve(int aLo, int aHi, int bLo, int bHi)
    {
        while (aLo < aHi && bLo < bHi && a_[aLo] == b_[bLo])
            matches_.emplace_back(aLo++, bLo++);
        int suffix = 0;
        while (aLo < aHi - suffix && bLo < bHi - suffix && a_[aHi - 1 - suffix] == b_[bHi - 1 - suffix])
            ++suffix;
        aHi -= suffix;
        bHi -= suffix;
        int x = 0;
        int y = 0;
        // Past the limit a region keeps no pairs: all removed, then all added.
        if (aLo < aHi && bLo < bHi && split(aLo, aHi - aLo, bLo, bHi - bLo, x, y)) {
            solve(aLo, aLo + x, bLo, bLo + y);
            solve(aLo + x, aHi, bLo + y, bHi);
        }
        for (int i = 0; i < suffix; ++i)
            matches_.emplace_back(aHi + i, bHi + i);
    }

    // Both ends of the region differ, so its edit script costs at least 2
    // and the cut leaves two smaller regions. Paths that run off the grid
    // narrow the diagonals searched.
    bool split(int aLo, int n, int bLo, int m, int& splitX, int& splitY)
    {
        const int* a = a_.data() + aLo;
        const int* b = b_.data() + bLo;
        const int maxD = std::min((n + m + 1) / 2, DeltaDiff::kMaxCost);
        const int offset = maxD + 1;
        const int length = 2 * maxD + 3;
        forward_.assign(std::size_t(length), -1);
        backward_.assign(std::size_t(length), -1);
        forward_[std::size_t(offset + 1)] = 0;
        backward_[std::size_t(offset + 1)] = 0;
        int* vf = forward_.data();
        int* vb = backward_.data();
        const int delta = n - m;
        const bool front = (delta & 1) != 0;
        int fStart = 0, fEnd = 0, bStart = 0, bEnd = 0;
        for (int d = 0; d < maxD; ++d) {
            for (int k = -d + fStart; k <= d - fEnd; k += 2) {
                const int at = offset + k;
                int x = (k == -d || (k != d && vf[at - 1] < vf[at + 1])) ? vf[at + 1] : vf[at - 1] + 1;
                int y = x - k;
                while (x < n && y < m && a[x] == b[y])
                    ++x, ++y;
                vf[at] = x;
                if (x > n) {
                    fEnd += 2;
                } else if (y > m) {
                    fStart += 2;
                } else if (front) {
                    const int other = offset + delta - k;
                    if (other >= 0 && other < length && vb[other] != -1 && x >= n - vb[other]) {
                        splitX = x;
                        splitY = y;
                        return true;
                    }
                }
            }
            for (int k = -d + bStart; k <= d - bEnd; k += 2) {
                const int at = offset + k;
                int x = (k == -d || (k != d && vb[at - 1] < vb[at + 1])) ? vb[at + 1] : vb[at - 1] + 1;
                int y = x - k;
                while (x < n && y < m && a[n - 1 - x] == b[m - 1 - y])
                    ++x, ++y;
                vb[at] = x;
                if (x > n) {
                    bEnd += 2;
                } else if (y > m) {
                    bStart += 2;
                } else if (!front) {
                    const int other = offset + delta - k;
                    if (other >= 0 && other < length && vf[other] != -1) {
                        const int fx = vf[other];
                        const int fy = fx - (other - offset);
                        if (fx >= n - x) {
                            splitX = fx;
                            splitY = fy;
                            return true;
                        }
                    }
                }
            }
        }
        return false;
    }

    const std::vector<int>& a_;
    const std::vector<int>& b_;
    std::vector<int> forward_;
    std::vector<int> backward_;
    std::vector<std::pair<int, int>> matches_;
};

} // namespace

DeltaDiff::SplitLines DeltaDiff::split(const Delta& document)
{
    SplitLines out;
    out.ops.reserve(document.ops().size() + document.ops().size() / 2);
    for (const DeltaOp& op : document.ops()) {
        if (!op.isTextInsert()) {
            out.ops.push_back(op);
            continue;
        }
        const bool endsLine = op.text.endsWith(u'\n');
        const OrderedJson* header = op.attributes.find(u"header");
        if ((header && !header->isNull()) || op.text == u"\n" || !endsLine) {
            out.ops.push_back(op);
        } else {
            if (op.text.size() > 1)
                out.ops.push_back(DeltaOp::insertText(op.text.left(op.text.size() - 1), op.attributes));
            out.ops.push_back(DeltaOp::insertText(QStringLiteral("\n"), op.attributes));
        }
        if (endsLine)
            out.ends.push_back(out.ops.size());
    }
    if (out.ends.empty() ? !out.ops.empty() : out.ends.back() < out.ops.size())
        out.ends.push_back(out.ops.size());
    return out;
}

std::vector<DeltaDiff::Line> DeltaDiff::splitIntoLines(const Delta& document)
{
    const SplitLines lines = split(document);
    std::vector<Line> out;
    for (std::size_t i = 0; i < lines.ends.size(); ++i) {
        const auto line = lines.line(i);
        out.emplace_back(line.begin(), line.end());
    }
    return out;
}

QString DeltaDiff::lineKey(std::span<const DeltaOp> line)
{
    QString key;
    QString run;
    QString runLink;
    const auto flush = [&] {
        if (run.isEmpty())
            return;
        appendPart(key, u'L', runLink);
        appendPart(key, u'T', run);
        run.clear();
    };
    for (const DeltaOp& op : line) {
        if (op.isEmbed()) {
            flush();
            QString embed;
            writeCanonical(*op.embed, embed);
            appendPart(key, u'E', embed);
            appendPart(key, u'L', linkOf(op));
            continue;
        }
        if (!op.isTextInsert())
            continue;
        // Runs are joined across ops, so splitting a run to bold part of it
        // changes nothing.
        const QString link = linkOf(op);
        if (link != runLink) {
            flush();
            runLink = link;
        }
        run += op.text;
    }
    flush();
    return key;
}

DeltaOp DeltaDiff::markRemoved(const DeltaOp& op)
{
    return removedMark().apply(op);
}

DeltaOp DeltaDiff::markAdded(const DeltaOp& op)
{
    return addedMark().apply(op);
}

Delta DeltaDiff::compareDeltaContents(const Delta& previous, const Delta& fork)
{
    vlog::debug("Previouse Line : ", qsizetype(previous.ops().size()), " ops");
    vlog::debug("forkedLines Line : ", qsizetype(fork.ops().size()), " ops");

    const SplitLines before = split(previous);
    SplitLines after = split(fork);

    // Equal keys get equal ids, so the alignment compares integers.
    QHash<QString, int> ids;
    ids.reserve(qsizetype(before.ends.size() + after.ends.size()));
    const auto idsOf = [&ids](const SplitLines& lines) {
        std::vector<int> out;
        out.reserve(lines.ends.size());
        for (std::size_t i = 0; i < lines.ends.size(); ++i) {
            QString key = lineKey(lines.line(i));
            auto it = ids.constFind(key);
            if (it == ids.constEnd())
                it = ids.insert(std::move(key), int(ids.size()));
            out.push_back(*it);
        }
        return out;
    };
    const std::vector<int> a = idsOf(before);
    const std::vector<int> b = idsOf(after);
    ids = {};

    std::vector<DeltaOp> out;
    out.reserve(after.ops.size());
    std::size_t i = 0; // lines of each side written so far
    std::size_t j = 0;
    const auto lineBegin = [](const SplitLines& lines, std::size_t line) {
        return line == 0 ? std::size_t(0) : lines.ends[line - 1];
    };
    const auto changed = [&](std::size_t aEnd, std::size_t bEnd) {
        for (std::size_t op = lineBegin(before, i); op < lineBegin(before, aEnd); ++op)
            out.push_back(removedMark().apply(before.ops[op]));
        for (std::size_t op = lineBegin(after, j); op < lineBegin(after, bEnd); ++op)
            out.push_back(addedMark().apply(after.ops[op]));
        i = aEnd;
        j = bEnd;
    };
    for (const auto& [ai, bj] : Aligner(a, b).run()) {
        changed(std::size_t(ai), std::size_t(bj));
        // The fork's own ops, moved: nothing reads them again.
        for (std::size_t op = lineBegin(after, j); op < after.ends[j]; ++op)
            out.push_back(std::move(after.ops[op]));
        ++i;
        ++j;
    }
    changed(before.ends.size(), after.ends.size());
    return Delta(std::move(out));
}

} // namespace vantorel
