#pragma once

// Points on the ground's plane (x and z) bucketed in square cells, so that finding those near a point
// looks at a few cells instead of every point: built once, asked many times. A query finds exactly the
// points a look at every one would find (within the grid's reach, by the same sum), in the order they
// were given, so that a caller that looked at every point before does the same things in the same order.
//
// Threading: none of its own; a built grid may be asked from several threads at once.

#include <cstdint>
#include <glm/vec3.hpp>
#include <span>
#include <vector>

namespace halvo {

class NearbyGrid {
public:
    // A grid never has more cells than this a side: points spread over a wider area share larger cells.
    static constexpr int kMaxCellsPerSide = 1024;

    // Buckets `points` (copied) for queries that reach `reach` (> 0) units; points that are not finite
    // are never found.
    void build(std::span<const glm::vec3> points, float reach);
    // The indices of the points whose horizontal distance from `at` is at most the reach, ascending, in
    // `found` (cleared first).
    void near(const glm::vec3& at, std::vector<uint32_t>& found) const;
    float reach() const { return reach_; }

private:
    struct Cell {
        int column;
        int row;
    };
    Cell cellOf(float x, float z) const;

    float reach_ = 0.0f;
    float cellSize_ = 1.0f;
    float minX_ = 0.0f, minZ_ = 0.0f;
    int columns_ = 0, rows_ = 0;
    std::vector<glm::vec3> points_;
    // Per cell (row by row), where its points start in `members_`; one more for the end.
    std::vector<uint32_t> cellStart_;
    // The points' indices, cell by cell, ascending within a cell.
    std::vector<uint32_t> members_;
};

// Whether `b` lies within `reach` of `a` on the ground's plane: the one test both the grid and a look at
// every point use.
inline bool withinReach(const glm::vec3& a, const glm::vec3& b, float reach) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    return dx * dx + dz * dz <= reach * reach;
}

}  // namespace halvo
