/*
 * Computes a force-directed layout by running a fixed chain of steps over the flat arrays of one
 * shared state. Forces carry over between frames: each frame the springs and the repulsion add to
 * them, damping shrinks them, and on even frames they move the vertices. A new graph first has its
 * positions saved by key, then its topology and pair factors rebuilt, then its positions restored
 * or drawn at random. The chain relies on those precomputed factors, so topology must be set
 * before a step runs on new vertices.
 */
#include "features/notes/views/graph/graph_layout.h"

#include <QHash>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace vantorel::notes {

namespace {

// Orders the pair first, so (5, 2) and (2, 5) share one key with 2 in the high half and 5 in the
// low half. The cast to 32 bits keeps a sign from spreading into the high half.
std::uint64_t pairKey(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    return (std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b);
}

// Adds f along (dx, dy) to a and the opposite to b.
inline void push(LayoutState& s, int a, int b, float dx, float dy, float f)
{
    s.fx[a] += dx * f;
    s.fy[a] += dy * f;
    s.fx[b] -= dx * f;
    s.fy[b] -= dy * f;
}

constexpr float commonNeighbourBase = 0.85f;
constexpr float sameTagRepulsion = 0.8f;

} // namespace

bool LayoutState::shareTag(int a, int b) const
{
    for (int t : tagsOf[a])
        if (std::find(tagsOf[b].begin(), tagsOf[b].end(), t) != tagsOf[b].end())
            return true;
    return false;
}

void LayoutState::setTopology(int vertexCount, std::vector<std::pair<int, int>> edgeList,
                              const std::vector<QStringList>& tags)
{
    count = vertexCount;
    edges = std::move(edgeList);
    degree.assign(count, 0);
    std::vector<std::vector<int>> neighbours(count);
    // Edge ends index the arrays directly, so they must lie in 0..count-1. A repeated edge raises
    // the degree each time, but the neighbour lists are made unique before common neighbours are
    // counted.
    for (auto [a, b] : edges) {
        ++degree[a];
        ++degree[b];
        neighbours[a].push_back(b);
        neighbours[b].push_back(a);
    }
    QHash<QString, int> tagIndex;
    std::vector<std::vector<int>> membersOfTag;
    tagsOf.assign(count, {});
    for (int v = 0; v < count && v < int(tags.size()); ++v) {
        for (const QString& tag : tags[v]) {
            auto it = tagIndex.find(tag);
            if (it == tagIndex.end()) {
                it = tagIndex.insert(tag, int(membersOfTag.size()));
                membersOfTag.emplace_back();
            }
            // A tag repeated on one vertex is entered once; otherwise the vertex would appear
            // twice in the tag's group and be paired with itself.
            if (std::find(tagsOf[v].begin(), tagsOf[v].end(), *it) == tagsOf[v].end()) {
                tagsOf[v].push_back(*it);
                membersOfTag[*it].push_back(v);
            }
        }
    }
    // Only pairs with a common neighbour or a common tag differ from 1: count
    // them through the neighbour lists and the tag groups.
    QHash<std::uint64_t, int> common;
    for (int w = 0; w < count; ++w) {
        auto& around = neighbours[w];
        std::sort(around.begin(), around.end());
        around.erase(std::unique(around.begin(), around.end()), around.end());
        for (size_t i = 0; i < around.size(); ++i)
            for (size_t j = i + 1; j < around.size(); ++j)
                ++common[pairKey(around[i], around[j])];
    }
    // The pairs first, then each pair's factor once: its neighbour part times its tag part.
    QHash<std::uint64_t, float> factors;
    // One common neighbour would give a power of zero, a factor of 1, so such a pair is stored
    // only if a tag group adds it.
    for (auto it = common.cbegin(); it != common.cend(); ++it)
        if (it.value() >= 2)
            factors.insert(it.key(), 1.0f);
    for (const auto& members : membersOfTag)
        for (size_t i = 0; i < members.size(); ++i)
            for (size_t j = i + 1; j < members.size(); ++j)
                factors.insert(pairKey(members[i], members[j]), 1.0f);
    for (auto it = factors.begin(); it != factors.end(); ++it) {
        const int a = int(it.key() >> 32), b = int(std::uint32_t(it.key()));
        const int shared = common.value(it.key(), 0);
        // Three common neighbours give 0.85² = 0.7225; with a shared tag as well the pair's factor
        // is about 0.578.
        const float neighbourFactor = shared >= 2 ? std::pow(commonNeighbourBase, float(shared - 1)) : 1.0f;
        it.value() = neighbourFactor * (shareTag(a, b) ? sameTagRepulsion : 1.0f);
    }
    pairFactors.clear();
    pairFactors.reserve(factors.size());
    for (auto it = factors.cbegin(); it != factors.cend(); ++it)
        pairFactors.push_back({{int(it.key() >> 32), int(std::uint32_t(it.key()))}, it.value()});
    // QHash has no fixed iteration order; sorting makes the list the same for the same graph.
    std::sort(pairFactors.begin(), pairFactors.end());
    edgeSameTag.assign(edges.size(), 0);
    for (size_t e = 0; e < edges.size(); ++e)
        edgeSameTag[e] = shareTag(edges[e].first, edges[e].second) ? 1 : 0;
    resizeGeometry();
}

void LayoutState::resizeGeometry()
{
    // Old coordinates survive by index, not by key, so the caller has to assign every position
    // afterwards. Forces and held marks are cleared, so a new graph starts without speed and with
    // nothing held.
    x.resize(count);
    y.resize(count);
    fx.assign(count, 0);
    fy.assign(count, 0);
    held.assign(count, 0);
}

void LayoutStep::run(LayoutState& state)
{
    for (const auto& child : children_)
        child->run(state);
    apply(state);
}

LayoutStep& LayoutStep::add(std::unique_ptr<LayoutStep> child)
{
    children_.push_back(std::move(child));
    return *this;
}

void ForceDampingDecorator::apply(LayoutState& s)
{
    // Comparing squares avoids a square root per vertex.
    const float min2 = minimumForce_ * minimumForce_;
    for (int v = 0; v < s.count; ++v) {
        if (s.fx[v] * s.fx[v] + s.fy[v] * s.fy[v] < min2) {
            s.fx[v] = 0;
            s.fy[v] = 0;
        } else {
            s.fx[v] *= damping_;
            s.fy[v] *= damping_;
        }
    }
}

void ClusterStabilizerDecorator::apply(LayoutState& s)
{
    const float cx = float(s.area.width() / 2), cy = float(s.area.height() / 2);
    const float r2 = radius_ * radius_, min2 = minimumForce_ * minimumForce_;
    for (int v = 0; v < s.count; ++v) {
        const float dx = s.x[v] - cx, dy = s.y[v] - cy;
        if (dx * dx + dy * dy > r2)
            continue;
        if (s.fx[v] * s.fx[v] + s.fy[v] * s.fy[v] > min2)
            continue;
        s.fx[v] = 0;
        s.fy[v] = 0;
    }
}

float EdgeSpringStep::restLength(int neighbourEdges)
{
    // An end with one edge or none gives 110 × 0.65 = 71.5, a short link for leaves; four edges
    // give 110 + 14 = 124.
    return neighbourEdges > 1 ? baseLength + 3.5f * float(neighbourEdges) : baseLength * 0.65f;
}

void EdgeSpringStep::apply(LayoutState& s)
{
    for (size_t e = 0; e < s.edges.size(); ++e) {
        const auto [a, b] = s.edges[e];
        if (a == b)
            continue;
        const float dx = s.x[b] - s.x[a], dy = s.y[b] - s.y[a];
        // The floor avoids a division by zero when both ends are at the same point.
        const float length = std::max(std::sqrt(dx * dx + dy * dy), 0.01f);
        const float factor = stiffness * (s.edgeSameTag[e] ? sameTagFactor : 1.0f) / length;
        // Each end sees its own rest length (from the other end's edges); both
        // ends take the mean of the two, so an edge whose views differ does not
        // chase itself around the graph.
        const float rest = (restLength(s.degree[a]) + restLength(s.degree[b])) / 2;
        // Positive when the edge is stretched, which draws the ends together, and negative when it
        // is too short. With degrees 1 and 4 the rest length is 97.75, so a length of 197.75 pulls
        // each end by 0.1 if they share no tag.
        push(s, a, b, dx, dy, factor * (length - rest));
    }
}

void RepulsionStep::apply(LayoutState& s)
{
    // Every pair at factor 1, then the few pairs with another factor corrected.
    const int n = s.count;
    float* fxs = s.fx.data();
    float* fys = s.fy.data();
    const float* xs = s.x.data();
    const float* ys = s.y.data();
    if (n > exactLimit) {
        tree_.apply(xs, ys, n, constant, fxs, fys);
    } else {
        for (int i = 0; i < n; ++i) {
            const float xi = xs[i], yi = ys[i];
            float ax = 0, ay = 0;
            for (int j = i + 1; j < n; ++j) {
                const float dx = xi - xs[j], dy = yi - ys[j];
                // The floor bounds the push at very short distances. Dividing by the cube of the
                // distance leaves an inverse-square force once multiplied by dx and dy: at
                // distance 10 it is 1200 / 100 = 12.
                const float d2 = std::max(dx * dx + dy * dy, 1.0f);
                const float f = constant / (d2 * std::sqrt(d2));
                ax += dx * f;
                ay += dy * f;
                fxs[j] -= dx * f;
                fys[j] -= dy * f;
            }
            fxs[i] += ax;
            fys[i] += ay;
        }
    }
    // Needed after either branch, since both treat every pair as having factor 1.
    addPairCorrections(xs, ys, s.pairFactors, constant, fxs, fys);
}

void CentreSpringStep::apply(LayoutState& s)
{
    const float cx = float(s.area.width() / 2), cy = float(s.area.height() / 2);
    for (int v = 0; v < s.count; ++v) {
        const float dx = cx - s.x[v], dy = cy - s.y[v];
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < 0.01f)
            continue;
        // The sign flips at the ring: at distance 240 the pull is 0.08 inwards, at distance 40 it
        // is 0.08 outwards.
        const float pull = stiffness * (d - restDistance) / d;
        s.fx[v] += dx * pull;
        s.fy[v] += dy * pull;
    }
}

void MotionStep::apply(LayoutState& s)
{
    // On odd frames forces still build up and are damped, while lastMotion keeps the value of the
    // previous move.
    if (s.frame % 2 != 0)
        return;
    float longest = 0;
    for (int v = 0; v < s.count; ++v) {
        if (s.held[v])
            continue;
        const float mx = s.fx[v] * stepMultiplier, my = s.fy[v] * stepMultiplier;
        // A force that is not finite would spoil the position for good, so the vertex stays where
        // it is.
        if (!std::isfinite(mx) || !std::isfinite(my))
            continue;
        s.x[v] += mx;
        s.y[v] += my;
        // Measures the larger of the two axis moves, not the diagonal length, to match how
        // restMotion is defined.
        longest = std::max(longest, std::max(std::abs(mx), std::abs(my)));
    }
    s.lastMotion = longest;
}

GraphLayout::GraphLayout()
{
    // The order matters: weak central forces left from the last frame are cleared before new ones
    // are added, and the children of the motion step damp and still the sum before it moves
    // anything.
    auto counter = std::make_unique<FrameCounterStep>();
    counter->add(std::make_unique<ClusterStabilizerDecorator>(150.0f, 0.02f));
    auto motion = std::make_unique<MotionStep>();
    motion->add(std::make_unique<ForceDampingDecorator>(0.65f, 0.02f));
    motion->add(std::make_unique<ClusterStabilizerDecorator>(155.0f, 0.015f));
    chain_.push_back(std::move(counter));
    chain_.push_back(std::make_unique<EdgeSpringStep>());
    chain_.push_back(std::make_unique<RepulsionStep>());
    chain_.push_back(std::make_unique<CentreSpringStep>());
    chain_.push_back(std::move(motion));
}

void GraphLayout::remember()
{
    for (int v = 0; v < state_.count && v < keys_.size(); ++v)
        memory_.insert(keys_[v], QPointF(state_.x[v], state_.y[v]));
}

void GraphLayout::setGraph(const QStringList& keys, std::vector<std::pair<int, int>> edges,
                           const std::vector<QStringList>& tags)
{
    // Must come before the keys and topology are replaced, because it pairs the old positions with
    // the old keys.
    remember();
    keys_ = keys;
    state_.setTopology(int(keys.size()), std::move(edges), tags);
    QRandomGenerator* random = QRandomGenerator::global();
    for (int v = 0; v < state_.count; ++v) {
        const auto known = memory_.constFind(keys_[v]);
        if (known != memory_.cend()) {
            state_.x[v] = float(known->x());
            state_.y[v] = float(known->y());
        } else {
            state_.x[v] = float(random->bounded(std::max(1.0, state_.area.width())));
            state_.y[v] = float(random->bounded(std::max(1.0, state_.area.height())));
        }
    }
}

void GraphLayout::setArea(QSizeF area)
{
    // An area with no width or height is ignored and the previous one kept, so the centre stays
    // usable.
    if (!area.isEmpty())
        state_.area = area;
}

void GraphLayout::step()
{
    for (const auto& step : chain_)
        step->run(state_);
}

std::optional<QPointF> GraphLayout::rememberedPosition(const QString& key) const
{
    // Current vertices are answered from the live state, as memory holds only what the last
    // remember() stored; keys no longer in the graph fall back to memory.
    const int v = int(keys_.indexOf(key));
    if (v >= 0)
        return QPointF(state_.x[v], state_.y[v]);
    const auto it = memory_.constFind(key);
    if (it == memory_.cend())
        return std::nullopt;
    return *it;
}

} // namespace vantorel::notes
