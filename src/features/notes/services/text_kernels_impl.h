// The kernels of text_kernels.h, written once over a block type V and built
// by text_kernels_base.cpp (SSE2, or plain loops off x86) and
// text_kernels_avx2.cpp (AVX2), each inside its own namespace,
// VANTOREL_KERNEL_NAMESPACE, with its own instruction set. Include nowhere else.

#include "features/notes/services/text_kernels.h"

#include <bit>
#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#elif defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VANTOREL_KERNEL_SSE2 1
#endif

namespace vantorel::notes::search::kernels::VANTOREL_KERNEL_NAMESPACE {

namespace {

#if defined(__AVX2__)
constexpr int kWidth = 32;
struct V {
    __m256i v;
};
inline V load(const uchar* p) { return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))}; }
inline void store(char* p, V x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x.v); }
inline V splat(uchar c) { return {_mm256_set1_epi8(char(c))}; }
inline V zero() { return {_mm256_setzero_si256()}; }
inline V operator&(V a, V b) { return {_mm256_and_si256(a.v, b.v)}; }
inline V operator|(V a, V b) { return {_mm256_or_si256(a.v, b.v)}; }
inline V andNot(V a, V b) { return {_mm256_andnot_si256(a.v, b.v)}; } // ~a & b
inline V eq(V a, V b) { return {_mm256_cmpeq_epi8(a.v, b.v)}; }
inline V greater(V a, V b) { return {_mm256_cmpgt_epi8(a.v, b.v)}; } // signed
inline V minU(V a, V b) { return {_mm256_min_epu8(a.v, b.v)}; }
inline V sub(V a, V b) { return {_mm256_sub_epi8(a.v, b.v)}; }
inline quint32 bits(V x) { return quint32(_mm256_movemask_epi8(x.v)); }
#elif defined(VANTOREL_KERNEL_SSE2)
constexpr int kWidth = 16;
struct V {
    __m128i v;
};
inline V load(const uchar* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
inline void store(char* p, V x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x.v); }
inline V splat(uchar c) { return {_mm_set1_epi8(char(c))}; }
inline V zero() { return {_mm_setzero_si128()}; }
inline V operator&(V a, V b) { return {_mm_and_si128(a.v, b.v)}; }
inline V operator|(V a, V b) { return {_mm_or_si128(a.v, b.v)}; }
inline V andNot(V a, V b) { return {_mm_andnot_si128(a.v, b.v)}; }
inline V eq(V a, V b) { return {_mm_cmpeq_epi8(a.v, b.v)}; }
inline V greater(V a, V b) { return {_mm_cmpgt_epi8(a.v, b.v)}; }
inline V minU(V a, V b) { return {_mm_min_epu8(a.v, b.v)}; }
inline V sub(V a, V b) { return {_mm_sub_epi8(a.v, b.v)}; }
inline quint32 bits(V x) { return quint32(_mm_movemask_epi8(x.v)); }
#else
// Plain loops of 16 bytes, which compilers turn into the vectors they have.
constexpr int kWidth = 16;
struct V {
    uchar b[16];
};
template <typename F>
inline V each(V a, V b, F f)
{
    V r;
    for (int i = 0; i < 16; ++i)
        r.b[i] = f(a.b[i], b.b[i]);
    return r;
}
inline uchar all(bool v) { return v ? 0xFF : 0; }
inline V load(const uchar* p)
{
    V r;
    std::memcpy(r.b, p, 16);
    return r;
}
inline void store(char* p, V x) { std::memcpy(p, x.b, 16); }
inline V splat(uchar c)
{
    V r;
    std::memset(r.b, c, 16);
    return r;
}
inline V zero() { return splat(0); }
inline V operator&(V a, V b) { return each(a, b, [](uchar x, uchar y) { return uchar(x & y); }); }
inline V operator|(V a, V b) { return each(a, b, [](uchar x, uchar y) { return uchar(x | y); }); }
inline V andNot(V a, V b) { return each(a, b, [](uchar x, uchar y) { return uchar(~x & y); }); }
inline V eq(V a, V b) { return each(a, b, [](uchar x, uchar y) { return all(x == y); }); }
inline V greater(V a, V b) { return each(a, b, [](uchar x, uchar y) { return all(qint8(x) > qint8(y)); }); }
inline V minU(V a, V b) { return each(a, b, [](uchar x, uchar y) { return x < y ? x : y; }); }
inline V sub(V a, V b) { return each(a, b, [](uchar x, uchar y) { return uchar(x - y); }); }
inline quint32 bits(V x)
{
    quint32 m = 0;
    for (int i = 0; i < 16; ++i)
        m |= quint32(x.b[i] >> 7) << i;
    return m;
}
#endif

inline V less(V a, V b) { return greater(b, a); }
inline V atMost(V x, uchar c) { return eq(minU(x, splat(c)), x); } // unsigned

inline uchar folded(uchar c) { return uchar(c + (uchar(c - 'A') < 26 ? 32 : 0)); }
inline bool stopsString(uchar c) { return c == '"' || c == '\\' || c < 0x20; }

inline V stops(V x) { return eq(x, splat('"')) | eq(x, splat('\\')) | atMost(x, 0x1F); }

// The character at s (a lead byte and two continuation bytes) is of the plain kind.
inline bool plainCharacter(const uchar* s)
{
    const char32_t u = char32_t(s[0] & 0x0F) << 12 | char32_t(s[1] & 0x3F) << 6 | char32_t(s[2] & 0x3F);
    return (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0x3001 && u <= 0x318F);
}

// A text's first two bytes: no continuation byte without its lead.
inline bool plainStart(const uchar* s, qsizetype n)
{
    const auto continuation = [](uchar c) { return c >= 0x80 && c < 0xC0; };
    return !(n > 0 && continuation(s[0])) && !(n > 1 && continuation(s[1]) && s[0] < 0xC0);
}

// The block of s at j (x0, x1, x2: its bytes from j, j + 1 and j + 2) holds
// only plain characters as far as it owns them; with plainStart, for every
// block of a text, that makes the text plain. Bytes are compared as signed:
// continuation bytes 80–BF are below -64, leads C0–FF from -64 to -1.
inline bool plainBlock(const uchar* s, qsizetype j, V x0, V x1, V x2)
{
    const V continuationTop = splat(0xC0);
    const V cont0 = less(x0, continuationTop);
    const V cont1 = less(x1, continuationTop);
    const V cont2 = less(x2, continuationTop);
    const V lead0 = andNot(cont0, less(x0, zero()));
    const V lead1 = andNot(cont1, less(x1, zero()));
    const V e3 = eq(x0, splat(0xE3));
    const V ea = eq(x0, splat(0xEA));
    const V ed = eq(x0, splat(0xED));
    // A lead is E3 or EA–ED and owns the two continuation bytes after it …
    const V known = e3 | (greater(x0, splat(0xE9)) & less(x0, splat(0xEE)));
    V bad = andNot(known & cont1 & cont2, lead0);
    // … every continuation byte has a lead one or two bytes before it …
    bad = bad | andNot(lead0 | lead1, cont2);
    // … and EA starts at U+AC00.
    bad = bad | (ea & less(x1, splat(0xB0)));
    if (bits(bad) != 0)
        return false;
    // E3, and ED from ED 9E on, are told apart one by one (U+3001–U+318F, up to U+D7A3).
    for (quint32 rare = bits(e3 | (ed & greater(x1, splat(0x9D)))); rare != 0; rare &= rare - 1) {
        if (!plainCharacter(s + j + std::countr_zero(rare)))
            return false;
    }
    return true;
}

// A filter as blocks. Those of three bytes are the common ones and have a
// loop of their own; the others free the bytes they leave open and may let
// white space stand at the second byte.
struct Active {
    V b0, b1, b2;
    V free1, free2, space;
    int filter;
};

inline V threeHits(const Active& a, V x0, V x1, V x2) { return eq(x0, a.b0) & eq(x1, a.b1) & eq(x2, a.b2); }
inline V otherHits(const Active& a, V x0, V x1, V x2, V space1)
{
    return eq(x0, a.b0) & (eq(x1, a.b1) | a.free1 | (space1 & a.space)) & (eq(x2, a.b2) | a.free2);
}

constexpr int kMaxFilters = 64;

FoldRun foldRun(const uchar* in, qsizetype n, qsizetype i, char* out, qsizetype room)
{
    const V capitalA = splat('A');
    const V letters = splat(25);
    const V caseBit = splat(0x20);
    qsizetype w = 0;
    for (; i + kWidth <= n && w + kWidth <= room; i += kWidth, w += kWidth) {
        const V x = load(in + i);
        const V fromA = sub(x, capitalA);
        store(out + w, x | (eq(minU(fromA, letters), fromA) & caseBit));
        if (const quint32 stop = bits(stops(x)); stop != 0) {
            const int k = std::countr_zero(stop);
            return {i + k, w + k, true};
        }
    }
    for (; i < n && w < room; ++i, ++w) {
        if (stopsString(in[i]))
            return {i, w, true};
        out[w] = char(folded(in[i]));
    }
    return {i, w, i < n && stopsString(in[i])};
}

qsizetype findStop(const uchar* in, qsizetype n, qsizetype i)
{
    for (; i + kWidth <= n; i += kWidth) {
        if (const quint32 stop = bits(stops(load(in + i))); stop != 0)
            return i + std::countr_zero(stop);
    }
    while (i < n && !stopsString(in[i]))
        ++i;
    return i;
}

// Shows the hits of one list's filters in a block; false once the handler drops them all.
template <typename Hits>
bool showHits(Active* list, int& live, qsizetype j, qsizetype n, Hits&& hits, HitHandler hit, void* context)
{
    for (int f = 0; f < live;) {
        After after = After::Keep;
        for (quint32 mask = bits(hits(list[f])); mask != 0; mask &= mask - 1) {
            const qsizetype at = j + std::countr_zero(mask);
            if (at >= n)
                break;
            after = hit(context, list[f].filter, at);
            if (after != After::Keep)
                break;
        }
        if (after == After::DropAll)
            return false;
        if (after == After::Drop)
            list[f] = list[--live];
        else
            ++f;
    }
    return true;
}

bool scan(const uchar* t, qsizetype n, const Filter* filters, int count, HitHandler hit, void* context)
{
    if (!plainStart(t, n))
        return false;
    Active three[kMaxFilters];
    Active other[kMaxFilters];
    int threes = 0;
    int others = 0;
    const V ones = eq(zero(), zero());
    for (int f = 0; f < count && f < kMaxFilters; ++f) {
        const Filter& filter = filters[f];
        const Shape shape = filter.shape;
        Active a{splat(filter.bytes[0]), splat(filter.bytes[1]), splat(filter.bytes[2]), zero(), zero(), zero(), f};
        if (shape == Shape::Three) {
            three[threes++] = a;
            continue;
        }
        a.free1 = shape == Shape::One ? ones : zero();
        a.free2 = ones;
        a.space = shape == Shape::OneThenSpace ? ones : zero();
        other[others++] = a;
    }
    bool looking = threes + others > 0;
    for (qsizetype j = 0; j < n; j += kWidth) {
        const V x0 = load(t + j);
        const V x1 = load(t + j + 1);
        const V x2 = load(t + j + 2);
        if (bits(x0 | x2) != 0 && !plainBlock(t, j, x0, x1, x2))
            return false;
        if (!looking)
            continue;
        const V space1 = atMost(x1, 0x20);
        V any = zero();
        for (int f = 0; f < threes; ++f)
            any = any | threeHits(three[f], x0, x1, x2);
        for (int f = 0; f < others; ++f)
            any = any | otherHits(other[f], x0, x1, x2, space1);
        if (bits(any) == 0)
            continue;
        looking = showHits(three, threes, j, n, [&](const Active& a) { return threeHits(a, x0, x1, x2); }, hit, context) &&
                  showHits(other, others, j, n, [&](const Active& a) { return otherHits(a, x0, x1, x2, space1); }, hit, context);
    }
    return true;
}

} // namespace

Kernels table() { return {foldRun, findStop, scan}; }

} // namespace vantorel::notes::search::kernels::VANTOREL_KERNEL_NAMESPACE
