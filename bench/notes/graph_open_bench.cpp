// Opening the graph view of the notes screen over 2,000 notes (3,000 links
// between them, a third with one of 30 tags), through an in-process devserver
// on a throwaway database (run with bench/run_on_postgres.sh): the time from
// the "Graph View" toggle to the first paint of the drawn graph, which takes
// in the save of the open note, the related notes' reads and the first layout.
// Prints the fastest and the median of 7 openings; the goal is 300 ms.

#include "features/notes/views/graph/force_graph_view.h"
#include "features/notes/views/note_screen.h"
#include "support/widgets/await.h"
#include "support/widgets/mounted_note_screen.h"
#include "support/widgets/notes_world.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vantorel;

namespace {

// Notes the first paint of any drawn graph.
class FirstPaint : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<notes::ForceGraphView*>(watched))
            painted = true;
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
        paints.painted = false;
        QElapsedTimer timer;
        timer.start();
        testing::await(screen->toggleGraphView());
        if (!testing::waitFor([&] { return paints.painted; }, 30000)) {
            std::fprintf(stderr, "the graph was not painted\n");
            return 1;
        }
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        if (i > 0) // the first opening also warms the client's connections
            ms.push_back(elapsed);
        else
            std::printf("first opening: %.1f ms\n", elapsed);
        testing::await(screen->toggleGraphView());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("graph of %d notes, toggle to first paint: fastest %.1f ms, median %.1f ms\n", count, ms.front(),
                ms[ms.size() / 2]);
    world.stop();
    return 0;
}
