/*
 * Loads navigation meshes by name, reads them again into the geometry that holders already share,
 * and works out which file belongs to a resource. `filePath` recovers the relative path from the
 * load data the base class keeps for the slot, so the caller needs only the resource.
 */
#include "halvo/resources/NavigationMeshManager.h"

namespace halvo {

NavigationMeshManager::ResourcePtr NavigationMeshManager::get(std::string_view name) {
    return findOrCreate(resourceKey(name), NavigationMeshLoadData{withExtension(name, kExtension)});
}

std::shared_ptr<orvel::NavigationMeshGeometry> NavigationMeshManager::load(const NavigationMeshLoadData& request) {
    auto geometry = std::make_shared<orvel::NavigationMeshGeometry>();
    const std::filesystem::path file = findFile(request.path);
    if (const orvel::LoadStatus status = geometry->load(file); !status) {
        logFailure("loading", file, request.path, status);
        return nullptr;
    }
    return geometry;
}

bool NavigationMeshManager::reload(std::shared_ptr<orvel::NavigationMeshGeometry>& value,
                                   const NavigationMeshLoadData& request) {
    if (!value) {
        // The first load failed: a successful reload gives the resource its geometry now.
        value = load(request);
        return value != nullptr;
    }
    const std::filesystem::path file = findFile(request.path);
    if (const orvel::LoadStatus status = value->load(file); !status) {
        logFailure("reloading", file, request.path, status);
        return false;
    }
    return true;
}

std::filesystem::path NavigationMeshManager::filePath(const ResourcePtr& resource) const {
    if (!resource) {
        return {};
    }
    const NavigationMeshLoadData request = loadDataOf(resource->handle);
    // Joining an empty path to a folder would give the folder itself instead of a file.
    if (request.path.empty()) {
        return {};
    }
    // No existence test is made here, so the returned file may not have been written yet.
    if (!saveFolder_.empty()) {
        return saveFolder_ / request.path;
    }
    std::filesystem::path found = findFile(request.path);
    // With search folders "a" and "b" and the file only in "b", the path under "b" is already
    // found; "a" is used only when neither has it.
    if (found.empty()) {
        const std::vector<std::filesystem::path> folders = searchPaths();
        if (!folders.empty()) {
            found = folders.front() / request.path;
        }
    }
    return found;
}

}  // namespace halvo
