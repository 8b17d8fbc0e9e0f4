#pragma once

#include <QtGlobal>

// The block loops of note search over UTF-8 texts, built for the widest
// vectors the processor has (chosen once, at first use): copying a JSON
// string's bytes with ASCII capitals lowered, finding where a string stops,
// and one pass over a folded text that checks it is of the plain kind (see
// folded_utf8.h) while it looks for the first bytes of several needles.
namespace vantorel::notes::search::kernels {

using uchar = unsigned char;

// Texts the kernels read must be followed by this many readable bytes (zeros
// for scan); they read ahead in blocks.
constexpr qsizetype kReadAhead = 40;

struct FoldRun {
    qsizetype next = 0;    // where the input stopped
    qsizetype written = 0; // bytes written
    bool stopped = false;  // at a '"', '\\' or control byte; else out of room or input
};

// The first bytes a needle's hit starts with: three, two or one, or one byte
// followed by `bytes[1]` or a byte up to 0x20 (white space between characters).
enum class Shape { Three, Two, One, OneThenSpace };
struct Filter {
    Shape shape = Shape::One;
    uchar bytes[3] = {};
};

// What scan does with a filter after a hit was shown.
enum class After { Keep, Drop, DropAll };
// A hit of filter `filter` starting at `at`.
using HitHandler = After (*)(void* context, int filter, qsizetype at);

struct Kernels {
    // Copies from in[i] on, lowering A–Z, until a stop byte, the end of the
    // input, or `room` bytes; out has room + 32 bytes.
    FoldRun (*foldRun)(const uchar* in, qsizetype n, qsizetype i, char* out, qsizetype room);
    // The first '"', '\\' or control byte at or after i, or n.
    qsizetype (*findStop)(const uchar* in, qsizetype n, qsizetype i);
    // Whether the text (followed by kReadAhead zero bytes) is plain, shown
    // the hits of at most 64 filters on the way; stops at the first byte that
    // is not plain. `hit` is called in text order within each filter.
    bool (*scan)(const uchar* text, qsizetype n, const Filter* filters, int count, HitHandler hit, void* context);
};

// The widest the processor has; the baseline ones (SSE2 on x86-64), which give the same results.
const Kernels& kernels();
const Kernels& baseKernels();

} // namespace vantorel::notes::search::kernels
