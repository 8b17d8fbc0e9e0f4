// A keystroke in a 200 KiB note (the edit, the full export to JSON text, the
// plain text and the silent tag styling of the edited line), opening a 1 MiB
// note in the editor, and reading and writing the JSON text of a
// 10,000-operation Delta beside the QJson path and, from the same run,
// node's JSON.parse and JSON.stringify of the same text (json_baseline.js).

#include "bench_note.h"
#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/rich_text_editor.h"
#include "node_baseline.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <benchmark/benchmark.h>

using namespace vantorel;
using namespace vantorel::rich_text;

namespace {

constexpr qsizetype kKeystrokeNoteBytes = 200 * 1024;
constexpr qsizetype kLargeNoteBytes = 1024 * 1024;

// JSON.parse and JSON.stringify of the same text, timed by node in this run.
QHash<QString, double> nodeTimes;

// The editor view over the controller when asked for, at the large window size.
std::unique_ptr<RichTextEditor> viewOf(RichTextController& controller, bool withView)
{
    if (!withView)
        return nullptr;
    auto editor = std::make_unique<RichTextEditor>(&controller);
    editor->resize(1280, 800);
    editor->show();
    return editor;
}

struct App {
    App()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "rich_text_bench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    std::unique_ptr<QApplication> app;
};

// state.range(0): 1 with the editor view (its layout follows every edit), 0 the document alone.
void keystrokeInLongNote(benchmark::State& state)
{
    const Delta content = bench::benchNoteOfSize(kKeystrokeNoteBytes, 7);
    RichTextController controller;
    const std::unique_ptr<RichTextEditor> editor = viewOf(controller, state.range(0) != 0);
    controller.setDelta(content);
    QCoreApplication::processEvents();
    const qsizetype at = controller.document()->findBlockByNumber(controller.document()->blockCount() / 2).position() + 2;
    controller.updateSelection(TextSelection::caret(at));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const qsizetype caret = controller.selection().extent;
        controller.replaceText(caret, 0, QStringLiteral("가"));
        const QTextBlock line = controller.document()->findBlock(int(caret));
        controller.formatTextSilently(line.position(), line.length() - 1, QStringLiteral("tag"), OrderedJson());
        const QByteArray text = controller.toDelta().toJsonText();
        const QString plain = controller.plainText();
        benchmark::DoNotOptimize(plain.size());
        bytes = text.size();
    }
    state.counters["note_kb"] = double(bytes) / 1024;
}

// state.range(0): 1 shown in the editor (style rule, layout and a first paint), 0 the document alone.
void openLargeNote(benchmark::State& state)
{
    const Delta content = bench::benchNoteOfSize(kLargeNoteBytes, 11);
    RichTextController controller;
    const std::unique_ptr<RichTextEditor> editor = viewOf(controller, state.range(0) != 0);
    for (auto _ : state) {
        controller.setDelta(content);
        if (editor)
            editor->viewport()->repaint();
    }
    state.counters["note_kb"] = double(content.toJsonText().size()) / 1024;
}

QByteArray tenThousandOps()
{
    const Delta d = bench::benchNote(14000, 3);
    Delta cut(std::vector<DeltaOp>(d.ops().begin(), d.ops().begin() + std::min<std::size_t>(10000, d.ops().size())));
    return cut.toJsonText();
}

// Baseline: JSON.parse.
void readOrdered(benchmark::State& state)
{
    const QByteArray text = tenThousandOps();
    bench::timeAgainst(state, nodeTimes.value(QStringLiteral("JSON.parse")),
                       [&] { return Delta::fromJsonText(text); });
    state.counters["ops"] = double(Delta::fromJsonText(text).ops().size());
    state.counters["kb"] = double(text.size()) / 1024;
}

// Baseline: JSON.stringify.
void writeOrdered(benchmark::State& state)
{
    const Delta d = Delta::fromJsonText(tenThousandOps());
    bench::timeAgainst(state, nodeTimes.value(QStringLiteral("JSON.stringify")),
                       [&] { return d.toJsonText(); });
}

void readQJson(benchmark::State& state)
{
    const QByteArray text = tenThousandOps();
    for (auto _ : state)
        benchmark::DoNotOptimize(Delta::fromJson(QJsonDocument::fromJson(text).array()).ops().size());
}

void writeQJson(benchmark::State& state)
{
    const Delta d = Delta::fromJsonText(tenThousandOps());
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument(d.toJson()).toJson(QJsonDocument::Compact).size());
}

} // namespace

BENCHMARK(keystrokeInLongNote)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(openLargeNote)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(readOrdered)->Unit(benchmark::kMillisecond);
BENCHMARK(writeOrdered)->Unit(benchmark::kMillisecond);
BENCHMARK(readQJson)->Unit(benchmark::kMillisecond);
BENCHMARK(writeQJson)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    App app;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("delta.json")));
    if (dir.isValid() && file.open(QIODevice::WriteOnly)) {
        file.write(tenThousandOps());
        file.close();
        nodeTimes = bench::nodeBaseline(QStringLiteral(VANTOREL_BENCH_DIR "/json_baseline.js"), {file.fileName()});
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
