#pragma once

// The Recast pipeline of one tile, which the single-tile and the tiled builds share. Internal to
// orvel/navigation.

#include <cstdint>
#include <span>

#include <Recast.h>

#include "orvel/navigation/NavigationLimits.h"
#include "orvel/navigation/NavigationMeshGeometry.h"

namespace orvel::detail {

// Largest Recast grid a tile's build accepts, per side and in cells.
inline constexpr int kMaxGridSide = 8192;
inline constexpr int64_t kMaxGridCells = int64_t(1) << 24;

// Parameters, bounds, vertices and obstacles that Recast can take; the indices are checked apart.
bool validBuildInput(const NavigationMeshBuildParameters& parameters, const float* bounds, const float* vertices,
                     int vertexCount, int indexCount, bool hasIndices,
                     std::span<const NavigationObstacleBox> obstacles);

// A tile's Detour data, or none: `empty` when its ground holds nothing walkable, otherwise a step failed.
struct TileBuild {
    DetourData data;
    int size = 0;
    bool empty = false;
};

// Builds the tile at `column`, `row` of `config`'s box (which includes its border) from `triangles`,
// three vertex indices each. Safe to run for several tiles at once, each on its own thread.
TileBuild buildTileData(const rcConfig& config, const float* vertices, std::span<const uint32_t> triangles,
                        std::span<const NavigationObstacleBox> obstacles, int column, int row);

}  // namespace orvel::detail
