// Note search's block loops: the ones the processor gets (AVX2 where it has it)
// and the baseline ones give what a byte-by-byte reading gives, on texts mixed
// from ASCII, Hangul, CJK marks, other characters and broken UTF-8.

#include "features/notes/services/text_kernels.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QTest>
#include <algorithm>
#include <utility>

using namespace vantorel::notes::search::kernels;

namespace {

// Pieces a text is made of: some plain, some not, some not UTF-8.
const QList<QByteArray>& pieces()
{
    // The order matters: mixedText takes the first 18 entries, up to "。", as the plain ones. A new
    // plain piece goes before U+3000 and raises that number. The pieces sit on the edges of the
    // ranges: 가 and 힣 are the first and last Hangul syllables, while U+3000, U+AB70 and U+D7B0
    // fall just outside. The last four are an encoded surrogate, a lone continuation byte, a lead
    // byte without its followers and a byte UTF-8 never uses.
    static const QList<QByteArray> all{
        "a", "Q", "z", " ", "\t", "\n", "\"", "\\", "\x01", "_", "9", "plan ", "QUARTER",
        QString(QStringLiteral("회의")).toUtf8(), QString(QStringLiteral("가")).toUtf8(), QString(QStringLiteral("힣")).toUtf8(),
        QString(QStringLiteral("ㅋ")).toUtf8(), QString(QStringLiteral("。")).toUtf8(), QString(QStringLiteral("\u3000")).toUtf8(),
        QString(QStringLiteral("\uD7B0")).toUtf8(), QString(QStringLiteral("\uAB70")).toUtf8(), QString(QStringLiteral("é")).toUtf8(),
        QString(QStringLiteral("🎉")).toUtf8(), "\xed\xa0\x80", "\x80", "\xea", "\xff"};
    return all;
}

QByteArray mixedText(QRandomGenerator& rng, int count, bool plainOnly)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        // Pieces are joined as bytes and can combine: "\xea", "\x80", "\x80" in a row is valid
        // UTF-8 for U+A000. Whether a text is plain is therefore judged on the finished text, not
        // on its pieces.
        text += pieces()[rng.bounded(plainOnly ? 18 : int(pieces().size()))]; // the first 18 are plain
    }
    return text;
}

// The slow reference for what scan() must return. An empty text counts as plain.
bool plainByBytes(const QByteArray& text)
{
    const QString decoded = QString::fromUtf8(text);
    // Decoding replaces malformed bytes with U+FFFD, so encoding the result again no longer gives
    // the input.
    if (decoded.toUtf8() != text || decoded.contains(QChar::ReplacementCharacter))
        return false;
    for (const QChar c : decoded) {
        const char16_t u = c.unicode();
        // Characters above U+FFFF arrive as two surrogates, both beyond 0xD7A3, so an emoji fails
        // here without a case of its own.
        if (!(u < 0x80 || (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0x3001 && u <= 0x318F)))
            return false;
    }
    return true;
}

// The slow reference for a hit, comparing raw bytes with no case folding. Past the end a byte
// reads as 0, the value of the padding the kernels get. Since 0 is not above 0x20, OneThenSpace
// also hits when its first byte is the last of the text.
bool startsHere(const QByteArray& text, qsizetype at, const Filter& f)
{
    const auto byte = [&](qsizetype i) { return i < text.size() ? uchar(text[i]) : uchar(0); };
    switch (f.shape) {
    case Shape::Three: return byte(at) == f.bytes[0] && byte(at + 1) == f.bytes[1] && byte(at + 2) == f.bytes[2];
    case Shape::Two: return byte(at) == f.bytes[0] && byte(at + 1) == f.bytes[1];
    case Shape::OneThenSpace: return byte(at) == f.bytes[0] && (byte(at + 1) == f.bytes[1] || byte(at + 1) <= 0x20);
    case Shape::One: return byte(at) == f.bytes[0];
    }
    return false;
}

// Collects what scan() reports. The callback is a plain function pointer, so the object travels
// through the void pointer. It returns Keep throughout, because the test compares the complete
// list of hits.
struct Hits {
    QList<std::pair<int, qsizetype>> seen;
    static After record(void* context, int filter, qsizetype at)
    {
        static_cast<Hits*>(context)->seen.append({filter, at});
        return After::Keep;
    }
};

} // namespace

// Random texts go through both kernel tables, and the results are compared with the simple byte
// loops above or in the test itself. Both tables must match the reference, so a difference points
// to the table at fault rather than only to a disagreement between the two.
class TextKernelsTest : public QObject {
    Q_OBJECT

    static QList<const Kernels*> tables() { return {&kernels(), &baseKernels()}; }

private slots:
    void scanTellsPlainTextsAndShowsEveryHit()
    {
        // A filter's place in this list is the number scan() hands to the callback and the first
        // half of an expected pair.
        const QList<Filter> filters{{Shape::Three, {0xED, 0x9A, 0x8C}}, // 회
                                    {Shape::Two, {'p', 'l'}},
                                    {Shape::OneThenSpace, {'q', 'u'}},
                                    {Shape::One, {'_'}}};
        // A fixed seed gives the same texts on each run, so a failure can be repeated.
        QRandomGenerator rng(11);
        int plainTexts = 0;
        for (int round = 0; round < 400; ++round) {
            // Even rounds draw from the plain pieces only, odd rounds from the whole list.
            const QByteArray text = mixedText(rng, 1 + rng.bounded(120), round % 2 == 0);
            // The block loops may read beyond the given size, so kReadAhead zero bytes follow the
            // text. The size passed to scan() stays that of the text itself.
            QByteArray padded = text + QByteArray(kReadAhead, '\0');
            const bool plain = plainByBytes(text);
            plainTexts += plain;
            QList<std::pair<int, qsizetype>> expected;
            if (plain) {
                for (qsizetype at = 0; at < text.size(); ++at) {
                    for (int f = 0; f < filters.size(); ++f) {
                        if (startsHere(text, at, filters[f]))
                            expected.append({f, at});
                    }
                }
                // Sorted by filter, then position. The hits are sorted the same way below, so the
                // order in which a kernel reports them does not matter.
                std::sort(expected.begin(), expected.end());
            }
            for (const Kernels* table : tables()) {
                Hits hits;
                const bool read = table->scan(reinterpret_cast<const uchar*>(padded.constData()), text.size(), filters.constData(),
                                              int(filters.size()), &Hits::record, &hits);
                QCOMPARE(read, plain);
                // For a text that is not plain only the return value counts; hits reported before
                // the scan gave up are ignored.
                if (!plain)
                    continue;
                std::sort(hits.seen.begin(), hits.seen.end());
                QCOMPARE(hits.seen, expected);
            }
        }
        // Guards against a test that compares nothing: hits are checked for plain texts only, and
        // the 200 even rounds are all plain.
        QVERIFY(plainTexts > 100);
    }

    void foldRunsStopWhereTheStringDoes()
    {
        QRandomGenerator rng(5);
        for (int round = 0; round < 300; ++round) {
            const QByteArray text = mixedText(rng, 1 + rng.bounded(80), false);
            const auto* in = reinterpret_cast<const uchar*>(text.constData());
            // Any byte may be the start, even one in the middle of a Hangul syllable, since
            // stopping and folding work on bytes.
            const qsizetype from = rng.bounded(int(text.size()));
            qsizetype stop = from;
            // A run ends at a quote, a backslash or a control byte. The casts matter where char is
            // signed: the bytes of Hangul would be negative and count as below 0x20.
            while (stop < text.size() && uchar(text[stop]) != '"' && uchar(text[stop]) != '\\' && uchar(text[stop]) >= 0x20)
                ++stop;
            QByteArray lowered = text.mid(from, stop - from);
            // Only A to Z change: "Q" is 81 and becomes 113, "q". Other bytes are copied as they
            // are, so the output is as long as the input.
            for (char& c : lowered)
                c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
            for (const Kernels* table : tables()) {
                QCOMPARE(table->findStop(in, text.size(), from), stop);
                // The buffer is 64 bytes larger than the room passed, so a block written past the
                // end of the run can still land inside it. Only the first run.written bytes are
                // compared.
                QByteArray out(text.size() + 64, '\0');
                const FoldRun run = table->foldRun(in, text.size(), from, out.data(), text.size());
                QCOMPARE(run.next, stop);
                // False means the text ended with no stop byte in it.
                QCOMPARE(run.stopped, stop < text.size());
                QCOMPARE(out.left(run.written), lowered);
                // Out of room first: it stops there and goes on from there.
                const qsizetype room = (stop - from) / 2;
                // A run of 10 bytes gets room for 5. The kernel may write fewer than that but
                // never more, and next must match what was written, so a caller can continue from
                // there without losing or repeating a byte. A run of 0 or 1 bytes gives a room of
                // 0.
                const FoldRun part = table->foldRun(in, text.size(), from, out.data(), room);
                QVERIFY(part.written <= room);
                QCOMPARE(part.next, from + part.written);
            }
        }
    }
};

// Only byte arrays and strings are used, so no display is needed.
QTEST_GUILESS_MAIN(TextKernelsTest)
#include "text_kernels_test.moc"
