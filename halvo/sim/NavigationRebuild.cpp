#include "halvo/sim/NavigationRebuild.h"

#include <system_error>

#include "halvo/sim/Terrain.h"
#include "orvel/core/Log.h"
#include "orvel/navigation/NavigationMeshGeometry.h"

namespace halvo {

bool rebuildNavigationMesh(const Terrain& terrain, orvel::NavigationMeshGeometry& geometry,
                           const std::filesystem::path& file) {
    const std::array<float, 6> bounds = terrain.bounds();
    // The arrays go back to the game allocator when `soup` goes.
    const TerrainNavigationGeometry soup = terrain.navigationGeometry();
    if (!geometry.build(kHumanNavigationParameters, bounds.data(), soup.vertices, soup.vertexCount, soup.indices,
                        soup.indexCount)) {
        orvel::log(orvel::LogLevel::Error, "Navigation mesh: the rebuild from the terrain gave no walkable polygons");
        return false;
    }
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

bool rebuildNavigationMesh(const Terrain& terrain, const NavigationMeshManager::ResourcePtr& navigation) {
    if (!navigation) {
        return false;
    }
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
