#pragma once

#include <filesystem>

#include "halvo/resources/NavigationMeshManager.h"
#include "orvel/navigation/NavigationMeshGeometry.h"

namespace halvo {

// The one agent the game builds its navigation meshes for.
inline constexpr orvel::NavigationMeshBuildParameters kHumanNavigationParameters{1.0f, 2.0f, 0.5f, 10.0f};

class Terrain;

// Builds `geometry` from the terrain's triangles for the game's agent and saves it to `file`. Returns
// whether both succeeded; a failed build or save is logged with the file and the reason. The built mesh
// is in use even when the save fails.
bool rebuildNavigationMesh(const Terrain& terrain, orvel::NavigationMeshGeometry& geometry,
                           const std::filesystem::path& file);

// "Rebuild navigation mesh": rebuilds the geometry `navigation` holds from the terrain and saves it to
// the file its manager loads it from, so that the next reload and the next start read the new mesh.
// Does nothing when the resource holds no geometry (not loaded yet, or its load failed). Returns false,
// and logs why, when the mesh could not be built or saved (a manager without a search folder has no
// file to save to).
bool rebuildNavigationMesh(const Terrain& terrain, const NavigationMeshManager::ResourcePtr& navigation);

}  // namespace halvo
