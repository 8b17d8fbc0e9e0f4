#pragma once

#include "features/notes/views/graph/repulsion_tree.h"

#include <QHash>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantorel::notes {

// The force layout of the graph view, over flat arrays: one position and one
// force vector per vertex. The force persists from frame to frame (the steps
// add to it and the damping step shrinks it), so it acts as the vertex's speed.
struct LayoutState {
    // Topology, set when the graph changes.
    int count = 0;
    std::vector<std::pair<int, int>> edges;
    std::vector<int> degree;
    std::vector<std::vector<int>> tagsOf; // per vertex: indices of its tags
    // Repulsion factors other than 1, per vertex pair (i < j), computed once per graph.
    std::vector<std::pair<std::pair<int, int>, float>> pairFactors;
    std::vector<uint8_t> edgeSameTag; // per edge: the two ends share a tag

    // Geometry, advanced every frame.
    std::vector<float> x, y, fx, fy;
    std::vector<uint8_t> held; // under the pointer: does not move
    QSizeF area{800, 600};
    std::uint64_t frame = 0;
    float lastMotion = 0; // the longest move of the last frame

    bool shareTag(int a, int b) const;
    // Sets the topology from edges and per-vertex tag texts, and computes the pair factors.
    void setTopology(int vertexCount, std::vector<std::pair<int, int>> edgeList, const std::vector<QStringList>& tags);
    void resizeGeometry();
};

// One step of the layout chain: its child steps run first, in order, then its own work.
class LayoutStep {
public:
    virtual ~LayoutStep() = default;
    void run(LayoutState& state);
    LayoutStep& add(std::unique_ptr<LayoutStep> child);

protected:
    virtual void apply(LayoutState& state) = 0;

private:
    std::vector<std::unique_ptr<LayoutStep>> children_;
};

// Zeroes a force shorter than the minimum, else multiplies it by the damping factor.
class ForceDampingDecorator : public LayoutStep {
public:
    ForceDampingDecorator(float damping, float minimumForce) : damping_(damping), minimumForce_(minimumForce) {}

protected:
    void apply(LayoutState& state) override;

private:
    float damping_, minimumForce_;
};

// Zeroes a weak force of a vertex within `radius` of the centre of the area,
// so the middle of the graph comes to rest.
class ClusterStabilizerDecorator : public LayoutStep {
public:
    ClusterStabilizerDecorator(float radius, float minimumForce) : radius_(radius), minimumForce_(minimumForce) {}

protected:
    void apply(LayoutState& state) override;

private:
    float radius_, minimumForce_;
};

class FrameCounterStep : public LayoutStep {
protected:
    void apply(LayoutState& state) override { ++state.frame; }
};

// Pulls the two ends of each edge towards the rest length.
class EdgeSpringStep : public LayoutStep {
public:
    static constexpr float baseLength = 110;
    static constexpr float stiffness = 0.001f;
    static constexpr float sameTagFactor = 0.9f;
    // The rest length towards a neighbour that has `neighbourEdges` edges.
    static float restLength(int neighbourEdges);

protected:
    void apply(LayoutState& state) override;
};

// Pushes every two vertices apart; less between vertices with common neighbours or a common tag.
// Small graphs sum every pair; larger ones take the far vertices by cells of a quadtree.
class RepulsionStep : public LayoutStep {
public:
    static constexpr float constant = 1200;
    static constexpr int exactLimit = 256;

protected:
    void apply(LayoutState& state) override;

private:
    RepulsionTree tree_;
};

// Pulls every vertex towards a ring around the centre of the area.
class CentreSpringStep : public LayoutStep {
public:
    static constexpr float restDistance = 140;
    static constexpr float stiffness = 0.0008f;

protected:
    void apply(LayoutState& state) override;
};

// Moves each vertex by its force on every second frame; held vertices stay.
class MotionStep : public LayoutStep {
public:
    static constexpr float stepMultiplier = 2;

protected:
    void apply(LayoutState& state) override;
};

// The whole chain with its memory of positions by vertex key, kept for the
// life of the graph screen so positions survive filters and rebuilds.
class GraphLayout {
public:
    // A move that takes no vertex further than this (in either direction) is
    // quiet: the view stops after a run of quiet moves, or after settleFrames
    // frames without anything new (a graph that only creeps by then is not
    // worth the frames); a change, the pointer or a resize wakes it.
    static constexpr float restMotion = 0.05f;
    static constexpr int quietMovesToRest = 20;
    static constexpr int settleFrames = 1200;

    GraphLayout();

    // New vertices (by key) and their topology. Positions of known keys come
    // back from memory; new ones start at a random point of the area.
    void setGraph(const QStringList& keys, std::vector<std::pair<int, int>> edges, const std::vector<QStringList>& tags);
    void setArea(QSizeF area);
    // One frame of the chain.
    void step();
    // Remembers the current positions under their keys.
    void remember();

    LayoutState& state() { return state_; }
    const LayoutState& state() const { return state_; }
    const QStringList& keys() const { return keys_; }
    std::optional<QPointF> rememberedPosition(const QString& key) const;

private:
    std::vector<std::unique_ptr<LayoutStep>> chain_;
    LayoutState state_;
    QStringList keys_;
    QHash<QString, QPointF> memory_;
};

} // namespace vantorel::notes
