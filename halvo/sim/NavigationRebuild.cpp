/*
 * Builds a navigation mesh from the terrain's triangles, whole or only in the tiles that changed,
 * and saves it. The terrain's bounds decide between a tiled build and a single one. Some entry
 * points read the terrain themselves, while another works from bounds and triangles taken earlier
 * and so needs no terrain. A failed build is logged and returns before the save, so the file is
 * written only after a successful build. Counts use -1 for a failed build or save alike.
 */
#include "halvo/sim/NavigationRebuild.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "halvo/sim/Terrain.h"
#include "orvel/core/Log.h"
#include "orvel/navigation/NavigationMeshGeometry.h"

namespace halvo {

namespace {

// A tiled build leaves a core or two to the game that goes on meanwhile.
constexpr unsigned kMaxBuildThreads = 4;

// Declared ahead because the definition stands further down, in a second unnamed namespace that is
// the same one within this source file.
bool saveRebuilt(const orvel::NavigationMeshGeometry& geometry, const std::filesystem::path& file);

// The tiled builds take their indices from this 32-bit copy through a raw pointer, so the caller
// keeps the vector alive until the build returns.
std::vector<uint32_t> wideIndices(const TerrainNavigationGeometry& soup) {
    return std::vector<uint32_t>(soup.indices, soup.indices + soup.indexCount);
}

void logNoPolygons() {
    orvel::log(orvel::LogLevel::Error, "Navigation mesh: the rebuild from the terrain gave no walkable polygons");
}

}  // namespace

// hardware_concurrency may return 0 when the count is unknown; the lower limit turns that into one
// thread. With 6 hardware threads the result is 3, with 16 it is 4.
int navigationBuildThreads() { return int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, kMaxBuildThreads)); }

// Height, at indices 1 and 4, plays no part. The comparison is strict: a terrain exactly 64 units
// wide stays a single tile, one of 65 is tiled.
bool tiledNavigationFor(const std::array<float, 6>& bounds) {
    return bounds[3] - bounds[0] > kHumanNavigationParameters.tileSize ||
           bounds[5] - bounds[2] > kHumanNavigationParameters.tileSize;
}

int rebuildNavigationTiles(const Terrain& terrain, orvel::NavigationMeshGeometry& geometry,
                           const std::filesystem::path& file, float minX, float minZ, float maxX, float maxZ) {
    const std::array<float, 6> bounds = terrain.bounds();
    if (!tiledNavigationFor(bounds)) {
        // An untiled mesh is built whole whatever the box, and counts as one tile.
        return rebuildNavigationMesh(terrain, geometry, file) ? 1 : -1;
    }
    const TerrainNavigationGeometry soup = terrain.navigationGeometry();
    const std::vector<uint32_t> indices = wideIndices(soup);
    const int built = geometry.rebuildTiles(kHumanNavigationParameters, bounds.data(), soup.vertices, soup.vertexCount,
                                            indices.data(), int(indices.size()), minX, minZ, maxX, maxZ, {},
                                            navigationBuildThreads());
    // Only a negative count is a failure; zero tiles still goes on to the save and is returned as
    // 0.
    if (built < 0) {
        logNoPolygons();
        return -1;
    }
    return saveRebuilt(geometry, file) ? built : -1;
}

bool rebuildNavigationMesh(const Terrain& terrain, orvel::NavigationMeshGeometry& geometry,
                           const std::filesystem::path& file) {
    const std::array<float, 6> bounds = terrain.bounds();
    // The arrays go back to the game allocator when `soup` goes.
    const TerrainNavigationGeometry soup = terrain.navigationGeometry();
    bool built = false;
    if (tiledNavigationFor(bounds)) {
        const std::vector<uint32_t> indices = wideIndices(soup);
        built = geometry.buildTiled(kHumanNavigationParameters, bounds.data(), soup.vertices, soup.vertexCount,
                                    indices.data(), int(indices.size()), {}, navigationBuildThreads());
    } else {
        built = geometry.build(kHumanNavigationParameters, bounds.data(), soup.vertices, soup.vertexCount, soup.indices,
                               soup.indexCount);
    }
    if (!built) {
        logNoPolygons();
        return false;
    }
    // By now `geometry` holds the new mesh, so a false from the save does not bring the old one
    // back.
    return saveRebuilt(geometry, file);
}

int rebuildNavigationFrom(const std::array<float, 6>& bounds, const TerrainNavigationGeometry& soup,
                          std::span<const TerrainHeightChange> changes, orvel::NavigationMeshGeometry& geometry,
                          const std::filesystem::path& file) {
    const bool tiled = tiledNavigationFor(bounds);
    const std::vector<uint32_t> indices = tiled ? wideIndices(soup) : std::vector<uint32_t>{};
    int built = 0;
    // Rebuilding single tiles needs a mesh whose other tiles can be kept; without one, or without
    // changes to go by, the whole terrain is built.
    if (tiled && !changes.empty() && geometry.hasMesh()) {
        // Tile by tile: one box over changes far apart would take in every tile between them.
        for (const TerrainHeightChange& change : changes) {
            const int tiles = geometry.rebuildTiles(
                kHumanNavigationParameters, bounds.data(), soup.vertices, soup.vertexCount, indices.data(),
                int(indices.size()), change.minX, change.minZ, change.maxX, change.maxZ, {}, navigationBuildThreads());
            if (tiles < 0) {
                // Tiles rebuilt for earlier changes stay in `geometry`, so after a failure it may
                // be half updated. NavigationRebuildJob passes a mesh held aside for this reason
                // and swaps it in only on a count of 0 or more.
                built = -1;
                break;
            }
            // The sum is over changes: a tile that two of them reach is built twice and counted
            // twice.
            built += tiles;
        }
    } else if (tiled) {
        // A whole build counts the full grid, so 16 columns by 16 rows give 256.
        built = geometry.buildTiled(kHumanNavigationParameters, bounds.data(), soup.vertices, soup.vertexCount,
                                    indices.data(), int(indices.size()), {}, navigationBuildThreads())
                    ? geometry.data()->grid().columns * geometry.data()->grid().rows
                    : -1;
    } else {
        built = geometry.build(kHumanNavigationParameters, bounds.data(), soup.vertices, soup.vertexCount, soup.indices,
                               soup.indexCount)
                    ? 1
                    : -1;
    }
    if (built < 0) {
        logNoPolygons();
        return -1;
    }
    return saveRebuilt(geometry, file) ? built : -1;
}

namespace {

bool saveRebuilt(const orvel::NavigationMeshGeometry& geometry, const std::filesystem::path& file) {
    if (file.empty()) {
        orvel::log(
            orvel::LogLevel::Error,
            "Navigation mesh: the rebuilt mesh was not saved: there is no file to save it to (no search folder)");
        return false;
    }
    if (!geometry.save(file)) {
        orvel::logf(orvel::LogLevel::Error,
                    "Navigation mesh: saving the rebuilt mesh to %s failed: the file could not be written",
                    file.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool rebuildNavigationMesh(const Terrain& terrain, const NavigationMeshManager::ResourcePtr& navigation) {
    if (!navigation) {
        return false;
    }
    // Shared ownership keeps the geometry alive through the build and the save, even if the
    // resource's value is replaced meanwhile.
    const std::shared_ptr<orvel::NavigationMeshGeometry> geometry = navigation->value();
    if (!geometry) {
        return false;
    }
    const std::filesystem::path file = navigation->manager->filePath(navigation);
    // A save folder of the user's may not hold the mesh's folder yet; a failure here shows in the save.
    if (file.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(file.parent_path(), ignored);
    }
    return rebuildNavigationMesh(terrain, *geometry, file);
}

}  // namespace halvo
