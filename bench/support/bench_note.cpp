/*
 * Builds repeatable pseudo-random notes for the benchmarks. One generator, seeded by the caller,
 * makes every choice in a fixed order, so adding, dropping or moving a draw changes the notes and
 * the figures measured on them. The sized variant rebuilds the whole note with a corrected line
 * count until its JSON text fits.
 */
#include "bench_note.h"

#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>

namespace vantorel::bench {

namespace {

const QStringList kWords{"회의", "프로젝트", "일정", "보고서", "예산", "검토", "plan",  "review",
                         "release", "sprint", "오늘", "내일", "정리", "아이디어", "😀", "meeting"};

OrderedJson attrs(const char* json)
{
    return OrderedJson::fromJsonText(QByteArray(json));
}

} // namespace

Delta benchNote(int lines, quint32 seed)
{
    QRandomGenerator rng(seed);
    const OrderedJson bold = attrs(R"({"bold":true})");
    const OrderedJson colour = attrs(R"({"color":"#2b83a4","italic":true})");
    const OrderedJson link = attrs(R"({"link":"https://example.org/page"})");
    // Indexed by the draw below: 0 to 2 are plain, 3 to 7 formatted, so 5 lines in 24 carry a
    // format.
    const OrderedJson lineKinds[] = {{}, {}, {}, attrs(R"({"header":2})"), attrs(R"({"list":"bullet"})"),
                                     attrs(R"({"list":"checked"})"), attrs(R"({"code-block":true})"),
                                     attrs(R"({"list":"ordered","indent":1})")};
    Delta d;
    for (int i = 0; i < lines; ++i) {
        const int words = 1 + rng.bounded(2);
        for (int w = 0; w < words; ++w) {
            const QString word = kWords[rng.bounded(int(kWords.size()))] + QLatin1Char(' ');
            // Each mark comes up once in 40 words on average; 4 to 39 stay plain.
            switch (rng.bounded(40)) {
            case 0: d.insert(word, bold); break;
            case 1: d.insert(word, colour); break;
            // The space goes in separately so that it stays outside the tag, whose value must
            // equal its text.
            case 2: d.insert(QStringLiteral("#") + word.trimmed(), OrderedJson(OrderedJson::Object{{"tag", QStringLiteral("#") + word.trimmed()}})).insert(" "); break;
            case 3: d.insert(word, link); break;
            default: d.insert(word);
            }
        }
        if (rng.bounded(50) == 0)
            d.insert(attrs(R"({"image":"https://cdn.example/a.png"})"), attrs(R"({"width":350.0,"height":210.0})"));
        if (rng.bounded(80) == 0)
            d.insert(attrs(R"({"hr":""})"));
        const int kind = rng.bounded(24); // most lines are plain paragraphs
        d.insert("\n", kind < 8 ? lineKinds[kind] : OrderedJson());
    }
    return d;
}

Delta benchNoteOfSize(qsizetype bytes, quint32 seed)
{
    // Lines are about the same size on average: scale the line count until
    // the text is at most 1 % over the size asked for.
    int lines = 1000;
    // From round 8 on any note that is large enough is taken, even over the 1 %; one that is too
    // small never is.
    for (int round = 0;; ++round) {
        Delta note = benchNote(lines, seed);
        const qsizetype size = note.toJsonText().size();
        if (size >= bytes && (size <= bytes + bytes / 100 || round >= 8))
            return note;
        // If 1000 lines give 50,000 bytes and 204,800 are wanted, this is 4096 + 1 = 4097.
        const int scaled = int(double(lines) * double(bytes) / double(size)) + 1;
        // Moves at least one line the right way, so rounding cannot stall the search, and never
        // goes below one line.
        lines = size < bytes ? std::max(lines + 1, scaled) : std::max(1, std::min(lines - 1, scaled));
    }
}

} // namespace vantorel::bench
