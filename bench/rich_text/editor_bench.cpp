// The editor as a user meets it, shown at 1280×800 on the offscreen platform:
// a typed character in a 200 KB note (the key event, the edit, the change
// callback reading the document and the repaint) and opening a 1 MB note
// (the document built, laid out as far as the first paint needs, painted).
// Each runs beside Qt's own widget on the same input: a QTextEdit typing into
// the same document, and QTextEdit::setHtml with the note's HTML.

#include "editor_bench_steps.h"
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

using vantorel::bench::finishLayout;
using vantorel::bench::keystrokeNote;
using vantorel::bench::middleOf;
using vantorel::bench::openedNote;
using vantorel::bench::typeInto;

void showLarge(QWidget& w)
{
    w.resize(1280, 800);
    w.show();
    QCoreApplication::processEvents();
}

void setCounters(benchmark::State& state, const Delta& content)
{
    vantorel::bench::setNoteCounters(state, content);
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
    finishLayout(controller.document());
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
    finishLayout(source.document());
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
