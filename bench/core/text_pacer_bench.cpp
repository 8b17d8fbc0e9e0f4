// The pacer over a long answer: pieces of text arrive faster than they leave,
// so the pending text grows; every take must cost the piece, not the backlog.

#include "core/async/text_pacer.h"

#include <benchmark/benchmark.h>

namespace {

QString answerPiece(int i)
{
    static const QString syllables = QStringLiteral("가나다라마바사아자차카타파하 ");
    return syllables.mid(i % 7) + syllables.left(i % 5) + QStringLiteral("👍🏽");
}

// `length` characters (UTF-16 units) arrive in pieces; one take per
// arrival, then the drain.
void BM_PaceAnswer(benchmark::State& state)
{
    const qsizetype length = qsizetype(state.range(0));
    for (auto _ : state) {
        vantorel::async::TextPacer pacer(12);
        qsizetype in = 0, out = 0;
        for (int i = 0; in < length; ++i) {
            const QString piece = answerPiece(i).left(length - in);
            in += piece.size();
            pacer.append(piece);
            out += pacer.take().size();
        }
        while (pacer.hasPending())
            out += pacer.take().size();
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_PaceAnswer)->Arg(20'000)->Arg(200'000)->Arg(2'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
