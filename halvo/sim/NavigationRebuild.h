#pragma once

#include <array>
#include <filesystem>
#include <span>

#include "halvo/resources/NavigationMeshManager.h"
#include "orvel/navigation/NavigationMeshGeometry.h"

namespace halvo {

// The one agent the game builds its navigation meshes for, in tiles of 64 units on a terrain wider
// than one (a 1,024-unit map has 16 by 16).
inline constexpr orvel::NavigationMeshBuildParameters kHumanNavigationParameters{1.0f, 2.0f, 0.5f, 10.0f, 64.0f};
// Threads a tiled build runs its tiles on.
int navigationBuildThreads();
// Whether the game builds a terrain of these bounds (min x, y, z, max x, y, z) as a tiled mesh: one
// wider than a tile along x or z. A smaller one is a single tile, as it always was.
bool tiledNavigationFor(const std::array<float, 6>& bounds);

class Terrain;

// Builds `geometry` from the terrain's triangles for the game's agent and saves it to `file`. Returns
// whether both succeeded; a failed build or save is logged with the file and the reason. The built mesh
// is in use even when the save fails.
bool rebuildNavigationMesh(const Terrain& terrain, orvel::NavigationMeshGeometry& geometry,
                           const std::filesystem::path& file);

// After an edit of the terrain's heights within the box from (minX, minZ) to (maxX, maxZ): builds
// again only the tiles of a tiled mesh that the edit reaches (the whole mesh when it is not tiled, or
// on another grid) and saves the mesh to `file`. Returns the tiles built, or -1 when the build or the
// save failed (logged as `rebuildNavigationMesh` logs it).
int rebuildNavigationTiles(const Terrain& terrain, orvel::NavigationMeshGeometry& geometry,
                           const std::filesystem::path& file, float minX, float minZ, float maxX, float maxZ);

struct TerrainHeightChange;
struct TerrainNavigationGeometry;

// The build of the two above from the terrain's bounds and triangles taken before, so that it may run
// on any thread: with `changes`, only the tiles of a tiled mesh whose ground they reach, else the
// whole mesh; then saved to `file`. Returns the tiles built, or -1 when the build or the save failed
// (logged as above).
int rebuildNavigationFrom(const std::array<float, 6>& bounds, const TerrainNavigationGeometry& soup,
                          std::span<const TerrainHeightChange> changes, orvel::NavigationMeshGeometry& geometry,
                          const std::filesystem::path& file);

// "Rebuild navigation mesh": rebuilds the geometry `navigation` holds from the terrain and saves it to
// the file its manager loads it from, so that the next reload and the next start read the new mesh.
// Does nothing when the resource holds no geometry (not loaded yet, or its load failed). Returns false,
// and logs why, when the mesh could not be built or saved (a manager without a search folder has no
// file to save to).
bool rebuildNavigationMesh(const Terrain& terrain, const NavigationMeshManager::ResourcePtr& navigation);

}  // namespace halvo
