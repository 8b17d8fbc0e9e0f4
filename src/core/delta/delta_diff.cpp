#include "core/delta/delta_diff.h"

#include "core/log.h"

#include <QHash>
#include <algorithm>
#include <cstdint>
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
    // `op` with its text replaced by `text` (a piece of it).
    DeltaOp apply(const DeltaOp& op, QString text) const
    {
        if (!op.isTextInsert())
            return op;
        if (!op.attributes.isObject() || op.attributes.isEmpty())
            return DeltaOp::insertText(std::move(text), attributes);
        OrderedJson merged = op.attributes;
        for (const OrderedJson::Member& member : attributes.members())
            merged.insert(member.key, member.value);
        return DeltaOp::insertText(std::move(text), std::move(merged));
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

namespace {

// One op of a line without copying it: a stored op whole, its text
// without the final break, or that break alone (both parts keep the op's
// attributes).
enum class Part : std::uint8_t { Whole, Text, Break };
struct Piece {
    std::uint32_t op;
    Part part;
};

struct Lines {
    std::vector<Piece> pieces;
    std::vector<std::size_t> ends; // line i is pieces [ends[i-1], ends[i])
    std::size_t begin(std::size_t line) const { return line == 0 ? 0 : ends[line - 1]; }
};

Lines splitPieces(const Delta& document)
{
    Lines out;
    const auto& ops = document.ops();
    out.pieces.reserve(ops.size() + ops.size() / 2);
    for (std::uint32_t i = 0; i < ops.size(); ++i) {
        const DeltaOp& op = ops[i];
        if (!op.isTextInsert()) {
            out.pieces.push_back({i, Part::Whole});
            continue;
        }
        const bool endsLine = op.text.endsWith(u'\n');
        const OrderedJson* header = op.attributes.find(u"header");
        if ((header && !header->isNull()) || op.text == u"\n" || !endsLine) {
            out.pieces.push_back({i, Part::Whole});
        } else {
            if (op.text.size() > 1)
                out.pieces.push_back({i, Part::Text});
            out.pieces.push_back({i, Part::Break});
        }
        if (endsLine)
            out.ends.push_back(out.pieces.size());
    }
    if (out.ends.empty() ? !out.pieces.empty() : out.ends.back() < out.pieces.size())
        out.ends.push_back(out.pieces.size());
    return out;
}

QStringView pieceView(const DeltaOp& op, Part part)
{
    switch (part) {
    case Part::Whole:
        return op.text;
    case Part::Text:
        return QStringView(op.text).left(op.text.size() - 1);
    case Part::Break:
        break;
    }
    return u"\n";
}

// A piece's text as its own string; a whole op's shares the op's.
QString pieceText(const DeltaOp& op, Part part)
{
    return part == Part::Whole ? op.text : pieceView(op, part).toString();
}

DeltaOp materialize(const DeltaOp& op, Part part)
{
    return part == Part::Whole ? op : DeltaOp::insertText(pieceText(op, part), op.attributes);
}

// Builds the key of one line from its ops in order.
class KeyBuilder {
public:
    void add(const DeltaOp& op, QStringView text)
    {
        if (op.isEmbed()) {
            flush();
            QString embed;
            writeCanonical(*op.embed, embed);
            appendPart(key_, u'E', embed);
            appendPart(key_, u'L', linkOf(op));
            return;
        }
        if (!op.isTextInsert())
            return;
        // Runs are joined across ops, so cutting a run to bold part of it
        // changes nothing.
        QString link = linkOf(op);
        if (link != runLink_) {
            flush();
            runLink_ = std::move(link);
        }
        run_ += text;
    }

    QString finish()
    {
        flush();
        return std::move(key_);
    }

private:
    void flush()
    {
        if (run_.isEmpty())
            return;
        appendPart(key_, u'L', runLink_);
        appendPart(key_, u'T', run_);
        run_.clear();
    }

    QString key_;
    QString run_;
    QString runLink_;
};

} // namespace

std::vector<DeltaDiff::Line> DeltaDiff::splitIntoLines(const Delta& document)
{
    const Lines lines = splitPieces(document);
    std::vector<Line> out;
    for (std::size_t line = 0; line < lines.ends.size(); ++line) {
        Line& ops = out.emplace_back();
        for (std::size_t p = lines.begin(line); p < lines.ends[line]; ++p)
            ops.push_back(materialize(document.ops()[lines.pieces[p].op], lines.pieces[p].part));
    }
    return out;
}

QString DeltaDiff::lineKey(std::span<const DeltaOp> line)
{
    KeyBuilder key;
    for (const DeltaOp& op : line)
        key.add(op, op.text);
    return key.finish();
}

DeltaOp DeltaDiff::markRemoved(const DeltaOp& op)
{
    return removedMark().apply(op, op.text);
}

DeltaOp DeltaDiff::markAdded(const DeltaOp& op)
{
    return addedMark().apply(op, op.text);
}

Delta DeltaDiff::compareDeltaContents(const Delta& previous, const Delta& fork)
{
    vlog::debug("Previouse Line : ", qsizetype(previous.ops().size()), " ops");
    vlog::debug("forkedLines Line : ", qsizetype(fork.ops().size()), " ops");

    const Lines before = splitPieces(previous);
    const Lines after = splitPieces(fork);

    // Equal keys get equal ids, so the alignment compares integers.
    QHash<QString, int> ids;
    ids.reserve(qsizetype(before.ends.size() + after.ends.size()));
    const auto idsOf = [&ids](const Lines& lines, const Delta& document) {
        std::vector<int> out;
        out.reserve(lines.ends.size());
        for (std::size_t line = 0; line < lines.ends.size(); ++line) {
            KeyBuilder builder;
            for (std::size_t p = lines.begin(line); p < lines.ends[line]; ++p) {
                const DeltaOp& op = document.ops()[lines.pieces[p].op];
                builder.add(op, pieceView(op, lines.pieces[p].part));
            }
            QString key = builder.finish();
            auto it = ids.constFind(key);
            if (it == ids.constEnd())
                it = ids.insert(std::move(key), int(ids.size()));
            out.push_back(*it);
        }
        return out;
    };
    const std::vector<int> a = idsOf(before, previous);
    const std::vector<int> b = idsOf(after, fork);
    ids = {};

    std::vector<DeltaOp> out;
    out.reserve(after.pieces.size());
    std::size_t i = 0; // lines of each side written so far
    std::size_t j = 0;
    const auto changed = [&](std::size_t aEnd, std::size_t bEnd) {
        for (std::size_t p = before.begin(i); p < before.begin(aEnd); ++p) {
            const DeltaOp& op = previous.ops()[before.pieces[p].op];
            out.push_back(removedMark().apply(op, pieceText(op, before.pieces[p].part)));
        }
        for (std::size_t p = after.begin(j); p < after.begin(bEnd); ++p) {
            const DeltaOp& op = fork.ops()[after.pieces[p].op];
            out.push_back(addedMark().apply(op, pieceText(op, after.pieces[p].part)));
        }
        i = aEnd;
        j = bEnd;
    };
    for (const auto& [ai, bj] : Aligner(a, b).run()) {
        changed(std::size_t(ai), std::size_t(bj));
        for (std::size_t p = after.begin(j); p < after.ends[j]; ++p)
            out.push_back(materialize(fork.ops()[after.pieces[p].op], after.pieces[p].part));
        ++i;
        ++j;
    }
    changed(before.ends.size(), after.ends.size());
    return Delta(std::move(out));
}

} // namespace vantorel
