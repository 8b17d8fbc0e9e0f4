// Switching tabs of the notes screen between a 200 KB note, a canvas and a
// PDF: from the tap to the first paint of the new main area, against the
// devserver (run with bench/run_on_postgres.sh). The canvas editor serves a
// stand-in page; leaving it stores its scene and cleans it up first.

#include "core/async/detached.h"
#include "editor_bench_steps.h"
#include "core/state/provider_container.h"
#include "features/canvas/views/excalidraw_screen.h"
#include "features/notes/views/note_screen.h"
#include "support/widgets/mounted_note_screen.h"
#include "support/widgets/notes_world.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vantorel;
using namespace vantorel::notes;
using namespace vantorel::testing;
using namespace std::chrono_literals;

namespace {

// Fills a database with one note, one canvas and one PDF, opens each in a mounted notes screen,
// and times switches between the three tabs. The World built by setUp is what the benchmarks work
// on, and it keeps the tab indexes they need. For each sample switchTabs first goes to the
// starting tab untimed, then arms a FirstPaint on the target area, taps, and pumps events until
// the paint arrives. The canvas editor loads the small page below, whose script functions return
// at once.
const char* kStandInPage = R"(<!DOCTYPE html><html><body><div id="app"></div><script>
window.ExcalidrawComponent = {};
window.getDiagramData = function () { return null; };
window.loadDiagramData = function () { return { success: true }; };
</script></body></html>)";

// Reports the first paint of a widget after arm().
class FirstPaint : public QObject {
public:
    // Clears the last result, so one object can serve all iterations. The widget is borrowed and
    // must live until it has painted.
    void arm(QWidget* w)
    {
        painted_ = false;
        target_ = w;
        w->installEventFilter(this);
    }
    bool painted() const { return painted_; }

protected:
    // An event filter runs before the widget handles the event, so the clock stops as the first
    // paint begins, not when it is done.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == target_ && e->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            // One paint is enough; without the filter, later events of the widget no longer pass
            // through here.
            target_->removeEventFilter(this);
        }
        // False lets the event go on to the widget, which still paints as usual.
        return false;
    }

private:
    QWidget* target_ = nullptr;
    bool painted_ = false;
};

// Members are destroyed in reverse order, so the mounted screen goes before the page folder and
// the notes world it was built on.
struct World {
    NotesWorld notes;
    QTemporaryDir pages;
    MountedNoteScreen mounted;
    int noteTab = -1, canvasTab = -1, pdfTab = -1;

    // False means that the page could not be written, the notes world did not start, or one of the
    // three tabs is missing.
    bool setUp()
    {
        QFile page(pages.filePath(QStringLiteral("index.html")));
        if (!page.open(QIODevice::WriteOnly))
            return false;
        page.write(kStandInPage);
        page.close();
        if (!notes.start())
            return false;
        // A 200 KB note of plain paragraphs.
        QJsonArray content;
        QString line = QStringLiteral("회의 메모와 계획, 다음 주의 일정과 할 일을 적은 긴 문단입니다. ").repeated(4);
        // Counts UTF-8 bytes of text, with one more for each newline, until 204,800 is reached;
        // the JSON around the text comes on top.
        for (int size = 0; size < 200 * 1024; size += int(line.toUtf8().size()) + 1)
            content.append(QJsonObject{{"insert", line + "\n"}});
        notes.harness->sql(QStringLiteral("insert into notes (title, content, creator_id, sharing_type) values ('큰 노트', $1::jsonb, "
                                          "$2, 'private')"),
                           {QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact)), notes.ann.id});
        notes.harness->sql(QStringLiteral("insert into canvases (title, creator_id, created_at) values ('캔버스', $1, now() - "
                                          "interval '1 day')"),
                           {notes.ann.id});
        notes.harness->sql(QStringLiteral("insert into pdf_documents (id, file_name, file_path, storage_url, user_id, status) "
                                          "values (gen_random_uuid(), 'a.pdf', 'a.pdf', 'http://127.0.0.1:9/a.pdf', $1, 'completed')"),
                           {notes.ann.id});
        // The rows are in the database before the screen is mounted, so the selections below have
        // a note, a canvas and a PDF to find.
        mounted = mountNoteScreen(*notes.container);
        NoteScreen* s = mounted.screen;
        canvas::ExcalidrawScreenOptions options;
        options.pageFolder = pages.path();
        options.timings.viewDelay = 20ms;
        options.timings.loadDelay = 20ms;
        s->setCanvasEditorOptions(options);
        // Opens the three documents one after the other, each awaited, so that every one has its
        // tab before the indexes are read.
        await(s->selectNote(0));
        await(s->state().selectCanvas(0));
        await(s->state().navigateToPdf(s->state().pdfDocuments().first()));
        const QList<TabItem> tabs = s->tabManager().tabs();
        // Looks the indexes up by type instead of relying on the order of opening; a type that is
        // neither note nor canvas counts as the PDF.
        for (int i = 0; i < tabs.size(); ++i) {
            if (tabs[i].type == TabType::Note)
                noteTab = i;
            else if (tabs[i].type == TabType::Canvas)
                canvasTab = i;
            else
                pdfTab = i;
        }
        return noteTab >= 0 && canvasTab >= 0 && pdfTab >= 0;
    }
};

World& world()
{
    return vantorel::bench::worldOnce<World>();
}

// Finds the area by its Qt object name, so these strings must match the names set in the screen.
QWidget* areaOf(NoteScreen* s, TabType type)
{
    const QString name = type == TabType::Note     ? QStringLiteral("notePane")
                         : type == TabType::Canvas ? QStringLiteral("canvasArea")
                                                   : QStringLiteral("pdfArea");
    return s->findChild<QWidget*>(name);
}

int tabOf(const World& w, TabType type)
{
    return type == TabType::Note ? w.noteTab : type == TabType::Canvas ? w.canvasTab : w.pdfTab;
}

// One switch from `from` to `to`, timed from the tap to the new area's first paint.
void switchTabs(benchmark::State& state, TabType from, TabType to)
{
    World& w = world();
    NoteScreen* s = w.mounted.screen;
    FirstPaint paint;
    for (auto _ : state) {
        // Going back to the starting tab is awaited before the timer exists, so it does not count.
        await(s->tapTab(tabOf(w, from)));
        // The canvas editor's page is up before it is left.
        if (from == TabType::Canvas)
            waitFor([&] { return s->canvasEditor() && s->canvasEditor()->isContentLoaded(); }, 20000);
        QWidget* area = areaOf(s, to);
        // Armed before the tap, so that a paint early in the switch is not missed.
        paint.arm(area);
        QElapsedTimer timer;
        timer.start();
        // Started without awaiting it: the sample ends at the first paint, while the coroutine may
        // still have work to do. The tab index is computed when the lambda is made, before the
        // tap.
        async::runDetached([s, tab = tabOf(w, to)]() -> QCoro::Task<> { co_await s->tapTab(tab); }, "switch");
        waitFor([&] { return paint.painted(); }, 20000);
        // The library expects seconds: 35,000,000 ns becomes 0.035.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

void noteToCanvas(benchmark::State& s) { switchTabs(s, TabType::Note, TabType::Canvas); }
void canvasToPdf(benchmark::State& s) { switchTabs(s, TabType::Canvas, TabType::Pdf); }
void pdfToNote(benchmark::State& s) { switchTabs(s, TabType::Pdf, TabType::Note); }
void noteToPdf(benchmark::State& s) { switchTabs(s, TabType::Note, TabType::Pdf); }
void pdfToCanvas(benchmark::State& s) { switchTabs(s, TabType::Pdf, TabType::Canvas); }
void canvasToNote(benchmark::State& s) { switchTabs(s, TabType::Canvas, TabType::Note); }

// Manual time makes the library use the value from SetIterationTime, leaving out the untimed
// return to the first tab. The count is fixed at 10, so the library does not search for one.
BENCHMARK(noteToCanvas)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(canvasToPdf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(pdfToNote)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(noteToPdf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(pdfToCanvas)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(canvasToNote)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
