// The editor as a user meets it, shown at 1280×800 on the offscreen platform:
// a typed character in a 200 KB note (the key event, the edit, the change
// callback reading the document and the repaint) and opening a 1 MB note
// (the document built, laid out as far as the first paint needs, painted).
// Each runs beside Qt's own widget on the same input: a QTextEdit typing into
// the same document, and QTextEdit::setHtml with the note's HTML.

#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/rich_text_editor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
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
        const int words = 1 + rng.bounded(4);
        for (int w = 0; w < words; ++w) {
            const QString word = kWords[rng.bounded(int(kWords.size()))] + QLatin1Char(' ');
            switch (rng.bounded(40)) {
            case 0: d.insert(word, bold); break;
            case 1: d.insert(word, colour); break;
            case 2:
                d.insert(QStringLiteral("#") + word.trimmed(),
                         OrderedJson(OrderedJson::Object{{"tag", QStringLiteral("#") + word.trimmed()}}));
                d.insert(" ");
                break;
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

// The note of that generator whose stored text is at least `bytes` long,
// within a line of it.
Delta noteOfSize(qsizetype bytes, quint32 seed)
{
    int lines = int(bytes / 50);
    for (;;) {
        const qsizetype size = note(lines, seed).toJsonText().size();
        if (size >= bytes && size < bytes + 200)
            return note(lines, seed);
        const int step = int(double(lines) * double(bytes - size) / double(size));
        lines += step != 0 ? step : (size < bytes ? 1 : -1);
    }
}

constexpr qsizetype kKeystrokeNote = 200 * 1024;
constexpr qsizetype kOpenedNote = 1024 * 1024;

const Delta& keystrokeNote()
{
    static const Delta d = noteOfSize(kKeystrokeNote, 7);
    return d;
}

const Delta& openedNote()
{
    static const Delta d = noteOfSize(kOpenedNote, 11);
    return d;
}

void showLarge(QWidget& w)
{
    w.resize(1280, 800);
    w.show();
    QCoreApplication::processEvents();
}

void typeInto(QWidget* target)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("가"));
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QStringLiteral("가"));
    QCoreApplication::sendEvent(target, &release);
}

// The middle line of the note, two characters in.
int middleOf(const QTextDocument* document)
{
    return document->findBlockByNumber(document->blockCount() / 2).position() + 2;
}

void setCounters(benchmark::State& state, const Delta& content)
{
    state.counters["note_kb"] = double(content.toJsonText().size()) / 1024;
    state.counters["lines"] = double(content.lines().size());
}

// The editor: a key press in the middle of the note, the change callback
// reading the document as the notes screen does, and the repaint.
void BM_EditorKeystroke200KB(benchmark::State& state)
{
    RichTextController controller;
    controller.setDelta(keystrokeNote());
    RichTextEditor editor(&controller);
    showLarge(editor);
    controller.updateSelection(TextSelection::caret(middleOf(controller.document())));
    editor.ensureCursorVisible();
    qsizetype seen = 0;
    controller.setChangeListener([&] { seen += controller.toDelta().ops().size(); });
    QCoreApplication::processEvents();
    for (auto _ : state) {
        typeInto(&editor);
        editor.viewport()->repaint();
    }
    benchmark::DoNotOptimize(seen);
    setCounters(state, keystrokeNote());
}
BENCHMARK(BM_EditorKeystroke200KB)->Unit(benchmark::kMillisecond)->MinTime(1);

// Qt's own editor typing into the same document, repainted.
void BM_QTextEditKeystroke200KB(benchmark::State& state)
{
    RichTextController source;
    source.setDelta(keystrokeNote());
    QTextEdit edit;
    edit.setDocument(source.document());
    showLarge(edit);
    QTextCursor c(source.document());
    c.setPosition(middleOf(source.document()));
    edit.setTextCursor(c);
    edit.ensureCursorVisible();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        typeInto(&edit);
        edit.viewport()->repaint();
    }
    setCounters(state, keystrokeNote());
}
BENCHMARK(BM_QTextEditKeystroke200KB)->Unit(benchmark::kMillisecond)->MinTime(1);

// Opening a note as the notes screen does: a controller given the note, an
// editor made for it and shown, up to its first paint. The lazy layout of
// the rest runs on later timer ticks, while the user reads.
void BM_EditorOpen1MB(benchmark::State& state)
{
    for (auto _ : state) {
        auto controller = std::make_unique<RichTextController>();
        controller->setDelta(openedNote());
        auto editor = std::make_unique<RichTextEditor>(controller.get());
        editor->resize(1280, 800);
        editor->show();
        editor->viewport()->repaint();
        state.PauseTiming();
        editor.reset();
        controller.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    setCounters(state, openedNote());
}
BENCHMARK(BM_EditorOpen1MB)->Unit(benchmark::kMillisecond)->MinTime(2);

// Qt's own editor given the same note as HTML (its rich-text entry point), shown and painted.
void BM_QTextEditSetHtml1MB(benchmark::State& state)
{
    RichTextController source;
    source.setDelta(openedNote());
    const QString html = source.document()->toHtml();
    for (auto _ : state) {
        auto edit = std::make_unique<QTextEdit>();
        edit->setHtml(html);
        edit->resize(1280, 800);
        edit->show();
        edit->viewport()->repaint();
        state.PauseTiming();
        edit.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    setCounters(state, openedNote());
}
BENCHMARK(BM_QTextEditSetHtml1MB)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
