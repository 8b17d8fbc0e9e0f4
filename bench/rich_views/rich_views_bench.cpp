// The line diff of 10,000-line notes: 1% of the lines changed at random
// places; every line different (no line in common, so nothing to align); every
// other line changed (more edits than the aligner searches, so it gives up and
// shows the lines between the first and last common ones as removed, then
// added); and a 20 KB answer laid out in the
// Markdown view. The process's resident high-water mark
// after each size (counter "peak_rss_kb"; sizes run in increasing order)
// shows memory growing linearly with the input.

#include "common/rich_text/markdown_view.h"
#include "core/delta/delta_diff.h"

#include <QApplication>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

using namespace vantorel;

namespace {

Delta lines(int count, const QString& prefix)
{
    std::vector<DeltaOp> ops;
    const OrderedJson bold = OrderedJson::object({{"bold", true}});
    for (int i = 0; i < count; ++i) {
        ops.push_back(DeltaOp::insertText(QStringLiteral("%1 줄 %2 회의록 정리 ").arg(prefix).arg(i)));
        ops.push_back(DeltaOp::insertText(QStringLiteral("중요\n"), i % 7 == 0 ? bold : OrderedJson()));
    }
    return Delta(std::move(ops));
}

Delta withChanges(const Delta& base, int everyNth, quint32 seed)
{
    QRandomGenerator rng(seed);
    std::vector<DeltaOp> ops = base.ops();
    for (std::size_t i = 0; i < ops.size(); i += 2)
        if (rng.bounded(everyNth) == 0)
            ops[i].text = QStringLiteral("바뀐 줄 %1 ").arg(rng.generate());
    return Delta(std::move(ops));
}

long highWaterKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void BM_DiffOnePercentChanged(benchmark::State& state)
{
    const Delta previous = lines(int(state.range(0)), QStringLiteral("a"));
    const Delta fork = withChanges(previous, 100, 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(DeltaDiff::compareDeltaContents(previous, fork));
}
BENCHMARK(BM_DiffOnePercentChanged)->Arg(10000)->Unit(benchmark::kMillisecond);

// GNU diff on the same two versions as plain text, for comparison: the whole
// process, started and waited for, as the wall time of each run.
void BM_GnuDiffOnePercentChanged(benchmark::State& state)
{
    const Delta previous = lines(int(state.range(0)), QStringLiteral("a"));
    const Delta fork = withChanges(previous, 100, 7);
    QTemporaryDir dir;
    const auto write = [&](const Delta& delta, const QString& name) {
        QFile file(dir.filePath(name));
        const bool written = file.open(QIODevice::WriteOnly) && file.write(delta.plainText().toUtf8()) >= 0;
        return written ? file.fileName() : QString();
    };
    const QString a = write(previous, QStringLiteral("a.txt")), b = write(fork, QStringLiteral("b.txt"));
    if (a.isEmpty() || b.isEmpty()) {
        state.SkipWithError("cannot write the versions");
        return;
    }
    for (auto _ : state) {
        QProcess diff;
        diff.start(QStringLiteral("diff"), {a, b});
        if (!diff.waitForFinished(10000) || diff.exitCode() != 1) {
            state.SkipWithError("diff did not run");
            return;
        }
    }
}
BENCHMARK(BM_GnuDiffOnePercentChanged)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DiffAllDifferent(benchmark::State& state)
{
    const Delta previous = lines(int(state.range(0)), QStringLiteral("a"));
    const Delta fork = lines(int(state.range(0)), QStringLiteral("b"));
    for (auto _ : state)
        benchmark::DoNotOptimize(DeltaDiff::compareDeltaContents(previous, fork));
    state.counters["peak_rss_kb"] = double(highWaterKb());
}
BENCHMARK(BM_DiffAllDifferent)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_DiffPastTheEditLimit(benchmark::State& state)
{
    const Delta previous = lines(int(state.range(0)), QStringLiteral("a"));
    std::vector<DeltaOp> ops = previous.ops();
    for (std::size_t i = 0; i < ops.size(); i += 4) // each line is two ops: every other line
        ops[i].text = QStringLiteral("바뀐 줄 %1 ").arg(i);
    const Delta fork(std::move(ops));
    for (auto _ : state)
        benchmark::DoNotOptimize(DeltaDiff::compareDeltaContents(previous, fork));
}
BENCHMARK(BM_DiffPastTheEditLimit)->Arg(10000)->Unit(benchmark::kMillisecond);

// About 20 KB of answer: headings, paragraphs with marks and links, lists,
// a table and code blocks, repeated.
QString answer()
{
    const QString part = QStringLiteral(
        "## 단계 %1\n\n프로젝트 **일정**과 *예산*을 `검토`하고 [문서](https://h.test/%1)를 참고합니다. "
        "회의에서 정한 내용을 정리하면 다음과 같습니다.\n\n- 첫째 항목\n  - 세부 항목\n- 둘째 항목\n\n"
        "| 항목 | 값 |\n|---|---|\n| a | 1 |\n| b | 2 |\n\n> 인용된 문장입니다.\n\n"
        "```python\ndef f(x):\n    return x * %1  # 주석\n```\n\n");
    QString out;
    for (int i = 0; out.toUtf8().size() < 20000; ++i)
        out += part.arg(i);
    return out;
}

void BM_MarkdownViewAnswer(benchmark::State& state)
{
    const QString markdown = answer();
    for (auto _ : state) {
        auto* view = new rich_text::MarkdownView;
        view->resize(800, 600);
        view->setMarkdown(markdown);
        // Closing the view is not part of showing it.
        state.PauseTiming();
        delete view;
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(markdown.toUtf8().size());
}
BENCHMARK(BM_MarkdownViewAnswer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
