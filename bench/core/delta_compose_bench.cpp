// Delta compose of a 10,000-operation note with a 1,000-operation change
// (retains, typed text, deletes, formatting on and off), beside quill-delta's
// compose of the same two texts timed by node in the same run
// (compose_baseline/; npm ci there once).

#include "bench_note.h"
#include "node_baseline.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vantorel;

namespace {

// Builds a note and a change from fixed seeds, hands both to node as JSON files, then times the
// C++ compose of the same pair. Since the generators are deterministic, main and the benchmark
// each rebuild equal deltas instead of sharing them. The node figures pass through nodeTimes,
// which main must fill before the benchmarks run.
constexpr std::size_t kNoteOps = 10000;
constexpr std::size_t kChangeOps = 1000;

// Stays empty when the temporary files can't be written; value("compose") then gives 0.0 as the
// baseline.
QHash<QString, double> nodeTimes;

Delta tenThousandOps()
{
    const Delta d = bench::benchNote(14000, 3);
    // Needs a source note of at least 10,000 operations, as the end iterator is not checked.
    return Delta(std::vector<DeltaOp>(d.ops().begin(), d.ops().begin() + std::ptrdiff_t(kNoteOps)));
}

// Edits spread over the whole note, each after a retain: typing, deleting,
// bolding and unbolding.
Delta thousandOpChange(qsizetype noteLength)
{
    QRandomGenerator rng(5);
    const OrderedJson bold = OrderedJson::fromJsonText(QByteArrayView(R"({"bold":true})"));
    const OrderedJson unbold = OrderedJson::fromJsonText(QByteArrayView(R"({"bold":null})"));
    // A note of 100,000 characters gives 100000 / 500 - 4 = 196, so each plain retain skips 1 to
    // 196 characters. The note must be at least 2,500 long to keep the bound positive.
    const qsizetype gap = noteLength / qsizetype(kChangeOps / 2) - 4;
    Delta change;
    // A turn makes two calls, a skip and an edit, so the last turn may start at 998 operations and
    // the limit of 1,000 is not passed.
    while (change.ops().size() + 2 <= kChangeOps) {
        change.retain(1 + rng.bounded(int(gap)));
        switch (rng.bounded(4)) {
        case 0: change.insert(QStringLiteral("가나")); break;
        case 1: change.del(1 + rng.bounded(3)); break;
        case 2: change.retain(1 + rng.bounded(6), bold); break;
        default: change.retain(1 + rng.bounded(6), unbold); break;
        }
    }
    return change;
}

// Baseline: quill-delta's compose.
void composeNoteWithChange(benchmark::State& state)
{
    const Delta note = tenThousandOps();
    const Delta change = thousandOpChange(note.length());
    bench::timeAgainst(state, nodeTimes.value(QStringLiteral("compose")),
                       [&] { return note.compose(change); });
    state.counters["note_ops"] = double(note.ops().size());
    state.counters["change_ops"] = double(change.ops().size());
    state.counters["result_ops"] = double(note.compose(change).ops().size());
    if (nodeTimes.contains(QStringLiteral("ops")))
        state.counters["baseline_result_ops"] = nodeTimes.value(QStringLiteral("ops"));
}

} // namespace

BENCHMARK(composeNoteWithChange)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    const Delta note = tenThousandOps();
    const QString notePath = dir.filePath(QStringLiteral("note.json"));
    const QString changePath = dir.filePath(QStringLiteral("change.json"));
    QFile noteFile(notePath), changeFile(changePath);
    if (dir.isValid() && noteFile.open(QIODevice::WriteOnly) && changeFile.open(QIODevice::WriteOnly)) {
        noteFile.write(note.toJsonText());
        changeFile.write(thousandOpChange(note.length()).toJsonText());
        // Closing flushes the buffered JSON, so node reads whole files.
        noteFile.close();
        changeFile.close();
        nodeTimes = bench::nodeBaseline(QStringLiteral(VANTOREL_BENCH_DIR "/compose_baseline/compose_baseline.js"),
                                        {notePath, changePath});
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
