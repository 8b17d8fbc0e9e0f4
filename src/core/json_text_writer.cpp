/*
 * Turns an OrderedJson tree into JSON text by recursion: value() walks arrays and objects and
 * passes each leaf to string(), raw() or literal(), which append at p_. p_ and end_ bound the free
 * room inside out_, and grow() sets both anew when it enlarges the array, so positions that must
 * outlive a write are kept as offsets. While writing goes on, out_ may be longer than its real
 * text until finish() cuts it back, so it must not be read or changed from outside before that.
 * sharedValue() sits on top of value() and remembers in a small table where an object was written.
 */
#include "core/json_text_writer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <iterator>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VANTOREL_JSON_SSE2 1
#endif

namespace vantorel {

namespace {

const char kHex[] = "0123456789abcdef";

// Characters written as they are: printable ASCII but the quote and the backslash.
inline bool plainAscii(char16_t c)
{
    return c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\';
}

#ifdef VANTOREL_JSON_SSE2
// Number of leading plain ASCII characters among the 8 at `p`.
inline int plainRun8(const char16_t* p, __m128i& units)
{
    units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A unit with one of its upper nine bits set is not ASCII. This also catches units from 0x8000
    // up, which the signed compare with 0x20 would take for negative numbers.
    const __m128i high = _mm_and_si128(units, _mm_set1_epi16(short(0xFF80)));
    __m128i bad = _mm_xor_si128(_mm_cmpeq_epi16(high, _mm_setzero_si128()), _mm_set1_epi16(-1));
    bad = _mm_or_si128(bad, _mm_cmplt_epi16(units, _mm_set1_epi16(0x20)));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi16(units, _mm_set1_epi16(u'"')));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi16(units, _mm_set1_epi16(u'\\')));
    // The byte mask has two bits for each unit, hence the halving: in ab"cdefg the third unit is
    // bad, the lowest set bit is 4, and 4 / 2 gives a run of 2.
    const unsigned mask = unsigned(_mm_movemask_epi8(bad));
    return mask == 0 ? 8 : std::countr_zero(mask) / 2;
}
#endif

} // namespace

JsonTextWriter::JsonTextWriter(QByteArray& out) : out_(out) {}

void JsonTextWriter::grow(std::size_t n)
{
    // A null p_ means that no buffer is open, so writing starts after whatever out_ already holds.
    const qsizetype written = p_ ? qsizetype(p_ - out_.data()) : out_.size();
    // With 100 bytes written, an array of 120 and n = 50, the candidates are 150, 240, the
    // capacity and 356, so the array gets at least 356 bytes.
    const qsizetype size = std::max({written + qsizetype(n), out_.size() * 2, out_.capacity(), written + 256});
    out_.resize(size);
    // resize() may move the bytes, so both pointers are taken again from the array.
    p_ = out_.data() + written;
    end_ = out_.data() + out_.size();
}

void JsonTextWriter::finish()
{
    if (p_)
        out_.resize(p_ - out_.data());
    // Null pointers leave no room, so a later write goes through grow() and continues after the
    // trimmed text.
    p_ = end_ = nullptr;
}

void JsonTextWriter::integer(qint64 n)
{
    // The longest qint64, -9223372036854775808, has a sign and 19 digits.
    reserve(20);
    p_ = std::to_chars(p_, p_ + 20, n).ptr;
}

void JsonTextWriter::string(QStringView s)
{
    // Three bytes a unit covers UTF-8 (a pair gives four for two units);
    // an escape asks for its own room.
    reserve(std::size_t(s.size()) * 3 + 2);
    const char16_t* p = s.utf16();
    const char16_t* const end = p + s.size();
    // From here o runs ahead of p_: p_ must be set from o before a reserve(), and o read back
    // after it, because the buffer may move.
    char* o = p_;
    *o++ = '"';
    while (p != end) {
#ifdef VANTOREL_JSON_SSE2
        while (end - p >= 8) {
            __m128i units;
            const int run = plainRun8(p, units);
            if (run == 8) {
                // All eight units are below 0x80, so packing them to bytes loses nothing.
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(units, units));
                o += 8;
                p += 8;
                continue;
            }
            for (int i = 0; i < run; ++i)
                *o++ = char(p[i]);
            p += run;
            break;
        }
#endif
        while (p != end && plainAscii(*p))
            *o++ = char(*p++);
        if (p == end)
            break;
        const char16_t c = *p++;
        if (c < 0x80) {
            p_ = o;
            // Six bytes for the longest escape, three for each unit left and one for the closing
            // quote: this restores the room that the unchecked writes in the rest of the loop rely
            // on.
            reserve(6 + 3 * std::size_t(end - p) + 1);
            o = p_;
            switch (c) {
            case u'"': *o++ = '\\'; *o++ = '"'; break;
            case u'\\': *o++ = '\\'; *o++ = '\\'; break;
            case u'\b': *o++ = '\\'; *o++ = 'b'; break;
            case u'\f': *o++ = '\\'; *o++ = 'f'; break;
            case u'\n': *o++ = '\\'; *o++ = 'n'; break;
            case u'\r': *o++ = '\\'; *o++ = 'r'; break;
            case u'\t': *o++ = '\\'; *o++ = 't'; break;
            default:
                *o++ = '\\'; *o++ = 'u'; *o++ = '0'; *o++ = '0';
                *o++ = kHex[c >> 4];
                *o++ = kHex[c & 15];
            }
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF) {
            // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
            const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
            *o++ = char(0xF0 | (u >> 18));
            *o++ = char(0x80 | ((u >> 12) & 0x3F));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        } else { // unpaired: kept as an escape, as JSON.stringify does
            p_ = o;
            reserve(6 + 3 * std::size_t(end - p) + 1);
            o = p_;
            *o++ = '\\'; *o++ = 'u';
            *o++ = kHex[c >> 12];
            *o++ = kHex[(c >> 8) & 15];
            *o++ = kHex[(c >> 4) & 15];
            *o++ = kHex[c & 15];
        }
    }
    *o++ = '"';
    p_ = o;
}

void JsonTextWriter::sharedValue(const OrderedJson& v)
{
    if (!v.isObject() || v.isEmpty()) {
        value(v);
        return;
    }
    // The address of the member list stands for its content, so a shared object must stay alive
    // and unchanged while this writer is in use.
    const void* object = &v.members();
    // Two objects may fall on the same slot; the later one replaces the earlier, which is then
    // simply written out again.
    Written& slot = written_[(reinterpret_cast<std::uintptr_t>(object) >> 4) % std::size(written_)];
    if (slot.object == object && p_) {
        // Room is made before the source address is taken, since growing may move the text that is
        // copied.
        reserve(std::size_t(slot.size));
        std::memcpy(p_, out_.constData() + slot.at, std::size_t(slot.size));
        p_ += slot.size;
        return;
    }
    // Opens the buffer if need be, so that p_ is not null when the offset is taken.
    reserve(1);
    const qsizetype at = p_ - out_.constData();
    value(v);
    slot = {object, at, qsizetype(p_ - out_.constData()) - at};
}

void JsonTextWriter::value(const OrderedJson& v)
{
    switch (v.type()) {
    case OrderedJson::Type::Null: literal("null"); break;
    case OrderedJson::Type::Bool:
        if (v.toBool())
            literal("true");
        else
            literal("false");
        break;
    // The number's own text is copied, so 1.50 is not turned into 1.5.
    case OrderedJson::Type::Number: raw(v.numberText().constData(), std::size_t(v.numberText().size())); break;
    case OrderedJson::Type::String: string(v.stringRef()); break;
    case OrderedJson::Type::Array: {
        byte('[');
        bool first = true;
        for (const OrderedJson& e : v.elements()) {
            if (!first)
                byte(',');
            first = false;
            value(e);
        }
        byte(']');
        break;
    }
    case OrderedJson::Type::Object: {
        byte('{');
        bool first = true;
        for (const OrderedJson::Member& m : v.members()) {
            if (!first)
                byte(',');
            first = false;
            string(m.key);
            byte(':');
            value(m.value);
        }
        byte('}');
        break;
    }
    }
}

} // namespace vantorel
