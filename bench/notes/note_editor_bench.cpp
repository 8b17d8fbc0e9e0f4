// The note editor as a user meets it in the notes screen (1280×800, against
// the devserver: run with bench/run_on_postgres.sh): a typed character in a
// 200 KB note, from the key press to the editor's next paint, and opening a
// 1 MB note from the sidebar, from the tap to the editor's first paint. Each
// runs beside a QTextEdit on the same note in the same window size, in the
// same run: typing into the same document, and QTextEdit::setHtml of it.

#include "editor_bench_steps.h"
#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/rich_text_editor.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/notes/views/note_screen.h"
#include "support/widgets/mounted_note_screen.h"
#include "support/widgets/notes_world.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace vantorel;
using namespace vantorel::notes;
using namespace vantorel::testing;

namespace {

using vantorel::bench::finishLayout;
using vantorel::bench::middleOf;
using vantorel::bench::openedNote;
using vantorel::bench::setNoteCounters;

const Delta& typedNote()
{
    return vantorel::bench::keystrokeNote();
}

// Times a paint to its end: the first paint of a widget the test picks,
// measured from start() to the moment the widget has drawn. The paint is
// delivered from here, inside the painter the window set up for it.
class PaintClock : public QObject {
public:
    explicit PaintClock(std::function<bool(QObject*)> picks) : picks_(std::move(picks))
    {
        qApp->installEventFilter(this);
    }
    ~PaintClock() override { qApp->removeEventFilter(this); }

    void start()
    {
        painted_ = false;
        timer_.start();
    }
    bool painted() const { return painted_; }
    qint64 nsecs() const { return nsecs_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (painted_ || delivering_ || e->type() != QEvent::Paint || !picks_(o))
            return false;
        delivering_ = true;
        QApplication::sendEvent(o, e);
        delivering_ = false;
        nsecs_ = timer_.nsecsElapsed();
        painted_ = true;
        return true;
    }

private:
    std::function<bool(QObject*)> picks_;
    QElapsedTimer timer_;
    qint64 nsecs_ = 0;
    bool painted_ = false;
    bool delivering_ = false;
};

// Runs the event loop until the work queued so far (timers due now, posted
// events, the layout's next slice) has run.
void settle()
{
    bool done = false;
    QTimer::singleShot(0, [&done] { done = true; });
    waitFor([&] { return done; }, 20000);
}

struct World {
    NotesWorld notes;
    MountedNoteScreen mounted;
    int small = -1, typed = -1, opened = -1;

    void addNote(const QString& title, const Delta& content)
    {
        notes.harness->sql(QStringLiteral("insert into notes (title, content, creator_id, sharing_type) values ($1, "
                                          "$2::jsonb, $3, 'private')"),
                           {title, QString::fromUtf8(content.toJsonText()), notes.ann.id});
    }

    bool setUp()
    {
        if (!notes.start())
            return false;
        Delta one;
        one.insert(QStringLiteral("짧은 노트\n"));
        addNote(QStringLiteral("짧은 노트"), one);
        addNote(QStringLiteral("200 KB 노트"), typedNote());
        addNote(QStringLiteral("1 MB 노트"), openedNote());
        mounted = mountNoteScreen(*notes.container);
        const QList<NoteModel>& list = mounted.screen->notes();
        for (int i = 0; i < list.size(); ++i) {
            if (list[i].title == QStringLiteral("짧은 노트"))
                small = i;
            else if (list[i].title == QStringLiteral("200 KB 노트"))
                typed = i;
            else if (list[i].title == QStringLiteral("1 MB 노트"))
                opened = i;
        }
        return small >= 0 && typed >= 0 && opened >= 0;
    }
};

World& world()
{
    return vantorel::bench::worldOnce<World>();
}

// A key press and its release in the editor, timed to the editor's next
// paint; what the key left queued runs untimed before the next one (its
// time, the press to an idle event loop, is the "settled_ms" counter).
template <typename Target>
void timeKeystrokes(benchmark::State& state, Target* editor)
{
    PaintClock paint([viewport = editor->viewport()](QObject* o) { return o == viewport; });
    double settled = 0;
    for (auto _ : state) {
        paint.start();
        vantorel::bench::typeInto(editor);
        while (!paint.painted())
            QApplication::processEvents(QEventLoop::AllEvents);
        state.SetIterationTime(double(paint.nsecs()) / 1e9);
        QElapsedTimer idle;
        idle.start();
        settle();
        settled += double(paint.nsecs() + idle.nsecsElapsed()) / 1e6;
    }
    state.counters["settled_ms"] = benchmark::Counter(settled, benchmark::Counter::kAvgIterations);
}

// Typing in the middle of the 200 KB note open in the notes screen: the
// editor's edit, the screen's change handling and the repaint.
void BM_NoteScreenKeystroke200KB(benchmark::State& state)
{
    World& w = world();
    NoteScreen* s = w.mounted.screen;
    await(s->selectNote(w.typed));
    settle();
    rich_text::RichTextEditor* editor = s->editor();
    editor->setFocus();
    s->controller()->updateSelection(rich_text::TextSelection::caret(middleOf(s->controller()->document())));
    editor->ensureCursorVisible();
    finishLayout(editor->document());
    settle();
    timeKeystrokes(state, editor);
    setNoteCounters(state, typedNote());
    // The note goes back to what it was, so that every run types into the same note.
    s->controller()->setDelta(typedNote());
    await(s->selectNote(w.small));
}
BENCHMARK(BM_NoteScreenKeystroke200KB)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

// Qt's own editor in the same window size, typing into the same document.
void BM_QTextEditKeystroke200KB(benchmark::State& state)
{
    rich_text::RichTextController source;
    source.setDelta(typedNote());
    QTextEdit edit;
    edit.setDocument(source.document());
    edit.resize(world().mounted.screen->editor() ? world().mounted.screen->editor()->size() : QSize(1030, 760));
    edit.show();
    QTextCursor c(source.document());
    c.setPosition(middleOf(source.document()));
    edit.setTextCursor(c);
    edit.setFocus();
    edit.ensureCursorVisible();
    finishLayout(edit.document());
    settle();
    timeKeystrokes(state, &edit);
    setNoteCounters(state, typedNote());
}
BENCHMARK(BM_QTextEditKeystroke200KB)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

// Opening the 1 MB note from the sidebar (a short note open before), timed
// from the tap to the editor's first paint. The layout of the rest of the
// note goes on afterwards, on later turns of the event loop.
void BM_NoteScreenOpen1MB(benchmark::State& state)
{
    World& w = world();
    NoteScreen* s = w.mounted.screen;
    for (auto _ : state) {
        await(s->selectNote(w.small));
        settle();
        const QWidget* before = s->editor();
        PaintClock paint([before](QObject* o) {
            auto* editor = qobject_cast<rich_text::RichTextEditor*>(o->parent());
            return editor && editor != before && o == editor->viewport();
        });
        bool opened = false;
        paint.start();
        async::runDetached([s, index = w.opened, &opened]() -> QCoro::Task<> {
            co_await s->selectNote(index);
            opened = true;
        }, "opening the note");
        waitFor([&] { return paint.painted(); }, 20000);
        state.SetIterationTime(double(paint.nsecs()) / 1e9);
        waitFor([&] { return opened; }, 20000);
        settle();
    }
    setNoteCounters(state, openedNote());
}
BENCHMARK(BM_NoteScreenOpen1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Qt's own editor given the same note as HTML (its rich-text entry point),
// shown in the same size and painted.
void BM_QTextEditSetHtml1MB(benchmark::State& state)
{
    rich_text::RichTextController source;
    source.setDelta(openedNote());
    const QString html = source.document()->toHtml();
    const QSize size = world().mounted.screen->editor() ? world().mounted.screen->editor()->size() : QSize(1030, 760);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto edit = std::make_unique<QTextEdit>();
        edit->setHtml(html);
        edit->resize(size);
        edit->show();
        edit->viewport()->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        edit.reset();
        settle();
    }
    setNoteCounters(state, openedNote());
}
BENCHMARK(BM_QTextEditSetHtml1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
