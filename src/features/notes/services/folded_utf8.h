#pragma once

#include "features/notes/services/text_kernels.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <limits>
#include <memory>
#include <vector>

// Matching over lower-cased UTF-8 texts of the search's plain kind: ASCII
// (capitals folded) other than NUL, Hangul syllables and the marks and jamo
// from U+3001 to U+318F. Those characters are their own lower case and their
// only white space is ASCII, so a byte search over such a text finds exactly
// what a search over its lower-cased UTF-16 form finds. The matchers read texts
// in blocks: a text they get must be followed by kPadding zero bytes (PaddedBytes).
namespace vantorel::notes::search::utf8 {

constexpr qsizetype kPadding = 64;
static_assert(kPadding >= kernels::kReadAhead);

// A growing byte buffer that keeps kPadding zero bytes after its end once sealed.
class PaddedBytes {
public:
    void clear() { size_ = 0; }
    // Room for `extra` more bytes (and the padding) at end().
    char* reserveMore(qsizetype extra)
    {
        if (size_ + extra + kPadding > capacity_)
            grow(size_ + extra + kPadding);
        return data_.get() + size_;
    }
    void advance(qsizetype count) { size_ += count; }
    void append(QByteArrayView bytes);
    void append(char c)
    {
        *reserveMore(1) = c;
        ++size_;
    }
    void seal(); // zeroes the padding
    qsizetype size() const { return size_; }
    QByteArrayView view() const { return {data_.get(), size_}; }

private:
    void grow(qsizetype least);
    std::unique_ptr<char[]> data_;
    qsizetype size_ = 0;
    qsizetype capacity_ = 0;
};

// Texts to look for, all found in one pass over a text (at most kMaxNeedles).
class Needles {
public:
    static constexpr int kMaxNeedles = 64;
    // A text to find as it stands, or (ignoringSpace) in the text searched once
    // its white space is removed (the needle itself holds none then). Gives the
    // needle's bit in Scan::found.
    int add(const QString& text, bool ignoringSpace);
    int size() const { return int(needles_.size()); }

    struct Scan {
        bool plain = false; // the text is of the plain kind; `found` only counts then
        quint64 found = 0;  // needles found, at least those that decide the goal
    };
    // What the caller asks of the needles: one of `anyOf` found, or at least
    // `atLeast` found of `counted` and of `elsewhere` more that the caller
    // looks for itself. Once that is reached, or cannot be, the pass only
    // checks that the text is plain.
    struct Goal {
        quint64 anyOf = 0;
        quint64 counted = 0;
        qsizetype atLeast = 0;
        qsizetype elsewhere = 0;
        bool reached(quint64 found) const;
        bool reachable(quint64 possible) const;
    };
    // One pass over a padded text.
    Scan scan(QByteArrayView text, const Goal& goal) const;

private:
    struct Needle {
        QByteArray bytes;
        bool ignoringSpace = false;
        qsizetype firstLength = 0; // bytes of the first character
    };
    enum class Check { Miss, Hit, Stop, Overflow };
    // A near hit at `at`: Stop when no later one can be a hit, Overflow when the budget is spent.
    static Check verify(const Needle& needle, const unsigned char* text, qsizetype size, qsizetype at, qsizetype& budget);
    struct ScanState;
    static kernels::After onHit(void* state, int filter, qsizetype at);

    std::vector<Needle> needles_;
    std::vector<kernels::Filter> filters_; // each once
    std::vector<quint64> filterNeedles_;   // the needles of each filter
    quint64 always_ = 0; // empty needles
    quint64 never_ = 0;  // needles with a NUL byte, which no plain text holds
};

// Whether `part` stands in `text` / in `text` with its white space removed (one needle, no pass over others).
bool contains(QByteArrayView text, QByteArrayView part);
bool containsIgnoringSpace(QByteArrayView text, QByteArrayView part);
// Whether the text holds a byte other than ASCII white space.
bool hasNonSpace(QByteArrayView text);

// The similarity's term of a folded text (its bytes a–z, 0–9 and "_"), kept up
// to `limit` bytes: a longer one is kept as its first limit + 1 bytes, marked cut.
struct Term {
    QByteArray kept;
    bool cut = false;
    static Term of(QByteArrayView folded, qsizetype limit = std::numeric_limits<qsizetype>::max());
    // 1 when the term equals `other`, 0 when not, -1 when the kept part cannot tell.
    int equals(const QByteArray& other) const;
};

} // namespace vantorel::notes::search::utf8
