/*
 * Measures painting the week timeline and the month, and finding what lies under a point, on a
 * calendar of 50 people and 2000 entries. The benchmarks share one fixture, built on first use, so
 * each must leave it as the next expects it. Rendering goes into an image of the viewport's size.
 */
#include "features/calendar/views/calendar_view/calendar_view.h"

#include <QImage>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

using namespace vantorel::calendar;

namespace {

struct Fixture {
    CalendarController controller;
    // Declared after the controller it refers to, so it is built later and destroyed first.
    CalendarView view{controller};

    Fixture()
    {
        const QDateTime week(QDate(2024, 5, 5), QTime(0, 0));
        controller.setDisplayDate(week.addDays(2));
        QList<CalendarRow> rows;
        for (int i = 0; i < 50; ++i)
            rows.append({QStringLiteral("사람 %1").arg(i), QStringLiteral("u%1").arg(i), QColor::fromHsv(i * 7, 160, 200), {}});
        QList<CalendarEntry> entries;
        QRandomGenerator random(7);
        for (int i = 0; i < 2000; ++i) {
            // Starts fall on one of the week's 672 quarter hours: 37 gives 37 * 15 = 555 minutes,
            // Sunday 09:15.
            const QDateTime start = week.addSecs(qint64(random.bounded(7 * 24 * 4)) * 15 * 60);
            QStringList resources{QStringLiteral("u%1").arg(random.bounded(50))};
            // Every fifth entry gets a second person, who may turn out to be the same one.
            if (i % 5 == 0)
                resources << QStringLiteral("u%1").arg(random.bounded(50));
            // Lasts 30, 60, 90 or 120 minutes, so a late entry can run past the end of the week.
            entries.append({QString::number(i), start, start.addSecs(30 * 60 + random.bounded(4) * 30 * 60),
                            QStringLiteral("일정 %1").arg(i), std::nullopt, std::nullopt, QColor(0x1E, 0x88, 0xE5),
                            resources});
        }
        view.resize(1280, 800);
        view.setRows(rows);
        view.setEntries(entries);
        view.show();
        view.scrollToTime(week.addDays(2).addSecs(9 * 3600));
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void paint(benchmark::State& state, CalendarViewKind kind)
{
    Fixture& f = fixture();
    f.controller.setView(kind);
    QImage image(f.view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        f.view.viewport()->render(&image);
    // Puts the shared view back, so the hit test that follows runs on the week timeline and not on
    // the month.
    f.controller.setView(CalendarViewKind::timelineWeek);
}

void BM_PaintTimelineWeek(benchmark::State& state) { paint(state, CalendarViewKind::timelineWeek); }
BENCHMARK(BM_PaintTimelineWeek)->Unit(benchmark::kMillisecond);

void BM_PaintMonth(benchmark::State& state) { paint(state, CalendarViewKind::month); }
BENCHMARK(BM_PaintMonth)->Unit(benchmark::kMillisecond);

void BM_HitTest(benchmark::State& state)
{
    Fixture& f = fixture();
    int x = 0;
    for (auto _ : state) {
        // 37 and 1100 have no common factor, so x takes all 1100 values before it repeats.
        x = (x + 37) % 1100;
        benchmark::DoNotOptimize(f.view.hitTest(QPoint(CalendarView::resourceWidth + x, 300)));
    }
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);

} // namespace
