// Opening the graph view of the notes screen over 2,000 notes (about 5,000
// links between them, a third with one of 30 tags), through an in-process
// devserver on a throwaway database (run with bench/run_on_postgres.sh): the
// time from the "Graph View" toggle to the first paint of the drawn graph,
// which takes in the related notes' reads, the graph's description and its
// first layout. Prints the fastest and the median of 7 openings from a screen
// at rest; the goal is 300 ms.

#include "features/notes/views/graph/force_graph_view.h"
#include "features/notes/views/note_screen.h"
#include "support/widgets/await.h"
#include "support/widgets/mounted_note_screen.h"
#include "support/widgets/notes_world.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vantorel;

namespace {

// Ends the loop at the first paint of a graph with its vertices. The loop runs without
// pauses between its rounds, so the time is the screen's own.
class FirstPaint : public QObject {
public:
    QEventLoop* loop = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* view = qobject_cast<notes::ForceGraphView*>(watched);
        if (loop && event->type() == QEvent::Paint && view && !view->vertices().isEmpty()) {
            loop->quit();
            loop = nullptr;
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    testing::NotesWorld world;
    if (!world.start()) {
        std::fprintf(stderr, "the devserver could not be reached\n");
        return 1;
    }
    world.harness->sql(QStringLiteral("insert into notes (title, content, creator_id, created_at) "
                                      "select 'Note ' || i, jsonb_build_array(jsonb_build_object('insert', "
                                      "'Text of note ' || i || case when i % 3 = 0 then ' #topic' || (i % 30) else '' end "
                                      "|| E'\\n')), $1, now() + i * interval '1 ms' from generate_series(1, $2::int) i"),
                       {world.ann.id, QString::number(count)});
    world.harness->sql(QStringLiteral("insert into note_relations (source_note_id, target_note_id, creator_id) "
                                      "select a.id, b.id, $1 from (select id, row_number() over (order by created_at) r "
                                      "from notes) a join (select id, row_number() over (order by created_at) r from notes) b "
                                      "on b.r = (a.r * 7 + 3) % $2::int + 1 or b.r = (a.r * 13 + 5) % $2::int + 1 "
                                      "or (a.r % 2 = 0 and b.r = a.r % $2::int + 1)"),
                       {world.ann.id, QString::number(count)});
    std::printf("%s notes, %s links\n",
                qPrintable(world.harness->sql(QStringLiteral("select count(*) from notes")).text(0, 0)),
                qPrintable(world.harness->sql(QStringLiteral("select count(*) from note_relations")).text(0, 0)));

    testing::MountedNoteScreen m = testing::mountNoteScreen(*world.container, {1600, 1000});
    notes::NoteScreen* screen = m.screen;
    FirstPaint paints;
    app.installEventFilter(&paints);
    std::vector<double> ms;
    for (int i = 0; i < 8; ++i) {
        QTest::qWait(1500); // each opening starts from a screen at rest
        QEventLoop loop;
        paints.loop = &loop;
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        testing::await(screen->toggleGraphView());
        if (paints.loop)
            loop.exec();
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        if (paints.loop) {
            std::fprintf(stderr, "the graph was not painted\n");
            return 1;
        }
        if (i > 0) // the first opening also opens the client's connections
            ms.push_back(elapsed);
        else
            std::printf("first opening: %.1f ms\n", elapsed);
        testing::await(screen->toggleGraphView());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("graph of %d notes, toggle to first paint: fastest %.1f ms, median %.1f ms\n", count, ms.front(),
                ms[ms.size() / 2]);
    app.removeEventFilter(&paints);
    world.stop();
    return 0;
}
