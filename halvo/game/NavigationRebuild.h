#pragma once

#include <filesystem>

#include "halvo/resources/NavigationMeshManager.h"
#include "orvel/navigation/NavigationMeshGeometry.h"

namespace halvo {

// The one agent the game builds its navigation meshes for.
inline constexpr orvel::NavigationMeshBuildParameters kHumanNavigationParameters{1.0f, 2.0f, 0.5f, 10.0f};

class Terrain;

// Builds `geometry` from the terrain's triangles for the game's agent and saves it to `file`. Returns
// whether the build succeeded; a failed save is not reported (the built mesh is in use either way).
bool rebuildNavigationMesh(const Terrain& terrain, orvel::NavigationMeshGeometry& geometry,
                           const std::filesystem::path& file);

// "Rebuild navigation mesh": rebuilds the geometry `navigation` holds from the terrain and saves it to
// the file its manager loads it from, so that the next reload and the next start read the new mesh.
// Does nothing when the resource holds no geometry (not loaded yet, or its load failed).
bool rebuildNavigationMesh(const Terrain& terrain, const NavigationMeshManager::ResourcePtr& navigation);

}  // namespace halvo
