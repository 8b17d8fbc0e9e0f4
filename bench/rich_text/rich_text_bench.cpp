// A keystroke in a 200 KB note of 5,000 lines (the edit, the full export to
// JSON text, the plain text and the silent tag styling of the edited line),
// opening a 1 MB note in the editor, and reading and writing the JSON text of
// a 10,000-operation Delta through the ordered value beside the QJson path.
// With RICH_TEXT_BENCH_JSON=<file> the 10,000-operation text is written
// there, so json_baseline.js can time JSON.parse/JSON.stringify on the same text.

#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/rich_text_editor.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextDocument>
#include <benchmark/benchmark.h>

using namespace vantorel;
using namespace vantorel::rich_text;

namespace {

const QStringList kWords{"회의", "프로젝트", "일정", "보고서", "예산", "검토", "plan",  "review",
                         "release", "sprint", "오늘", "내일", "정리", "아이디어", "😀", "meeting"};

OrderedJson attrs(const char* json)
{
    return OrderedJson::fromJsonText(QByteArray(json));
}

// Lines of mixed Korean and English with bold runs, tags, links, headings,
// lists, check items, code lines and now and then an image or a rule.
Delta note(int lines, quint32 seed)
{
    QRandomGenerator rng(seed);
    const OrderedJson bold = attrs(R"({"bold":true})");
    const OrderedJson colour = attrs(R"({"color":"#2b83a4","italic":true})");
    const OrderedJson link = attrs(R"({"link":"https://example.org/page"})");
    const OrderedJson lineKinds[] = {{}, {}, {}, attrs(R"({"header":2})"), attrs(R"({"list":"bullet"})"),
                                     attrs(R"({"list":"checked"})"), attrs(R"({"code-block":true})"),
                                     attrs(R"({"list":"ordered","indent":1})")};
    Delta d;
    for (int i = 0; i < lines; ++i) {
        const int words = 1 + rng.bounded(2);
        for (int w = 0; w < words; ++w) {
            const QString word = kWords[rng.bounded(int(kWords.size()))] + QLatin1Char(' ');
            switch (rng.bounded(40)) {
            case 0: d.insert(word, bold); break;
            case 1: d.insert(word, colour); break;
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
    const Delta content = note(5000, 7);
    RichTextController controller;
    const std::unique_ptr<RichTextEditor> editor = viewOf(controller, state.range(0) != 0);
    controller.setDelta(content);
    QCoreApplication::processEvents();
    const qsizetype at = controller.document()->findBlockByNumber(2500).position() + 2;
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
    const Delta content = note(23000, 11);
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
    const Delta d = note(14000, 3);
    Delta cut(std::vector<DeltaOp>(d.ops().begin(), d.ops().begin() + std::min<std::size_t>(10000, d.ops().size())));
    return cut.toJsonText();
}

void readOrdered(benchmark::State& state)
{
    const QByteArray text = tenThousandOps();
    for (auto _ : state)
        benchmark::DoNotOptimize(Delta::fromJsonText(text).ops().size());
    state.counters["ops"] = double(Delta::fromJsonText(text).ops().size());
    state.counters["kb"] = double(text.size()) / 1024;
}

void writeOrdered(benchmark::State& state)
{
    const Delta d = Delta::fromJsonText(tenThousandOps());
    for (auto _ : state)
        benchmark::DoNotOptimize(d.toJsonText().size());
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
    if (const QByteArray path = qgetenv("RICH_TEXT_BENCH_JSON"); !path.isEmpty()) {
        QFile file(QString::fromLocal8Bit(path));
        if (file.open(QIODevice::WriteOnly))
            file.write(tenThousandOps());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
