// A note card's three-line preview of a note's whole text: laid out, asked
// for its height as a layout does, and painted. The cost should follow the
// lines shown, not the length of the note.

#include "common/widgets/clamped_label.h"

#include <QPixmap>
#include <benchmark/benchmark.h>

namespace {

void BM_ClampedNotePreview(benchmark::State& state)
{
    const QString part = QStringLiteral("회의 메모 오늘의 결정 사항 and some words ");
    const QString text = part.repeated(int(state.range(0) / part.size()));
    QPixmap canvas(268, 60);
    for (auto _ : state) {
        vantorel::common::ClampedLabel label(text, 3);
        for (int i = 0; i < 4; ++i)
            benchmark::DoNotOptimize(label.heightForWidth(268));
        benchmark::DoNotOptimize(label.sizeHint());
        label.resize(268, label.heightForWidth(268));
        label.render(&canvas);
    }
    state.counters["characters"] = double(text.size());
}

} // namespace

BENCHMARK(BM_ClampedNotePreview)->Arg(2'000)->Arg(60'000)->Unit(benchmark::kMillisecond);
