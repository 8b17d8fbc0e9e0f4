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
        // Past the limit a region keeps no pairs: all removed, then all added;
        // a region whose two sides share no line keeps none either, unsearched.
        if (aLo < aHi && bLo < bHi && shareALine(aLo, aHi, bLo, bHi) && split(aLo, aHi - aLo, bLo, bHi - bLo, x, y)) {
            solve(aLo, aLo + x, bLo, bLo + y);
            solve(aLo + x, aHi, bLo + y, bHi);
        }
        for (int i = 0; i < suffix; ++i)
            matches_.emplace_back(aHi + i, bHi + i);
    }

    bool shareALine(int aLo, int aHi, int bLo, int bHi)
    {
        if (++stamp_ == 0) {
            std::fill(seen_.begin(), seen_.end(), 0);
            stamp_ = 1;
        }
        for (int j = bLo; j < bHi; ++j) {
            if (std::size_t(b_[j]) >= seen_.size())
                seen_.resize(std::size_t(b_[j]) + 1, 0);
            seen_[std::size_t(b_[j])] = stamp_;
        }
        for (int i = aLo; i < aHi; ++i)
            if (std::size_t(a_[i]) < seen_.size() && seen_[std::size_t(a_[i])] == stamp_)
                return true;
        return false;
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
    std::vector<std::uint32_t> seen_; // per line id: the stamp of the last region that has it
    std::uint32_t stamp_ = 0;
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

// Cuts a document into pieces and lines, telling `visit` of each piece
// (visit.piece(op, part)) and of each line's end (visit.lineEnd()) as it goes.
template <typename Visit>
Lines splitPieces(const Delta& document, Visit& visit)
{
    Lines out;
    const auto& ops = document.ops();
    out.pieces.reserve(ops.size() + ops.size() / 2);
    const auto add = [&](std::uint32_t i, Part part) {
        out.pieces.push_back({i, part});
        visit.piece(ops[i], part);
    };
    for (std::uint32_t i = 0; i < ops.size(); ++i) {
        const DeltaOp& op = ops[i];
        if (!op.isTextInsert()) {
            add(i, Part::Whole);
            continue;
        }
        const bool endsLine = op.text.endsWith(u'\n');
        const OrderedJson* header = op.attributes.find(u"header");
        if ((header && !header->isNull()) || op.text == u"\n" || !endsLine) {
            add(i, Part::Whole);
        } else {
            if (op.text.size() > 1)
                add(i, Part::Text);
            add(i, Part::Break);
        }
        if (endsLine) {
            out.ends.push_back(out.pieces.size());
            visit.lineEnd();
        }
    }
    if (out.ends.empty() ? !out.pieces.empty() : out.ends.back() < out.pieces.size()) {
        out.ends.push_back(out.pieces.size());
        visit.lineEnd();
    }
    return out;
}

struct NoVisit {
    void piece(const DeltaOp&, Part) {}
    void lineEnd() {}
};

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

// A piece's text as its own string; a whole op's shares the op's, a break the one "\n".
QString pieceText(const DeltaOp& op, Part part)
{
    switch (part) {
    case Part::Whole:
        return op.text;
    case Part::Text:
        return pieceView(op, part).toString();
    case Part::Break:
        break;
    }
    return QStringLiteral("\n");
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

std::uint64_t mixed(std::uint64_t h, std::uint64_t value)
{
    h ^= value;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 31);
}

// A line's key (see KeyBuilder) as a 64-bit hash of the same parts, built
// piece by piece as the document is cut into lines, without writing the key
// out. A run's text is hashed character by character, so where its ops are
// cut does not matter. Lines of plain text (no embed, no link) are marked:
// their key is their text, so two of them compare by their text alone.
class LineHasher {
public:
    struct Sum {
        std::uint64_t hash;
        bool plain;
    };
    std::vector<Sum> sums; // one per line ended

    void piece(const DeltaOp& op, Part part)
    {
        if (op.isEmbed()) {
            plain_ = false;
            flush();
            scratch_.resize(0);
            writeCanonical(*op.embed, scratch_);
            addPart(u'E', qHash(QStringView(scratch_), 0), scratch_.size());
            const QString link = linkOf(op);
            addPart(u'L', qHash(QStringView(link), 0), link.size());
            return;
        }
        if (!op.isTextInsert())
            return;
        // Runs are joined across ops with the same link.
        QString link = linkOf(op);
        if (!link.isEmpty())
            plain_ = false;
        if (link != runLink_) {
            flush();
            runLink_ = std::move(link);
        }
        for (const QChar c : pieceView(op, part))
            run_ = (run_ + c.unicode()) * 0x100000001b3ull;
        runLength_ += pieceView(op, part).size();
    }

    void lineEnd()
    {
        flush();
        sums.push_back({hash_, plain_});
        hash_ = seed;
        plain_ = true;
        runLink_.clear();
    }

private:
    static constexpr std::uint64_t seed = 0x9e3779b97f4a7c15ull;

    void addPart(char16_t tag, std::uint64_t payload, qsizetype length)
    {
        hash_ = mixed(hash_, tag);
        hash_ = mixed(hash_, payload);
        hash_ = mixed(hash_, std::uint64_t(length));
    }
    void flush()
    {
        if (runLength_ == 0)
            return;
        addPart(u'L', qHash(QStringView(runLink_), 0), runLink_.size());
        addPart(u'T', run_, runLength_);
        run_ = 0;
        runLength_ = 0;
    }

    std::uint64_t hash_ = seed;
    bool plain_ = true;
    std::uint64_t run_ = 0;
    qsizetype runLength_ = 0;
    QString runLink_;
    QString scratch_;
};

// One side of the comparison: its lines and their hashes.
struct Side {
    const Delta& document;
    Lines lines;
    std::vector<LineHasher::Sum> sums;

    Side(const Delta& d, LineHasher& hasher) : document(d)
    {
        hasher.sums.clear();
        hasher.sums.reserve(d.ops().size());
        lines = splitPieces(d, hasher);
        sums = std::move(hasher.sums);
    }
    std::size_t size() const { return lines.ends.size(); }

    // The text of the line's `k`th piece, empty for a piece that is no text.
    QStringView pieceAt(std::size_t line, std::size_t k) const
    {
        const Piece& piece = lines.pieces[lines.begin(line) + k];
        const DeltaOp& op = document.ops()[piece.op];
        return op.isTextInsert() ? pieceView(op, piece.part) : QStringView();
    }
    std::size_t pieceCount(std::size_t line) const { return lines.ends[line] - lines.begin(line); }
    QString key(std::size_t line) const
    {
        KeyBuilder builder;
        for (std::size_t p = lines.begin(line); p < lines.ends[line]; ++p) {
            const DeltaOp& op = document.ops()[lines.pieces[p].op];
            builder.add(op, pieceView(op, lines.pieces[p].part));
        }
        return builder.finish();
    }
};

// Whether two lines have the same key: equal hashes, then the texts (or the
// keys, for lines with embeds or links) compared, so a collision never
// passes for an unchanged line.
class LineComparer {
public:
    bool same(const Side& x, std::size_t i, const Side& y, std::size_t j)
    {
        const LineHasher::Sum a = x.sums[i], b = y.sums[j];
        if (a.hash != b.hash || a.plain != b.plain)
            return false;
        if (!a.plain)
            return x.key(i) == y.key(j);
        // The two texts piece by piece, wherever their pieces are cut.
        const std::size_t xs = x.pieceCount(i), ys = y.pieceCount(j);
        std::size_t xk = 0, yk = 0;
        QStringView left, right;
        while (true) {
            while (left.isEmpty() && xk < xs)
                left = x.pieceAt(i, xk++);
            while (right.isEmpty() && yk < ys)
                right = y.pieceAt(j, yk++);
            if (left.isEmpty() || right.isEmpty())
                return left.isEmpty() && right.isEmpty();
            const qsizetype n = std::min(left.size(), right.size());
            if (left.first(n) != right.first(n))
                return false;
            left = left.sliced(n);
            right = right.sliced(n);
        }
    }
};

} // namespace

std::vector<DeltaDiff::Line> DeltaDiff::splitIntoLines(const Delta& document)
{
    NoVisit none;
    const Lines lines = splitPieces(document, none);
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

    LineHasher hasher;
    const Side a(previous, hasher);
    const Side b(fork, hasher);
    const Lines& before = a.lines;
    const Lines& after = b.lines;

    // The common first and last lines are cut off first; the lines between
    // get ids, equal lines equal ids, and are aligned as integers.
    LineComparer comparer;
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && comparer.same(a, prefix, b, prefix))
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix
           && comparer.same(a, a.size() - 1 - suffix, b, b.size() - 1 - suffix))
        ++suffix;
    struct Representative {
        const Side* side;
        std::size_t line;
        int next; // the next id with the same hash, -1 for none
    };
    std::vector<Representative> representatives;
    // Open addressing over the hashes: slot → the newest id with that hash.
    const std::size_t middle = a.size() + b.size() - 2 * (prefix + suffix);
    std::size_t capacity = 16;
    while (capacity < 2 * middle)
        capacity *= 2;
    struct Slot {
        std::uint64_t hash = 0;
        int id = -1;
    };
    std::vector<Slot> table(capacity);
    const auto idsOf = [&](const Side& side) {
        std::vector<int> out;
        out.reserve(side.size() - prefix - suffix);
        for (std::size_t line = prefix; line < side.size() - suffix; ++line) {
            const std::uint64_t hash = side.sums[line].hash;
            std::size_t slot = std::size_t(hash) & (capacity - 1);
            while (table[slot].id >= 0 && table[slot].hash != hash)
                slot = (slot + 1) & (capacity - 1);
            int id = table[slot].id;
            while (id >= 0 && !comparer.same(*representatives[std::size_t(id)].side, representatives[std::size_t(id)].line, side, line))
                id = representatives[std::size_t(id)].next;
            if (id < 0) {
                id = int(representatives.size());
                representatives.push_back({&side, line, table[slot].id});
                table[slot] = {hash, id}; // the newest heads the chain
            }
            out.push_back(id);
        }
        return out;
    };
    const std::vector<int> aIds = idsOf(a);
    const std::vector<int> bIds = idsOf(b);
    std::vector<std::pair<int, int>> matches;
    matches.reserve(prefix + suffix + std::min(aIds.size(), bIds.size()));
    for (std::size_t line = 0; line < prefix; ++line)
        matches.emplace_back(int(line), int(line));
    for (const auto& [ai, bj] : Aligner(aIds, bIds).run())
        matches.emplace_back(ai + int(prefix), bj + int(prefix));
    for (std::size_t k = suffix; k > 0; --k)
        matches.emplace_back(int(a.size() - k), int(b.size() - k));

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
    for (const auto& [ai, bj] : matches) {
        changed(std::size_t(ai), std::size_t(bj));
        for (std::size_t p = after.begin(j); p < after.ends[j]; ++p) {
            const DeltaOp& op = fork.ops()[after.pieces[p].op];
            if (after.pieces[p].part == Part::Whole) {
                out.push_back(op);
            } else {
                DeltaOp& piece = out.emplace_back();
                piece.text = pieceText(op, after.pieces[p].part);
                piece.attributes = op.attributes;
            }
        }
        ++i;
        ++j;
    }
    changed(before.ends.size(), after.ends.size());
    return Delta(std::move(out));
}

} // namespace vantorel
