// The graph view at 2,000 and 5,000 vertices (2.5 edges a vertex; half the notes with
// one of 30 topic tags, links mostly within a topic): one frame of the layout chain,
// d3-force's tick on the same graph from the same positions (node and the npm
// package in graph_baseline/: `npm ci` there), and one frame of the view shown at
// 1600 x 1000, with and without labels. Each must stay within one frame of 60 per second.

#include "../support/baseline_times.h"
#include "common/utils/tag_utils.h"
#include "features/notes/services/relation_graph.h"
#include "features/notes/views/graph/force_graph_view.h"
#include "features/notes/views/graph/graph_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace vantorel::notes;

namespace {

constexpr int edgesPerVertex10 = 25; // 2.5 edges a vertex

GraphDescription bigGraph(int vertexCount)
{
    QRandomGenerator rng(7);
    GraphDescription graph;
    QStringList tags;
    for (int t = 0; t < 30; ++t)
        tags.append(QStringLiteral("#tag%1").arg(t));
    const int notes = vertexCount - int(tags.size());
    for (int i = 0; i < notes; ++i) {
        GraphVertex v;
        v.key = graphVertexKey(QStringLiteral("note"), QString::number(i));
        v.id = v.title = QStringLiteral("Note number %1").arg(i);
        v.tag = QString::number(i);
        v.type = QStringLiteral("note");
        if (i % 2 == 0) // neighbouring notes share a topic
            v.tags = {tags[i * int(tags.size()) / notes]};
        graph.vertexes.append(v);
    }
    for (const QString& tag : tags) {
        graph.vertexes.append({graphVertexKey(QStringLiteral("tag"), tag), tag, tag, QStringLiteral("tag"), tag,
                               QStringLiteral("Tag group"), {tag}});
        graph.tagColorMap.insert(tag, vantorel::tag_utils::colorForTag(tag));
        graph.tagOrder.append(tag);
    }
    for (int i = 0; i < notes; ++i)
        if (!graph.vertexes[i].tags.isEmpty())
            graph.edges.append({graphVertexKey(QStringLiteral("tag"), graph.vertexes[i].tags[0]), graph.vertexes[i].key});
    // Links mostly between notes of one topic, one in ten across the workspace.
    while (graph.edges.size() < qsizetype(vertexCount) * edgesPerVertex10 / 10) {
        const int a = rng.bounded(notes);
        const int b = rng.bounded(10) == 0 ? rng.bounded(notes) : (a + 1 + rng.bounded(8)) % notes;
        graph.edges.append({graph.vertexes[a].key, graph.vertexes[b].key});
    }
    return graph;
}

struct Fixture {
    GraphLayout layout;
    ForceGraphView view{layout};
    explicit Fixture(int vertexCount)
    {
        view.resize(1600, 1000);
        const GraphDescription graph = bigGraph(vertexCount);
        view.setGraph(graph, graph.tagColorMap);
        for (int i = 0; i < 1500; ++i) // settle from the random start
            layout.step();
        view.frameTimer()->stop();
    }
};

Fixture& fixture(int vertexCount)
{
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[vertexCount];
    if (!f)
        f = std::make_unique<Fixture>(vertexCount);
    return *f;
}

void BM_LayoutStep(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state)
        f.layout.step();
    state.counters["pairs"] = double(f.layout.state().pairFactors.size());
}
BENCHMARK(BM_LayoutStep)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The layout's graph and positions as graph_baseline/d3_tick.js reads them.
QByteArray baselineGraph(const LayoutState& s)
{
    QJsonArray xs, ys, edges;
    for (int v = 0; v < s.count; ++v) {
        xs.append(double(s.x[v]));
        ys.append(double(s.y[v]));
    }
    for (auto [a, b] : s.edges)
        edges.append(QJsonArray{a, b});
    return QJsonDocument(QJsonObject{{QStringLiteral("width"), s.area.width()},
                                     {QStringLiteral("height"), s.area.height()},
                                     {QStringLiteral("x"), xs},
                                     {QStringLiteral("y"), ys},
                                     {QStringLiteral("edges"), edges}})
        .toJson(QJsonDocument::Compact);
}

// d3-force's ticks, timed by node itself; each iteration is one of its ticks.
void BM_D3ForceTick(benchmark::State& state)
{
    const QDir baseline(QStringLiteral(VANTOREL_GRAPH_BASELINE_DIR));
    if (!baseline.exists(QStringLiteral("node_modules/d3-force"))) {
        state.SkipWithError("d3-force is not installed: run npm ci in bench/notes/graph_baseline");
        return;
    }
    Fixture& f = fixture(int(state.range(0)));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("graph.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(baselineGraph(f.layout.state())) < 0) {
        state.SkipWithError("cannot write the graph for node");
        return;
    }
    file.close();
    vantorel::bench::replayBaselineTimes(state, QStringLiteral("node"),
                                         {baseline.filePath(QStringLiteral("d3_tick.js")), file.fileName()},
                                         "node failed to run graph_baseline/d3_tick.js");
}
BENCHMARK(BM_D3ForceTick)->Arg(2000)->Arg(5000)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// One frame as the user sees it: the shown view repainted into its window.
void paintShown(benchmark::State& state, double zoom)
{
    Fixture& f = fixture(int(state.range(0)));
    f.view.show();
    for (int i = 0; i < 100 && !(f.view.windowHandle() && f.view.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents(); // the expose and the first paint
    if (!f.view.windowHandle() || !f.view.windowHandle()->isExposed()) {
        state.SkipWithError("the view was never shown");
        return;
    }
    f.view.setZoom(zoom, QPointF(800, 500));
    f.view.frameTimer()->stop();
    PaintCounter counter;
    f.view.installEventFilter(&counter);
    f.view.repaint(); // labels and sprites of this look painted once
    for (auto _ : state)
        f.view.repaint();
    f.view.removeEventFilter(&counter);
    if (counter.paints < state.iterations())
        state.SkipWithError("the view did not paint on every repaint");
    state.counters["labels"] = f.view.labelsShown();
    f.view.setZoom(1.0, QPointF(800, 500));
    f.view.hide();
}

void BM_PaintShownWithLabels(benchmark::State& state) { paintShown(state, 1.0); }
BENCHMARK(BM_PaintShownWithLabels)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_PaintShownWithoutLabels(benchmark::State& state) { paintShown(state, 0.6); }
BENCHMARK(BM_PaintShownWithoutLabels)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
