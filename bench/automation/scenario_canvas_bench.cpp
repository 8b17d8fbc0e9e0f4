// The scenario canvas with 300 nodes and 400 connections: the cost of one
// pan frame (move by a few pixels, paint the viewport).

#include "features/automation/models/scenario_graph.h"
#include "features/automation/views/canvas/scenario_canvas.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace vantorel::automation;

namespace {

void BM_PanFrame(benchmark::State& state)
{
    auto root = std::make_shared<ScriptNode>(QStringLiteral("root"), QStringLiteral("Root"));
    NodePositions positions;
    QList<ScriptNodePtr> nodes;
    for (int i = 0; i < 300; ++i) {
        ScriptNode::Options options;
        options.isCustomScript = i % 2 == 0;
        auto node = std::make_shared<ScriptNode>(QStringLiteral("n%1").arg(i), QStringLiteral("Script %1").arg(i), options);
        appendToScenario(root, node);
        positions.insert(node->id, QPointF(200 + (i % 20) * 180, 200 + (i / 20) * 160));
        nodes.append(node);
    }
    for (int c = 0; c < 400; ++c) {
        const ScriptNodePtr& from = nodes[(c * 7) % 300];
        const ScriptNodePtr& to = nodes[(c * 13 + 1) % 300];
        if (from == to)
            continue;
        from->addConnection(to->id);
        to->addPreviousConnection(from->id);
    }
    ScenarioCanvas canvas(QSize(1280, 800), positions, {});
    canvas.resize(1280, 800);
    canvas.rebuild(root, false, std::nullopt);
    // The whole scenario in view: every line and node is painted each frame.
    canvas.setViewTransform(0.3, QPointF(0, 0));
    QImage frame(canvas.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        canvas.panBy(QPointF((step++ % 2) ? 3 : -3, 0));
        QPainter painter(&frame);
        canvas.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
    }
}

} // namespace

BENCHMARK(BM_PanFrame)->Unit(benchmark::kMillisecond);
