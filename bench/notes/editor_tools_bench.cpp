// The editor tools' passes on note-sized input: the tag styling of a freshly
// opened 5,000-line note and of one edited line in it, reading a table at
// the size limit (1000 × 50) and laying it out for drawing.

#include "common/rich_text/rich_text_controller.h"
#include "core/delta/table_embed_data.h"
#include "features/notes/services/inline_tag_styles.h"
#include "features/notes/views/widgets/note_editor_embeds.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace vantorel;
using namespace vantorel::notes;

namespace {

// Times tag styling and table work on prebuilt input. taggedNote feeds the two styling benchmarks,
// which differ in whether the controller is rebuilt for each iteration or edited and restored in
// place. largestTable feeds the reading and layout benchmarks, which build it once before their
// loops so that its construction is not timed.
Delta taggedNote(int lines)
{
    Delta d;
    for (int i = 0; i < lines; ++i)
        d.insert(QStringLiteral("회의 메모 %1 #회의 #Sprint%2 plan review a#b ##x 내일\n").arg(i).arg(i % 7));
    return d;
}

// Fills 1000 × 50 = 50,000 cells and goes through JSON text, so callers get the raw value that
// fromRaw takes.
OrderedJson largestTable()
{
    QList<QStringList> cells(TableEmbedData::maxRows, QStringList(TableEmbedData::maxColumns, QStringLiteral("셀 값 12")));
    return OrderedJson(TableEmbedData(cells, QStringLiteral("1")).toJsonText());
}

void BM_TagPassOnOpening(benchmark::State& state)
{
    const Delta note = taggedNote(5000);
    for (auto _ : state) {
        state.PauseTiming();
        // Styling changes the controller, so each iteration needs a new, unstyled one; building
        // and filling it stays off the clock.
        rich_text::RichTextController c;
        c.setDelta(note);
        state.ResumeTiming();
        applyInlineTagStylesEverywhere(c);
    }
}
BENCHMARK(BM_TagPassOnOpening)->Unit(benchmark::kMillisecond);

void BM_TagPassOnOneLine(benchmark::State& state)
{
    rich_text::RichTextController c;
    c.setDelta(taggedNote(5000));
    // Styles the whole note beforehand, leaving the loop only the edited range.
    applyInlineTagStylesEverywhere(c);
    const qsizetype middle = c.length() / 2;
    for (auto _ : state) {
        c.replaceText(middle, 0, QStringLiteral("#새태그 "));
        applyInlineTagStyles(c, middle, middle + 5);
        // The inserted text is 5 UTF-16 units, trailing space included. Removing exactly 5
        // restores the note, so its length and `middle` hold for the next iteration; each one
        // times two edits and two passes.
        c.replaceText(middle, 5, QString());
        applyInlineTagStyles(c, middle, middle);
    }
}
BENCHMARK(BM_TagPassOnOneLine)->Unit(benchmark::kMicrosecond);

void BM_ReadLargestTable(benchmark::State& state)
{
    const OrderedJson value = largestTable();
    for (auto _ : state)
        benchmark::DoNotOptimize(TableEmbedData::fromRaw(value));
}
BENCHMARK(BM_ReadLargestTable)->Unit(benchmark::kMillisecond);

void BM_LayOutLargestTable(benchmark::State& state)
{
    TableEmbedBuilder builder([] { return false; });
    rich_text::EmbedContext embed;
    embed.value = largestTable();
    embed.availableWidth = 1000;
    embed.font = QApplication::font();
    for (auto _ : state)
        benchmark::DoNotOptimize(builder.layout(embed));
}
BENCHMARK(BM_LayOutLargestTable)->Unit(benchmark::kMillisecond);

} // namespace
