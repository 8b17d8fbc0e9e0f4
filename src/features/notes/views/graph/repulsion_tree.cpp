/*
 * Adds to each vertex the push of all the others, falling with the square of the distance, without
 * visiting every pair. apply() sorts the vertices into a quadtree, then for each leaf gathers one
 * list of bodies, near vertices singly and far cells as one mass at their centre, and sums that
 * list on the leaf's vertices. The buffers are members reused from call to call, so one tree can't
 * serve two calls at once. addPairCorrections() runs over chosen pairs separately and changes how
 * strongly they repel.
 */
#include "features/notes/views/graph/repulsion_tree.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// Chooses the four-lane loops; other targets take the scalar ones. Both follow the same formula
// but may differ in the last digits, as the vector one starts from an estimate.
#define VANTOREL_REPULSION_SSE2 1
#endif

namespace vantorel::notes {

namespace {

// Vertices on one spot stop the splitting here; they are summed exactly in one leaf.
constexpr int maxDepth = 24;

#if defined(VANTOREL_REPULSION_SSE2)
// 1 / d³ from d², by the processor's estimate of 1 / √d² and one Newton step
// (relative error about 1e-7, far cheaper than a root and a division).
inline __m128 inverseCube(__m128 d2)
{
    // d2 must be above 0: the estimate for 0 is infinite and the step would yield NaN, so callers
    // clamp it to at least 1. For d2 = 4 and a rough estimate of 0.49, the step gives 0.49 * (1.5
    // - 0.5 * 4 * 0.2401), about 0.4997, close to the exact 0.5.
    __m128 r = _mm_rsqrt_ps(d2);
    r = _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(1.5f), _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), d2), _mm_mul_ps(r, r))));
    return _mm_mul_ps(r, _mm_mul_ps(r, r));
}
#endif

} // namespace

// Forces are added to fx and fy, so the caller sets their starting values. A single vertex has
// nothing to repel it.
void RepulsionTree::apply(const float* x, const float* y, int count, float strength, float* fx, float* fy)
{
    if (count < 2)
        return;
    float x0 = x[0], y0 = y[0], x1 = x[0], y1 = y[0];
    for (int v = 1; v < count; ++v) {
        x0 = std::min(x0, x[v]);
        x1 = std::max(x1, x[v]);
        y0 = std::min(y0, y[v]);
        y1 = std::max(y1, y[v]);
    }
    // The root is a square over the wider span, slightly enlarged so the outermost vertices lie
    // inside. Spans of 40 and 25 give 40.004; the minimum of 1 keeps the size positive when all
    // vertices coincide.
    const float size = std::max({x1 - x0, y1 - y0, 1.0f}) * 1.0001f;
    order_.resize(count);
    for (int v = 0; v < count; ++v)
        order_[v] = v;
    cells_.clear();
    leaves_.clear();
    build(x, y, 0, count, x0, y0, size, 0);
    px_.resize(count);
    py_.resize(count);
    for (int k = 0; k < count; ++k) {
        // Coordinates in leaf order make each cell's vertices one unbroken run from begin to end,
        // which collect() can append as a block.
        px_[k] = x[order_[k]];
        py_[k] = y[order_[k]];
    }
    for (int leaf : leaves_) {
        // collect() must come right before sumOnLeaf(), which reads the body list it leaves
        // behind.
        collect(leaf);
        sumOnLeaf(leaf, strength, fx, fy);
    }
}

// Sorts order_[begin, end) in place by quadrant, recursing until a range is small enough, and
// returns the cell's index. The range must not be empty, as the mean divides by its length.
int RepulsionTree::build(const float* x, const float* y, int begin, int end, float x0, float y0, float size, int depth)
{
    const int index = int(cells_.size());
    // Stored before its children, so the root gets index 0, where collect() starts. Recursion can
    // grow cells_ and move its contents, so references into it are taken only after the calls that
    // add cells.
    cells_.push_back({x0, y0, size, 0, 0, float(end - begin), begin, end});
    if (end - begin <= leafSize || depth >= maxDepth) {
        double sx = 0, sy = 0;
        for (int k = begin; k < end; ++k) {
            sx += x[order_[k]];
            sy += y[order_[k]];
        }
        Cell& cell = cells_[index];
        cell.leaf = true;
        cell.mx = float(sx / (end - begin));
        cell.my = float(sy / (end - begin));
        leaves_.push_back(index);
        return index;
    }
    // Quadrants in the order top-left, top-right, bottom-left, bottom-right.
    const float half = size / 2, hx = x0 + half, hy = y0 + half;
    int* first = order_.data() + begin;
    int* last = order_.data() + end;
    // First split by y, then each half by x. With 10 vertices, 6 of them in the upper half, 2 of
    // those on the left, and 3 of the lower 4 on the left, bounds becomes 0, 2, 6, 9, 10.
    int* middle = std::partition(first, last, [&](int v) { return y[v] < hy; });
    int* top = std::partition(first, middle, [&](int v) { return x[v] < hx; });
    int* bottom = std::partition(middle, last, [&](int v) { return x[v] < hx; });
    const int bounds[5] = {begin, int(top - order_.data()), int(middle - order_.data()), int(bottom - order_.data()), end};
    double sx = 0, sy = 0;
    for (int q = 0; q < 4; ++q) {
        if (bounds[q] == bounds[q + 1])
            continue;
        const int child = build(x, y, bounds[q], bounds[q + 1], x0 + (q % 2) * half, y0 + (q / 2) * half, half, depth + 1);
        // Children count by their mass: centres at x = 10 with 3 vertices and x = 50 with 1 give
        // (30 + 50) / 4 = 20.
        const Cell& c = cells_[child];
        sx += double(c.mx) * c.mass;
        sy += double(c.my) * c.mass;
        cells_[index].child[q] = child;
    }
    Cell& cell = cells_[index];
    cell.mx = float(sx / cell.mass);
    cell.my = float(sy / cell.mass);
    return index;
}

// Walks the tree from the root and lists the bodies that act on this leaf. The box is drawn
// tightly around the leaf's vertices rather than taken from its cell, so more cells count as far.
void RepulsionTree::collect(int leaf)
{
    const Cell& own = cells_[leaf];
    float lx0 = px_[own.begin], lx1 = lx0, ly0 = py_[own.begin], ly1 = ly0;
    for (int k = own.begin + 1; k < own.end; ++k) {
        lx0 = std::min(lx0, px_[k]);
        lx1 = std::max(lx1, px_[k]);
        ly0 = std::min(ly0, py_[k]);
        ly1 = std::max(ly1, py_[k]);
    }
    bx_.clear();
    by_.clear();
    bm_.clear();
    const auto addVertices = [&](const Cell& c) {
        bx_.insert(bx_.end(), px_.begin() + c.begin, px_.begin() + c.end);
        by_.insert(by_.end(), py_.begin() + c.begin, py_.begin() + c.end);
        bm_.insert(bm_.end(), std::size_t(c.end - c.begin), 1.0f);
    };
    const float theta2 = theta * theta;
    stack_.assign(1, 0);
    while (!stack_.empty()) {
        const Cell& c = cells_[stack_.back()];
        stack_.pop_back();
        if (&c == &own) {
            addVertices(c); // the vertex itself adds nothing: its distance is 0
            continue;
        }
        // Distance from the centre of mass to the nearest point of the leaf's
        // box: the cell is far enough for every vertex of the leaf.
        const float dx = std::max({lx0 - c.mx, 0.0f, c.mx - lx1});
        // For a box from 10 to 20, a centre at 35 is 15 away and one at 12 is 0 away. At distance
        // 0 the test below fails, so the cell is opened or its vertices are added singly.
        const float dy = std::max({ly0 - c.my, 0.0f, c.my - ly1});
        // The same as size / distance < theta, squared to avoid a root and a division by 0.
        if (c.size * c.size < theta2 * (dx * dx + dy * dy)) {
            bx_.push_back(c.mx);
            by_.push_back(c.my);
            bm_.push_back(c.mass);
        } else if (c.leaf) {
            addVertices(c);
        } else {
            for (int child : c.child)
                if (child >= 0)
                    stack_.push_back(child);
        }
    }
    // Padding of massless bodies, so the inner loop takes whole blocks of four.
    while (bm_.size() % 4 != 0) {
        // The position doesn't matter, as mass 0 makes the force 0. A list of 13 bodies grows to
        // 16.
        bx_.push_back(0);
        by_.push_back(0);
        bm_.push_back(0);
    }
}

void RepulsionTree::sumOnLeaf(int leaf, float strength, float* fx, float* fy) const
{
    const Cell& own = cells_[leaf];
    const int bodies = int(bm_.size());
    const float* bx = bx_.data();
    const float* by = by_.data();
    const float* bm = bm_.data();
    for (int k = own.begin; k < own.end; ++k) {
        const float xi = px_[k], yi = py_[k];
        float ax = 0, ay = 0;
#if defined(VANTOREL_REPULSION_SSE2)
        const __m128 x4 = _mm_set1_ps(xi), y4 = _mm_set1_ps(yi), one = _mm_set1_ps(1.0f);
        __m128 sx = _mm_setzero_ps(), sy = _mm_setzero_ps();
        for (int b = 0; b < bodies; b += 4) {
            const __m128 dx = _mm_sub_ps(x4, _mm_loadu_ps(bx + b));
            const __m128 dy = _mm_sub_ps(y4, _mm_loadu_ps(by + b));
            // The clamp keeps the force finite for coinciding vertices and soft for close ones: at
            // distance 0.5 a unit mass pushes with 0.5 instead of 4.
            const __m128 d2 = _mm_max_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), one);
            const __m128 f = _mm_mul_ps(_mm_loadu_ps(bm + b), inverseCube(d2));
            sx = _mm_add_ps(sx, _mm_mul_ps(dx, f));
            sy = _mm_add_ps(sy, _mm_mul_ps(dy, f));
        }
        // _mm_store_ps needs an address aligned to 16 bytes.
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, sx);
        ax = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
        _mm_store_ps(lanes, sy);
        ay = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
#else
        for (int b = 0; b < bodies; ++b) {
            const float dx = xi - bx[b], dy = yi - by[b];
            const float d2 = std::max(dx * dx + dy * dy, 1.0f);
            const float f = bm[b] / (d2 * std::sqrt(d2));
            ax += dx * f;
            ay += dy * f;
        }
#endif
        // k counts in leaf order; order_ leads back to the caller's index.
        fx[order_[k]] += strength * ax;
        fy[order_[k]] += strength * ay;
    }
}

// Each pair carries the factor its repulsion should have. apply() has counted the pair once, so
// this adds factor - 1: a factor of 3 adds 2 more shares, and a factor of 1 adds nothing. A pair
// listed twice is corrected twice.
void addPairCorrections(const float* x, const float* y, const std::vector<std::pair<std::pair<int, int>, float>>& pairs,
                        float strength, float* fx, float* fy)
{
    const std::size_t count = pairs.size();
    std::size_t k = 0;
#if defined(VANTOREL_REPULSION_SSE2)
    // Four pairs at a time through the root; the sums go back one by one, as
    // pairs of a block often share a vertex.
    const __m128 one = _mm_set1_ps(1.0f);
    alignas(16) float dxs[4], dys[4];
    for (; k + 4 <= count; k += 4) {
        const auto* p = pairs.data() + k;
        const __m128 dx = _mm_setr_ps(x[p[0].first.first] - x[p[0].first.second], x[p[1].first.first] - x[p[1].first.second],
                                      x[p[2].first.first] - x[p[2].first.second], x[p[3].first.first] - x[p[3].first.second]);
        const __m128 dy = _mm_setr_ps(y[p[0].first.first] - y[p[0].first.second], y[p[1].first.first] - y[p[1].first.second],
                                      y[p[2].first.first] - y[p[2].first.second], y[p[3].first.first] - y[p[3].first.second]);
        const __m128 scale = _mm_setr_ps(p[0].second, p[1].second, p[2].second, p[3].second);
        // The same clamp as in sumOnLeaf(), so that the correction matches the force it adjusts.
        const __m128 d2 = _mm_max_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), one);
        const __m128 f = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(scale, one), _mm_set1_ps(strength)), inverseCube(d2));
        _mm_store_ps(dxs, _mm_mul_ps(dx, f));
        _mm_store_ps(dys, _mm_mul_ps(dy, f));
        for (int lane = 0; lane < 4; ++lane) {
            const auto [a, b] = p[lane].first;
            fx[a] += dxs[lane];
            fy[a] += dys[lane];
            fx[b] -= dxs[lane];
            fy[b] -= dys[lane];
        }
    }
#endif
    // Takes what the blocks of four left over, 2 of 10 pairs, or all of them without SSE2. Both
    // ends get equal and opposite shares.
    for (; k < count; ++k) {
        const auto [a, b] = pairs[k].first;
        const float dx = x[a] - x[b], dy = y[a] - y[b];
        const float d2 = std::max(dx * dx + dy * dy, 1.0f);
        const float f = (pairs[k].second - 1.0f) * strength / (d2 * std::sqrt(d2));
        fx[a] += dx * f;
        fy[a] += dy * f;
        fx[b] -= dx * f;
        fy[b] -= dy * f;
    }
}

} // namespace vantorel::notes
