#pragma once

#include <utility>
#include <vector>

namespace vantorel::notes {

// The repulsion of every vertex from every other, strength / distance² along
// the line between them (distances below 1 count as 1), by Barnes–Hut: a
// quadtree over the positions whose far cells act as one body at their centre
// of mass. The vertices of one leaf share one list of what acts on them, so
// the inner loop runs over packed arrays, four bodies at a time.
class RepulsionTree {
public:
    // A cell acts as one body on a leaf when its width is below θ times its
    // distance from the leaf (the common default of force layouts, 0.9).
    static constexpr float theta = 0.9f;
    static constexpr int leafSize = 16;

    // Adds the repulsion on each of the `count` vertices at (x, y) to (fx, fy).
    void apply(const float* x, const float* y, int count, float strength, float* fx, float* fy);

private:
    struct Cell {
        float x0, y0, size;        // the square of the cell
        float mx = 0, my = 0;      // centre of mass
        float mass = 0;            // vertices inside
        int begin, end;            // range of the sorted vertices inside
        int child[4] = {-1, -1, -1, -1};
        bool leaf = false;
    };

    int build(const float* x, const float* y, int begin, int end, float x0, float y0, float size, int depth);
    void collect(int leaf);
    void sumOnLeaf(int leaf, float strength, float* fx, float* fy) const;

    std::vector<Cell> cells_;
    std::vector<int> leaves_;
    std::vector<int> order_;      // sorted position → vertex
    std::vector<float> px_, py_;  // positions in sorted order
    std::vector<float> bx_, by_, bm_; // the bodies acting on the current leaf
    std::vector<int> stack_;
};

// Adds (factor − 1) times the repulsion of each listed pair (a, b), for the
// pairs that repel each other other than at full strength.
void addPairCorrections(const float* x, const float* y, const std::vector<std::pair<std::pair<int, int>, float>>& pairs,
                        float strength, float* fx, float* fy);

} // namespace vantorel::notes
