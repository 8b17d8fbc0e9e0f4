/*
 * Finds many needles in one pass over lower-cased UTF-8 text, and cuts out the terms that
 * similarity compares. Needles::add files each needle under a filter on its first bytes; scan
 * hands the filters to the kernel, which reports near hits to onHit, and verify then compares the
 * needle itself. Progress lives in a ScanState made for that scan, so the Needles stay unchanged.
 * Needles that run out of budget are searched singly after the pass. A PaddedBytes buffer must be
 * sealed after its last append and before it is scanned.
 */
#include "features/notes/services/folded_utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vantorel::notes::search::utf8 {

using uchar = unsigned char;

void PaddedBytes::append(QByteArrayView bytes)
{
    std::memcpy(reserveMore(bytes.size()), bytes.data(), size_t(bytes.size()));
    size_ += bytes.size();
}

void PaddedBytes::seal()
{
    // Asks for no extra bytes but still makes sure the padding fits, which also allocates a buffer
    // never written to. A later append overwrites these zeroes, so the buffer then needs sealing
    // again.
    reserveMore(0);
    std::memset(data_.get() + size_, 0, kPadding);
}

void PaddedBytes::grow(qsizetype least)
{
    // At least doubles, so many small appends stay linear in total: with 4096 bytes in hand and
    // 5000 needed, it takes 8192.
    const qsizetype capacity = std::max({least, capacity_ * 2, qsizetype(4096)});
    auto data = std::make_unique<char[]>(size_t(capacity));
    if (size_ > 0)
        std::memcpy(data.get(), data_.get(), size_t(size_));
    data_ = std::move(data);
    capacity_ = capacity;
}

namespace {

bool isSpaceByte(uchar c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Work allowed to the checks of a needle's near hits before it changes to a
// search whose time cannot grow with the needle (a repetitive text).
qsizetype budgetFor(qsizetype textSize) { return 8 * textSize + 4096; }

bool findBytes(QByteArrayView text, QByteArrayView part)
{
    if (part.isEmpty())
        return true;
    return memmem(text.data(), size_t(text.size()), part.data(), size_t(part.size())) != nullptr;
}

} // namespace

int Needles::add(const QString& text, bool ignoringSpace)
{
    const int bit = size();
    Q_ASSERT(bit < kMaxNeedles);
    Needle needle;
    needle.bytes = text.toUtf8();
    needle.ignoringSpace = ignoringSpace;
    const qsizetype m = needle.bytes.size();
    // Neither an empty needle nor one with a NUL gets a filter, so neither is ever pending in a
    // scan.
    if (m == 0)
        always_ |= quint64(1) << bit;
    else if (needle.bytes.contains('\0'))
        never_ |= quint64(1) << bit;
    else {
        const auto* p = reinterpret_cast<const uchar*>(needle.bytes.constData());
        needle.firstLength = std::min<qsizetype>(m, p[0] < 0x80 ? 1 : p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : 4);
        // A hit ignoring white space starts on the first character, whole, and
        // white space only stands between characters.
        const qsizetype prefix = ignoringSpace ? needle.firstLength : m;
        // The filter may only cover bytes sure to be adjacent in the text. "ab" as it stands gives
        // Two, but ignoring space it gives OneThenSpace, as white space may follow the "a"; a
        // Hangul first character gives Three either way.
        kernels::Filter filter;
        filter.shape = prefix >= 3 ? kernels::Shape::Three
                       : prefix == 2 ? kernels::Shape::Two
                       : ignoringSpace && m >= 2 ? kernels::Shape::OneThenSpace
                                                 : kernels::Shape::One;
        std::copy(p, p + std::min<qsizetype>(m, 3), filter.bytes);
        const auto same = std::find_if(filters_.begin(), filters_.end(), [&](const kernels::Filter& f) {
            return f.shape == filter.shape && std::equal(f.bytes, f.bytes + 3, filter.bytes);
        });
        // Needles with equal shape and leading bytes share a filter: "note" and "notes" both use
        // Three with "not", and its mask holds both bits.
        const size_t index = size_t(same - filters_.begin());
        if (same == filters_.end()) {
            filters_.push_back(filter);
            filterNeedles_.push_back(0);
        }
        filterNeedles_[index] |= quint64(1) << bit;
    }
    needles_.push_back(std::move(needle));
    return bit;
}

Needles::Check Needles::verify(const Needle& needle, const uchar* t, qsizetype n, qsizetype at, qsizetype& budget)
{
    const auto* p = reinterpret_cast<const uchar*>(needle.bytes.constData());
    const qsizetype m = needle.bytes.size();
    if (!needle.ignoringSpace) {
        // Charged by needle length before comparing. A 1000-byte text allows 12096, so a 100-byte
        // needle gets 120 checks and the next one overflows.
        if ((budget -= m) < 0)
            return Check::Overflow;
        return at + m <= n && std::memcmp(t + at, p, size_t(m)) == 0 ? Check::Hit : Check::Miss;
    }
    // The filter has already matched byte 0. For "abc" in "a b c" the walk skips both spaces and
    // ends with j at 3, a hit.
    qsizetype k = at + 1;
    qsizetype j = 1;
    for (; j < m; ++j, ++k) {
        while (k < n && isSpaceByte(t[k]))
            ++k;
        if (k == n)
            return Check::Stop; // fewer bytes remain after every later start
        if (t[k] != p[j])
            break;
    }
    if (j == m)
        return Check::Hit;
    return (budget -= k - at) < 0 ? Check::Overflow : Check::Miss;
}

bool Needles::Goal::reached(quint64 found) const
{
    return (found & anyOf) != 0 || std::popcount(found & counted) >= atLeast;
}

bool Needles::Goal::reachable(quint64 possible) const
{
    // Counts every needle from elsewhere as found, whereas reached counts none: the pass must not
    // give up on a goal the caller could still meet.
    return (possible & anyOf) != 0 || std::popcount(possible & counted) + elsewhere >= atLeast;
}

struct Needles::ScanState {
    const Needles& needles;
    const Goal& goal;
    const uchar* text;
    qsizetype size;
    quint64 pending = 0; // needles not decided yet
    quint64 found = 0;
    quint64 overflow = 0; // needles left to the search on their own
    qsizetype budget[kMaxNeedles];

    void decided(quint64 bit, Check check)
    {
        pending &= ~bit;
        if (check == Check::Hit)
            found |= bit;
        else if (check == Check::Overflow)
            overflow |= bit;
        // Overflowed needles still count as possible, since their own search comes later. Once the
        // goal is settled, clearing pending makes onHit drop every filter.
        if (goal.reached(found | needles.always_) || !goal.reachable(found | needles.always_ | pending | overflow))
            pending = 0;
    }
};

kernels::After Needles::onHit(void* state, int filter, qsizetype at)
{
    ScanState& s = *static_cast<ScanState*>(state);
    const quint64 mine = s.needles.filterNeedles_[size_t(filter)];
    for (quint64 todo = mine & s.pending; todo != 0; todo &= todo - 1) {
        const int bit = std::countr_zero(todo);
        const Check check = verify(s.needles.needles_[size_t(bit)], s.text, s.size, at, s.budget[bit]);
        if (check != Check::Miss)
            s.decided(quint64(1) << bit, check);
    }
    if (s.pending == 0)
        return kernels::After::DropAll;
    return (mine & s.pending) == 0 ? kernels::After::Drop : kernels::After::Keep;
}

Needles::Scan Needles::scan(QByteArrayView text, const Goal& goal) const
{
    ScanState state{*this, goal, reinterpret_cast<const uchar*>(text.data()), text.size()};
    for (const quint64 bits : filterNeedles_)
        state.pending |= bits;
    std::fill(state.budget, state.budget + kMaxNeedles, budgetFor(text.size()));
    // Empty needles may settle the goal before any byte is read; the kernel then gets no filters
    // and only tests for plain text.
    const bool open = !goal.reached(always_) && goal.reachable(always_ | state.pending);
    Scan out;
    if (!kernels::kernels().scan(state.text, state.size, filters_.data(), open ? int(filters_.size()) : 0, &Needles::onHit, &state))
        return out;
    for (quint64 left = state.overflow; left != 0; left &= left - 1) {
        const Needle& needle = needles_[size_t(std::countr_zero(left))];
        if (needle.ignoringSpace ? containsIgnoringSpace(text, needle.bytes) : contains(text, needle.bytes))
            state.found |= left & -left;
    }
    out.plain = true;
    out.found = state.found | always_;
    return out;
}

bool contains(QByteArrayView text, QByteArrayView part) { return findBytes(text, part); }

bool containsIgnoringSpace(QByteArrayView text, QByteArrayView part)
{
    QByteArray spaceless;
    spaceless.reserve(text.size());
    for (const char c : text) {
        if (!isSpaceByte(uchar(c)))
            spaceless.append(c);
    }
    return findBytes(spaceless, part);
}

bool hasNonSpace(QByteArrayView text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return !isSpaceByte(uchar(c)); });
}

Term Term::of(QByteArrayView folded, qsizetype limit)
{
    Term term;
    // limit + 1 is computed only when limit is below the text size, so the default limit cannot
    // overflow. With limit 3, "ab cde" keeps "abcd" and is cut, while "ab c" keeps "abc" uncut.
    term.kept.resize(std::min(folded.size(), limit < folded.size() ? limit + 1 : folded.size()));
    char* out = term.kept.data();
    qsizetype n = 0;
    for (const char c : folded) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
            if (n == limit) {
                out[n++] = c;
                term.cut = true;
                break;
            }
            out[n++] = c;
        }
    }
    term.kept.truncate(n);
    return term;
}

int Term::equals(const QByteArray& other) const
{
    if (!cut)
        return kept == other ? 1 : 0;
    // The full term is at least as long as kept. For a cut "abcd", "abc" and "abxyz" give 0, while
    // "abcd" and "abcde" give -1, as the dropped rest is unknown.
    if (other.size() < kept.size() || !other.startsWith(kept))
        return 0;
    return -1;
}

} // namespace vantorel::notes::search::utf8
