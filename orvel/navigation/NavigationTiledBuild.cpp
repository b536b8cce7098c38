// Building a tiled navigation mesh with Recast, tile by tile and tiles side by side, and building
// again only the tiles a change of the ground reaches.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include <DetourAlloc.h>

#include "orvel/navigation/NavigationLimits.h"
#include "orvel/navigation/NavigationMeshGeometry.h"
#include "orvel/navigation/NavigationTileBuild.h"

namespace orvel {

using detail::DetourData;

namespace {

// Cells around a tile that its build reads besides its own: the agent's radius, so that erosion sees
// the walls beyond the tile's edge, and a few more for the region and contour steps.
constexpr int kBorderExtraCells = 3;

// Everything a build derives from the parameters and bounds once, before any tile is built. The
// full and the partial build both get it from tiledLayout, so their tiles share the same grid
// lines and border.
struct TiledLayout {
    rcConfig base;
    NavigationTileGrid grid;
    int tileCells = 0;
    int borderCells = 0;
    float border = 0.0f;  // world units
};

bool tiledLayout(const NavigationMeshBuildParameters& parameters, const float* bounds, TiledLayout& layout) {
    layout.base = navigationBuildConfig(parameters, bounds);
    const float cell = layout.base.cs;
    // The lower limit keeps tileCells at 1 or more after rounding. The upper one, 4096 cells,
    // leaves half of kMaxGridSide for the border that tileConfig adds on both sides.
    if (!std::isfinite(parameters.tileSize) || !(parameters.tileSize >= cell) ||
        parameters.tileSize > float(detail::kMaxGridSide / 2) * cell) {
        return false;
    }
    // Whole cells only, so the tile size in use can differ from the one asked for: 10 units with
    // cells of 0.3 gives 33 cells, and grid.tileSize becomes 9.9. Later steps must use
    // grid.tileSize, not parameters.tileSize.
    layout.tileCells = int(std::lround(parameters.tileSize / cell));
    layout.borderCells = layout.base.walkableRadius + kBorderExtraCells;
    layout.border = float(layout.borderCells) * cell;
    NavigationTileGrid& grid = layout.grid;
    grid.originX = bounds[0];
    grid.originZ = bounds[2];
    grid.tileSize = float(layout.tileCells) * cell;
    // Rounded up, so the last column may reach past the bounds: a box 25 units wide with tiles of
    // 9.9 takes 3 columns. A box without width still gets one.
    grid.columns = std::max(1, int(std::ceil((bounds[3] - bounds[0]) / grid.tileSize)));
    grid.rows = std::max(1, int(std::ceil((bounds[5] - bounds[2]) / grid.tileSize)));
    return grid.columns <= NavigationMeshGeometry::kMaxTilesPerSide &&
           grid.rows <= NavigationMeshGeometry::kMaxTilesPerSide;
}

// Only the horizontal extent is replaced; the vertical bounds stay those of the whole box. With 33
// tile cells and a border of 5, the grid is 43 cells on each side.
rcConfig tileConfig(const TiledLayout& layout, NavigationTileCoord tile) {
    rcConfig config = layout.base;
    config.tileSize = layout.tileCells;
    config.borderSize = layout.borderCells;
    config.width = layout.tileCells + 2 * layout.borderCells;
    config.height = config.width;
    const NavigationTileGrid& grid = layout.grid;
    // Boxes of neighbouring tiles overlap by two borders. With origin 0, tiles of 9.9 and a border
    // of 1.5, column 0 spans -1.5 to 11.4 and column 1 spans 8.4 to 21.3.
    config.bmin[0] = grid.originX + float(tile.column) * grid.tileSize - layout.border;
    config.bmin[2] = grid.originZ + float(tile.row) * grid.tileSize - layout.border;
    config.bmax[0] = grid.originX + float(tile.column + 1) * grid.tileSize + layout.border;
    config.bmax[2] = grid.originZ + float(tile.row + 1) * grid.tileSize + layout.border;
    return config;
}

// The tiles, with their border, that the box from (minX, minZ) to (maxX, maxZ) reaches: first and last
// column, first and last row. Empty (last below first) when it lies beside the grid.
struct TileRange {
    int firstColumn, lastColumn, firstRow, lastRow;
};

// Widening the box by the border finds the same tiles as widening every tile would. With tiles of
// 9.9 and a border of 1.5, a box from x = 10 to 11 becomes 8.5 to 12.5 and reaches columns 0 and
// 1, although it lies inside column 1 alone.
TileRange tilesReached(const TiledLayout& layout, float minX, float minZ, float maxX, float maxZ) {
    const NavigationTileGrid& grid = layout.grid;
    auto index = [&](float value, float origin) { return int(std::floor((value - origin) / grid.tileSize)); };
    return {std::max(0, index(minX - layout.border, grid.originX)),
            std::min(grid.columns - 1, index(maxX + layout.border, grid.originX)),
            std::max(0, index(minZ - layout.border, grid.originZ)),
            std::min(grid.rows - 1, index(maxZ + layout.border, grid.originZ))};
}

// Builds `tiles` on `threads` threads; every tile's result lands at its own index, so that the result
// does not depend on which thread built what. False when a tile's build failed (not for empty tiles).
bool buildTiles(const TiledLayout& layout, const float* vertices, const uint32_t* indices, int indexCount,
                std::span<const NavigationObstacleBox> obstacles, const std::vector<NavigationTileCoord>& tiles,
                int threads, std::vector<detail::TileBuild>& results) {
    // Each tile's triangles: those whose box reaches the tile with its border.
    const int columns = layout.grid.columns;
    // Maps each grid tile, row by row, to its index in `tiles`; -1 marks tiles that are not being
    // built, whose triangles are skipped below.
    std::vector<int> slotOf(size_t(columns) * size_t(layout.grid.rows), -1);
    for (size_t i = 0; i < tiles.size(); ++i) {
        slotOf[size_t(tiles[i].row) * size_t(columns) + size_t(tiles[i].column)] = int(i);
    }
    std::vector<std::vector<uint32_t>> triangles(tiles.size());
    for (int t = 0; t + 2 < indexCount; t += 3) {
        float minX = INFINITY, minZ = INFINITY, maxX = -INFINITY, maxZ = -INFINITY;
        for (int k = 0; k < 3; ++k) {
            const float* v = &vertices[size_t(indices[t + k]) * 3];
            minX = std::min(minX, v[0]);
            maxX = std::max(maxX, v[0]);
            minZ = std::min(minZ, v[2]);
            maxZ = std::max(maxZ, v[2]);
        }
        // A triangle is copied to every tile its box reaches, since a tile's build also needs the
        // ground in its border.
        const TileRange range = tilesReached(layout, minX, minZ, maxX, maxZ);
        for (int row = range.firstRow; row <= range.lastRow; ++row) {
            for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
                const int slot = slotOf[size_t(row) * size_t(columns) + size_t(column)];
                if (slot >= 0)
                    triangles[size_t(slot)].insert(triangles[size_t(slot)].end(), indices + t, indices + t + 3);
            }
        }
    }

    results.clear();
    // Sized before the threads start: they write to separate elements, and the vector must not
    // reallocate meanwhile.
    results.resize(tiles.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        // The shared counter hands out each index once. After a failure no further tile is
        // started, but those under way finish, so untouched results may remain and the caller has
        // to discard them all.
        for (size_t i = next.fetch_add(1); i < tiles.size() && !failed.load(); i = next.fetch_add(1)) {
            results[i] = detail::buildTileData(tileConfig(layout, tiles[i]), vertices, triangles[i], obstacles,
                                               tiles[i].column, tiles[i].row);
            if (!results[i].data && !results[i].empty) failed.store(true);
        }
    };
    // The calling thread works too, so 4 threads for 2 tiles start one helper, and a count of 0 or
    // less starts none. The inner max keeps the clamp's upper limit from falling below its lower
    // one when there are no tiles.
    const int helpers = std::clamp(threads, 1, int(std::max<size_t>(tiles.size(), 1))) - 1;
    std::vector<std::thread> workers;
    workers.reserve(size_t(helpers));
    for (int i = 0; i < helpers; ++i) workers.emplace_back(work);
    work();
    // The workers use this function's locals by reference, so all must end before it returns or
    // reads the outcome.
    for (std::thread& worker : workers) worker.join();
    return !failed.load();
}

bool validIndices(const uint32_t* indices, int indexCount, int vertexCount) {
    for (int i = 0; i < indexCount; ++i) {
        if (indices[i] >= uint32_t(vertexCount)) return false;
    }
    return true;
}

}  // namespace

bool NavigationMeshGeometry::buildTiled(const NavigationMeshBuildParameters& parameters, const float* bounds,
                                        const float* vertices, int vertexCount, const uint32_t* indices, int indexCount,
                                        std::span<const NavigationObstacleBox> obstacles, int threads) {
    TiledLayout layout;
    // The order matters: the indices are scanned and the bounds read only once the first check has
    // passed.
    if (!detail::validBuildInput(parameters, bounds, vertices, vertexCount, indexCount, indices != nullptr,
                                 obstacles) ||
        !validIndices(indices, indexCount, vertexCount) || !tiledLayout(parameters, bounds, layout)) {
        return false;
    }
    std::vector<NavigationTileCoord> tiles;
    for (int row = 0; row < layout.grid.rows; ++row) {
        for (int column = 0; column < layout.grid.columns; ++column) tiles.push_back({column, row});
    }
    std::vector<detail::TileBuild> results;
    if (!buildTiles(layout, vertices, indices, indexCount, obstacles, tiles, threads, results)) return false;
    std::vector<unsigned char*> data;
    std::vector<int> sizes;
    for (detail::TileBuild& result : results) {
        // An empty tile is no failure; it just adds nothing to the mesh.
        if (!result.data) continue;
        sizes.push_back(result.size);
        data.push_back(result.data.release());
    }
    return adoptTiles(layout.grid, data, sizes);
}

// Returns the number of tiles built again, 0 when the box reaches none, or -1 on failure.
int NavigationMeshGeometry::rebuildTiles(const NavigationMeshBuildParameters& parameters, const float* bounds,
                                         const float* vertices, int vertexCount, const uint32_t* indices,
                                         int indexCount, float minX, float minZ, float maxX, float maxZ,
                                         std::span<const NavigationObstacleBox> obstacles, int threads) {
    TiledLayout layout;
    if (!detail::validBuildInput(parameters, bounds, vertices, vertexCount, indexCount, indices != nullptr,
                                 obstacles) ||
        !validIndices(indices, indexCount, vertexCount) || !tiledLayout(parameters, bounds, layout)) {
        return -1;
    }
    const std::shared_ptr<const NavigationMeshData> current = data();
    if (!current || current->grid() != layout.grid) {
        // Another grid, or none: every tile is new.
        return buildTiled(parameters, bounds, vertices, vertexCount, indices, indexCount, obstacles, threads)
                   ? layout.grid.columns * layout.grid.rows
                   : -1;
    }
    std::vector<NavigationTileCoord> touched;
    // A box that is reversed or not finite touches nothing, which gives 0 rather than a failure.
    if (std::isfinite(minX) && std::isfinite(minZ) && std::isfinite(maxX) && std::isfinite(maxZ) && minX <= maxX &&
        minZ <= maxZ) {
        const TileRange range = tilesReached(layout, minX, minZ, maxX, maxZ);
        for (int row = range.firstRow; row <= range.lastRow; ++row) {
            for (int column = range.firstColumn; column <= range.lastColumn; ++column) touched.push_back({column, row});
        }
    }
    if (touched.empty()) return 0;
    std::vector<detail::TileBuild> results;
    if (!buildTiles(layout, vertices, indices, indexCount, obstacles, touched, threads, results)) return -1;

    // The kept tiles are copied: the current bundle stays whole for whoever still queries it.
    struct Entry {
        NavigationTileCoord coord;
        DetourData data;
        int size;
    };
    std::vector<Entry> entries;
    for (const dtMeshTile* tile : current->tiles()) {
        const NavigationTileCoord coord{tile->header->x, tile->header->y};
        // Touched tiles are left out even if their new build is empty, so a tile that lost its
        // ground disappears from the mesh.
        if (std::find(touched.begin(), touched.end(), coord) != touched.end()) continue;
        DetourData copy(static_cast<unsigned char*>(dtAlloc(size_t(tile->dataSize), DT_ALLOC_PERM)));
        if (!copy) return -1;
        std::memcpy(copy.get(), tile->data, size_t(tile->dataSize));
        entries.push_back({coord, std::move(copy), tile->dataSize});
    }
    for (size_t i = 0; i < results.size(); ++i) {
        if (results[i].data) entries.push_back({touched[i], std::move(results[i].data), results[i].size});
    }
    // Row by row, the order in which buildTiled lists its tiles, whichever of them were kept or
    // rebuilt.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.coord.row != b.coord.row ? a.coord.row < b.coord.row : a.coord.column < b.coord.column;
    });
    std::vector<unsigned char*> tileData;
    std::vector<int> sizes;
    for (Entry& entry : entries) {
        sizes.push_back(entry.size);
        tileData.push_back(entry.data.release());
    }
    return adoptTiles(layout.grid, tileData, sizes) ? int(touched.size()) : -1;
}

}  // namespace orvel
