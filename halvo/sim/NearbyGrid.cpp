/*
 * Sorts points into square cells by x and z, so that a search looks at a few cells instead of
 * every point. `build` copies the points and must run before `near`, which checks the searched
 * place's cell and its neighbours by distance. `cellStart_` holds where each cell's run of indices
 * begins in `members_`.
 */
#include "halvo/sim/NearbyGrid.h"

#include <algorithm>
#include <cmath>

namespace halvo {

namespace {

// A cell a little wider than the reach, so that rounding never puts a point within reach two cells away.
constexpr float kCellMargin = 1.0e-3f;

bool finite(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.z); }

}  // namespace

NearbyGrid::Cell NearbyGrid::cellOf(float x, float z) const {
    const auto index = [this](float offset, int count) {
        const float cell = std::floor(offset / cellSize_);
        // Clamped while still a float, as converting an out-of-range float to int is undefined.
        // The values -1 and `count` stand for places outside the grid.
        return int(std::clamp(cell, -1.0f, float(count)));
    };
    return {index(x - minX_, columns_), index(z - minZ_, rows_)};
}

void NearbyGrid::build(std::span<const glm::vec3> points, float reach) {
    reach_ = reach;
    points_.assign(points.begin(), points.end());
    members_.clear();
    float maxX = 0.0f, maxZ = 0.0f;
    bool any = false;
    for (const glm::vec3& p : points_) {
        if (!finite(p)) continue;
        if (!any) {
            minX_ = maxX = p.x;
            minZ_ = maxZ = p.z;
            any = true;
        }
        minX_ = std::min(minX_, p.x);
        maxX = std::max(maxX, p.x);
        minZ_ = std::min(minZ_, p.z);
        maxZ = std::max(maxZ, p.z);
    }
    if (!any) {
        // Zero columns make `near` return before it uses the cell size, which is not set here.
        columns_ = rows_ = 0;
        cellStart_.assign(1, 0);
        return;
    }
    const float widest = std::max(maxX - minX_, maxZ - minZ_);
    // Cells grow on wide layouts to keep the grid within its limit. With reach 1.45 a cell is at
    // least 1.45145 wide, so points spread over 10 units need 6 + 1 = 7 columns at that size.
    cellSize_ = std::max(reach * (1.0f + kCellMargin), widest / float(kMaxCellsPerSide - 1));
    columns_ = std::min(int((maxX - minX_) / cellSize_) + 1, kMaxCellsPerSide);
    rows_ = std::min(int((maxZ - minZ_) / cellSize_) + 1, kMaxCellsPerSide);
    // A counting sort: cells in order, each cell's points in the order they were given.
    cellStart_.assign(size_t(columns_) * size_t(rows_) + 1, 0);
    std::vector<uint32_t> cellOfPoint(points_.size(), UINT32_MAX);
    for (size_t i = 0; i < points_.size(); ++i) {
        if (!finite(points_[i])) continue;
        const Cell c = cellOf(points_[i].x, points_[i].z);
        const int column = std::clamp(c.column, 0, columns_ - 1), row = std::clamp(c.row, 0, rows_ - 1);
        cellOfPoint[i] = uint32_t(row * columns_ + column);
        // Counted one slot late, so that the running sum yields starts: cells holding 2, 0 and 3
        // points give 0, 2, 2, 5.
        ++cellStart_[cellOfPoint[i] + 1];
    }
    for (size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
    members_.resize(cellStart_.back());
    std::vector<uint32_t> cursor(cellStart_.begin(), cellStart_.end() - 1);
    for (size_t i = 0; i < points_.size(); ++i) {
        if (cellOfPoint[i] != UINT32_MAX) members_[cursor[cellOfPoint[i]]++] = uint32_t(i);
    }
}

void NearbyGrid::near(const glm::vec3& at, std::vector<uint32_t>& found) const {
    found.clear();
    if (columns_ == 0 || !finite(at)) return;
    const Cell c = cellOf(at.x, at.z);
    // A place just outside the grid, at row -1, still searches row 0.
    for (int row = std::max(c.row - 1, 0); row <= std::min(c.row + 1, rows_ - 1); ++row) {
        for (int column = std::max(c.column - 1, 0); column <= std::min(c.column + 1, columns_ - 1); ++column) {
            const size_t cell = size_t(row) * size_t(columns_) + size_t(column);
            for (uint32_t m = cellStart_[cell]; m < cellStart_[cell + 1]; ++m) {
                if (withinReach(at, points_[members_[m]], reach_)) found.push_back(members_[m]);
            }
        }
    }
    // Cells are visited row by row, which mixes the indices; sorting restores the order of a plain
    // scan.
    std::sort(found.begin(), found.end());
}

}  // namespace halvo
