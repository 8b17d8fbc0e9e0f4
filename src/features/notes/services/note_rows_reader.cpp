/*
 * Walks the JSON text of a list of note rows with a hand-written reader and gives each row to a
 * callback with its title and content folded, building no JSON values. One cursor, i_, moves
 * forward through the text, and each reading method leaves it just past what it read. Two kinds of
 * trouble are kept apart: a false return ends the reading, while clearing plain_ lets it go on to
 * the row's end and marks the folded texts as unusable. likelyRowStarts proposes places from which
 * further parts of the same text can be read by readers of their own.
 */
#include "features/notes/services/note_rows_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>


namespace vantorel::notes::search {

namespace {

using uchar = unsigned char;

// skipValue calls itself for nested values, so this bounds the stack. The value of a row's member
// counts as depth 1; a value at depth 65 makes the read fail.
constexpr int kMaxDepth = 64;

// The subtraction wraps for bytes below 'A', so one comparison tests both ends: '@' gives 255, 'A'
// 0, 'Z' 25 and '[' 26. Bytes from 0x80 up give 63 or more and stay as they are, which leaves
// UTF-8 sequences whole.
uchar folded(uchar c) { return uchar(c + (uchar(c - 'A') < 26 ? 32 : 0)); }

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF),
// as the JSON reader checks its strings.
bool validUtf8(const uchar* s, qsizetype n)
{
    for (qsizetype i = 0; i < n;) {
        const uchar c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        // Limits for the second byte alone; later bytes may take the full range 0x80 to 0xBF. Lead
        // bytes 0x80 to 0xC1 and those above 0xF4 match no branch below and are refused.
        uchar low = 0x80;
        uchar high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            // After E0 a second byte below A0 would spell a code point under U+0800, which fits in
            // two bytes; after ED one above 9F would spell a surrogate.
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            // After F0 a second byte below 90 would be overlong (under U+10000); after F4 one
            // above 8F would pass U+10FFFF.
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else
            return false;
        // i + more is the index of the sequence's last byte, so a sequence cut off by the end is
        // refused before s[i + 1] is read: with n = 2, i = 0 and more = 2, 2 >= 2 fails.
        if (i + more >= n || s[i + 1] < low || s[i + 1] > high)
            return false;
        for (int k = 2; k <= more; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += 1 + more;
    }
    return true;
}

// Keeps a pointer into the caller's text, which must outlive the reader. The single row_ is filled
// anew for each row, so a visitor has to copy what it wants to keep from it.
class RowsReader {
public:
    explicit RowsReader(QByteArrayView text) : s_(reinterpret_cast<const uchar*>(text.data())), n_(text.size()) {}

    RowsPart readPart(qsizetype from, qsizetype until, const std::function<bool(const FoldedRow&)>& visit)
    {
        RowsPart part;
        i_ = from;
        // The opening bracket belongs to the part that starts at 0; any other part must start
        // right on a row's "{".
        if (from == 0) {
            if (!take('['))
                return part;
            if (take(']')) {
                skipSpace();
                // Anything but white space after the closing bracket leaves both flags false.
                part.read = part.ended = i_ == n_;
                return part;
            }
            skipSpace();
        }
        for (;;) {
            if (!at('{') || !readRow() || !visit(row_))
                return part;
            if (take(',')) {
                skipSpace();
                // The limit is compared with where the next row starts, so a row that begins
                // before `until` is read whole. With until = 100, a row from 90 to 129 and a comma
                // at 130, next becomes 131.
                if (i_ >= until) {
                    part.read = true;
                    part.next = i_;
                    return part;
                }
                continue;
            }
            if (!take(']'))
                return part;
            skipSpace();
            part.read = part.ended = i_ == n_;
            return part;
        }
    }

private:
    bool at(char c) const { return i_ < n_ && s_[i_] == uchar(c); }
    void skipSpace()
    {
        while (i_ < n_ && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t'))
            ++i_;
    }
    // White space stays skipped even when the character is not found, so after a failed take the
    // cursor is on the next meaningful byte.
    bool take(char c)
    {
        skipSpace();
        if (!at(c))
            return false;
        ++i_;
        return true;
    }

    // Moves to the next '"', '\\' or control byte of a string (or the end).
    void toStringStop() { i_ = kernels_.findStop(s_, n_, i_); }

    // Copies the string's bytes up to its next stop (see toStringStop) into
    // `out`, ASCII capitals lowered.
    void foldToStringStop(utf8::PaddedBytes& out)
    {
        for (;;) {
            // Working in rounds lets the buffer grow with the string itself, whose length is not
            // known yet. A round that met neither a stop nor the end of the text is followed by
            // another.
            constexpr qsizetype kRoom = 4096;
            const kernels::FoldRun run = kernels_.foldRun(s_, n_, i_, out.reserveMore(kRoom + 32), kRoom);
            out.advance(run.written);
            i_ = run.next;
            if (run.stopped || i_ >= n_)
                return;
        }
    }

    // At the backslash of an escape: moves past it; its character, when `out`
    // is given and it is ASCII other than NUL, goes there folded (any other
    // clears plain_).
    bool readEscape(utf8::PaddedBytes* out)
    {
        if (i_ + 1 >= n_)
            return false;
        uchar c = s_[i_ + 1];
        i_ += 2;
        switch (c) {
        case '"':
        case '\\':
        case '/': break;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'u': {
            unsigned code = 0;
            const char* digits = reinterpret_cast<const char*>(s_ + i_);
            if (i_ + 4 > n_ || std::from_chars(digits, digits + 4, code, 16).ptr != digits + 4)
                return false;
            i_ += 4;
            // NUL is kept out because it separates title and content in the texts. A code such as
            // 0041 goes on as 'A' and is stored as "a".
            if (code >= 0x80 || code == 0) {
                plain_ = false;
                return true;
            }
            c = uchar(code);
            break;
        }
        default: return false;
        }
        if (out) {
            *out->reserveMore(1) = char(folded(c));
            out->advance(1);
        }
        return true;
    }

    // At a string's opening quote: moves past its closing quote; its text goes
    // folded into `out` when given. Non-ASCII text of a string not read goes
    // through the strict UTF-8 check.
    bool readString(utf8::PaddedBytes* out)
    {
        ++i_;
        const qsizetype start = i_;
        for (;;) {
            if (out)
                foldToStringStop(*out);
            else
                toStringStop();
            if (i_ >= n_)
                return false;
            if (s_[i_] == '"')
                break;
            if (s_[i_] != '\\' || !readEscape(out))
                return false; // a control byte or a bad escape
        }
        // The check's one effect is to clear plain_, so it is left out once that is done. It runs
        // over the raw bytes, where escapes are plain ASCII and cannot disturb it.
        if (!out && plain_) {
            const uchar* begin = s_ + start;
            const uchar* end = s_ + i_;
            if (std::any_of(begin, end, [](uchar c) { return c >= 0x80; }) && !validUtf8(begin, end - begin))
                plain_ = false;
        }
        ++i_;
        return true;
    }

    // At a key's opening quote: the key when it is plain ASCII without escapes
    // (keyKnown_), else empty. An escaped key might spell one read here: it clears plain_.
    bool readKey(QByteArrayView& key)
    {
        const qsizetype start = i_ + 1;
        qsizetype k = start;
        while (k < n_ && s_[k] != '"' && s_[k] != '\\' && s_[k] >= 0x20 && s_[k] < 0x80)
            ++k;
        if (k < n_ && s_[k] == '"') {
            // A view into the text, not a copy.
            key = QByteArrayView(reinterpret_cast<const char*>(s_ + start), k - start);
            keyKnown_ = true;
            i_ = k + 1;
            return true;
        }
        key = {};
        keyKnown_ = false;
        // The cursor has not moved yet, so the key is read again from its opening quote, now with
        // escapes and non-ASCII allowed.
        if (!readString(nullptr))
            return false;
        if (std::memchr(s_ + start, '\\', size_t(i_ - start)) != nullptr)
            plain_ = false;
        return true;
    }

    // Checks the form without computing a value. Digits before and after the point count together:
    // 123.45 has five. After a leading 0 no further digit is taken, so "01" leaves the cursor on
    // the 1, where the caller finds no comma or bracket. A byte that begins no JSON value ends
    // here too and fails for want of digits.
    bool readNumber()
    {
        int digits = 0;
        if (at('-'))
            ++i_;
        if (at('0')) {
            ++i_;
            ++digits;
        } else {
            while (i_ < n_ && s_[i_] >= '0' && s_[i_] <= '9')
                ++i_, ++digits;
            if (digits == 0)
                return false;
        }
        if (at('.')) {
            ++i_;
            int fraction = 0;
            while (i_ < n_ && s_[i_] >= '0' && s_[i_] <= '9')
                ++i_, ++fraction;
            if (fraction == 0)
                return false;
            digits += fraction;
        }
        return digits <= 15 && !at('e') && !at('E');
    }

    // Does not look at what follows the word: for "truex" the cursor stops on the x and the
    // caller's next take fails.
    bool readWord(const char* word)
    {
        const qsizetype length = qsizetype(std::strlen(word));
        if (i_ + length > n_ || std::memcmp(s_ + i_, word, size_t(length)) != 0)
            return false;
        i_ += length;
        return true;
    }

    // Skipped values are still checked for form, since the row's end can be found no other way.
    // Strings and keys inside them may clear plain_ as well.
    bool skipValue(int depth)
    {
        skipSpace();
        if (i_ >= n_ || depth > kMaxDepth)
            return false;
        switch (s_[i_]) {
        case '"': return readString(nullptr);
        case '{': return readMembers([&](QByteArrayView) { return skipValue(depth + 1); });
        case '[': {
            ++i_;
            // The empty list is taken here because the loop demands a value after each comma,
            // which also refuses "[1,]".
            if (take(']'))
                return true;
            do {
                if (!skipValue(depth + 1))
                    return false;
            } while (take(','));
            return take(']');
        }
        case 't': return readWord("true");
        case 'f': return readWord("false");
        case 'n': return readWord("null");
        default: return readNumber();
        }
    }

    // Reads the members of the object at i_, calling member(key) with i_ at
    // each value; member reads the value.
    template <typename Member>
    bool readMembers(Member&& member)
    {
        ++i_;
        if (take('}'))
            return true;
        do {
            skipSpace();
            QByteArrayView key;
            if (!at('"') || !readKey(key) || !take(':'))
                return false;
            skipSpace();
            if (!member(key))
                return false;
        } while (take(','));
        return take('}');
    }

    // An embed: a map of texts, written as its text form "{key: value, …}"
    // with its keys in order. Anything else clears plain_.
    bool readEmbed(int depth)
    {
        utf8::PaddedBytes& out = row_.texts;
        out.append("{");
        QByteArray last;
        bool first = true;
        const bool read = readMembers([&](QByteArrayView key) {
            // Keys are written as they come, so they must already be in strictly rising order; a
            // repeated key fails this too. {"image":"A.png"} gives "{image: a.png}", while "image"
            // followed by "alt" clears plain_.
            if (!plain_ || !keyKnown_ || !at('"') || (!first && !(QByteArrayView(last) < key))) {
                plain_ = false;
                // The cursor must still reach the end of the row, so the rest is skipped rather
                // than abandoned; what was already appended no longer matters.
                return skipValue(depth + 1);
            }
            if (!first)
                out.append(", ");
            first = false;
            last = key.toByteArray();
            for (const char c : key) {
                *out.reserveMore(1) = char(folded(uchar(c)));
                out.advance(1);
            }
            out.append(": ");
            return readString(&out);
        });
        out.append("}");
        return read;
    }

    // Adds the operation's "insert" to the row's texts and skips its other members. A second
    // "insert" clears plain_, as the text of the first is already appended.
    bool readOperation(int depth)
    {
        bool seenInsert = false;
        return readMembers([&](QByteArrayView key) {
            if (key != "insert")
                return skipValue(depth + 1);
            if (seenInsert)
                plain_ = false;
            seenInsert = true;
            if (plain_ && at('"'))
                return readString(&row_.texts);
            if (plain_ && at('{'))
                return readEmbed(depth + 1);
            plain_ = false;
            return skipValue(depth + 1);
        });
    }

    // Pieces are joined with nothing between them, so a word split over operations becomes whole:
    // inserts "Ab" and "c" give "abc".
    bool readContent(int depth)
    {
        ++i_;
        if (take(']'))
            return true;
        do {
            skipSpace();
            if (plain_ && at('{')) {
                if (!readOperation(depth + 1))
                    return false;
            } else if (!skipValue(depth + 1))
                return false; // what is not an operation gives no text
        } while (take(','));
        return take(']');
    }

    // Starts the title or the content in the texts, after the other one if it came first.
    qsizetype startText()
    {
        // The NUL counts to neither text, as the start returned lies after it. Title "Ab" then
        // content "c" gives the bytes a, b, NUL, c, with titleFrom 0, titleSize 2, contentFrom 3
        // and contentSize 1.
        if (seenText_)
            row_.texts.append('\0');
        seenText_ = true;
        return row_.texts.size();
    }

    // Returns false when the row cannot be read at all; a row that is readable but not plain is
    // still a success and goes to the visitor, with from and size to find it by.
    bool readRow()
    {
        row_.from = i_;
        row_.texts.clear();
        row_.titleFrom = row_.titleSize = row_.contentFrom = row_.contentSize = 0;
        seenText_ = false;
        plain_ = true;
        bool seenTitle = false;
        bool seenContent = false;
        const bool read = readMembers([&](QByteArrayView key) {
            if (key == "title") {
                // Once false, plain_ stays false for the rest of the row, so a repeated title or
                // one that is not a string cannot be made good by later members.
                plain_ = plain_ && !seenTitle && at('"');
                seenTitle = true;
                if (!plain_)
                    return skipValue(1);
                row_.titleFrom = startText();
                const bool ok = readString(&row_.texts);
                row_.titleSize = row_.texts.size() - row_.titleFrom;
                return ok;
            }
            if (key == "content") {
                plain_ = plain_ && !seenContent && at('[');
                seenContent = true;
                if (!plain_)
                    return skipValue(1);
                row_.contentFrom = startText();
                const bool ok = readContent(1);
                row_.contentSize = row_.texts.size() - row_.contentFrom;
                return ok;
            }
            return skipValue(1);
        });
        if (!read)
            return false;
        // The span runs from "{" to just past "}", so a caller can parse that slice as a JSON
        // document by itself.
        row_.size = i_ - row_.from;
        row_.texts.seal();
        // A row without a title or without content was read without trouble, yet is not plain.
        row_.plain = plain_ && seenTitle && seenContent;
        return true;
    }

    const kernels::Kernels& kernels_ = kernels::kernels();
    const uchar* s_;
    qsizetype n_;
    qsizetype i_ = 0;
    bool plain_ = true;
    // Tells the key "" from a key that was not taken as plain ASCII; both come out of readKey as
    // an empty view.
    bool keyKnown_ = false;
    bool seenText_ = false;
    FoldedRow row_;
};

} // namespace

// The cursor does not go past text.size(), so a limit one beyond it is not reached and the list is
// read to its end.
bool readNoteRows(QByteArrayView text, const std::function<bool(const FoldedRow&)>& row)
{
    const RowsPart part = readNoteRows(text, 0, text.size() + 1, row);
    return part.read && part.ended;
}

// Each call makes its own reader, so cursor and row are not shared between calls that read
// different parts.
RowsPart readNoteRows(QByteArrayView text, qsizetype from, qsizetype until, const std::function<bool(const FoldedRow&)>& row)
{
    RowsReader reader(text);
    return reader.readPart(from, until, row);
}

std::vector<qsizetype> likelyRowStarts(QByteArrayView text, int parts)
{
    std::vector<qsizetype> starts{0};
    // The first row's opening up to the end of its first key: "{" and the key
    // in quotes, as every row of a select's answer opens.
    qsizetype open = 0;
    while (open < text.size() && text[open] != '{')
        ++open;
    qsizetype keyEnd = open + 1;
    while (keyEnd < text.size() && (text[keyEnd] == ' ' || text[keyEnd] == '\n' || text[keyEnd] == '\r' || text[keyEnd] == '\t'))
        ++keyEnd;
    // Without a key to search for, the whole text stays one part. The same holds below for a first
    // key that contains a backslash.
    if (keyEnd >= text.size() || text[keyEnd] != '"')
        return starts;
    ++keyEnd;
    while (keyEnd < text.size() && text[keyEnd] != '"' && text[keyEnd] != '\\')
        ++keyEnd;
    if (keyEnd >= text.size() || text[keyEnd] != '"')
        return starts;
    // Taken byte for byte, white space included, for example {"id" with its brace and quotes.
    const QByteArrayView opening = text.sliced(open, keyEnd + 1 - open);
    for (int k = 1; k < parts; ++k) {
        // Shares are even: 3000 bytes in 3 parts are searched from 1000 and from 2000. The second
        // bound keeps the starts strictly rising when one row is longer than a share.
        qsizetype at = std::max(text.size() / parts * k, starts.back() + 1);
        for (; (at = text.indexOf(opening, at)) >= 0; ++at) {
            qsizetype before = at - 1;
            while (before > 0 && (text[before] == ' ' || text[before] == '\n' || text[before] == '\r' || text[before] == '\t'))
                --before;
            // A comma must come before the opening, which passes over an object that follows a ":"
            // or a "[".
            if (before > 0 && text[before] == ',')
                break;
        }
        // Later searches would begin no earlier than this one, so they would find nothing either.
        if (at < 0)
            break;
        starts.push_back(at);
    }
    return starts;
}

} // namespace vantorel::notes::search
