// The graph view at 2,000 vertices and 5,000 edges (half the notes with one of 30
// topic tags, links mostly within a topic): one frame of the layout chain, and painting one
// frame with labels at 1600 x 1000 into an image. Both must stay within one
// frame of 60 per second.

#include "common/utils/tag_utils.h"
#include "features/notes/services/relation_graph.h"
#include "features/notes/views/graph/force_graph_view.h"
#include "features/notes/views/graph/graph_layout.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

using namespace vantorel::notes;

namespace {

constexpr int vertexCount = 2000;
constexpr int edgeCount = 5000;

GraphDescription bigGraph()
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
    while (graph.edges.size() < edgeCount) {
        const int a = rng.bounded(notes);
        const int b = rng.bounded(10) == 0 ? rng.bounded(notes) : (a + 1 + rng.bounded(8)) % notes;
        graph.edges.append({graph.vertexes[a].key, graph.vertexes[b].key});
    }
    return graph;
}

struct Fixture {
    GraphLayout layout;
    ForceGraphView view{layout};
    Fixture()
    {
        view.resize(1600, 1000);
        const GraphDescription graph = bigGraph();
        view.setGraph(graph, graph.tagColorMap);
        for (int i = 0; i < 1500; ++i) // settle from the random start
            layout.step();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_LayoutStep(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        f.layout.step();
}
BENCHMARK(BM_LayoutStep)->Unit(benchmark::kMillisecond);

void BM_PaintFrameWithLabels(benchmark::State& state)
{
    Fixture& f = fixture();
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        f.view.paintGraph(painter, image.size());
    }
    state.counters["labels"] = f.view.labelsShown();
}
BENCHMARK(BM_PaintFrameWithLabels)->Unit(benchmark::kMillisecond);

void BM_PaintFrameWithoutLabels(benchmark::State& state)
{
    Fixture& f = fixture();
    f.view.setZoom(0.6, QPointF(800, 500));
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        f.view.paintGraph(painter, image.size());
    }
    f.view.setZoom(1.0, QPointF(800, 500));
}
BENCHMARK(BM_PaintFrameWithoutLabels)->Unit(benchmark::kMillisecond);

} // namespace
