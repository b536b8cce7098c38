#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "halvo/resources/ResourceManager.h"
#include "orvel/navigation/NavigationMeshGeometry.h"

namespace halvo {

// What a navigation mesh load needs: the file's path relative to the search folders.
struct NavigationMeshLoadData {
    std::filesystem::path path;
};

inline constexpr char NavigationMeshResourceName[] = "NavigationMesh";

// Navigation meshes by name ("default/humans" is "<search folder>/default/humans.navmesh"). A reload
// replaces the mesh inside the existing geometry, so every holder sees the new mesh at once.
class NavigationMeshManager
    : public ResourceManager<NavigationMeshManager, std::shared_ptr<orvel::NavigationMeshGeometry>,
                             NavigationMeshLoadData, NavigationMeshResourceName, 16> {
public:
    static constexpr const char* kExtension = "navmesh";

    explicit NavigationMeshManager(std::shared_ptr<orvel::TaskScheduler> scheduler)
        : ResourceManager(std::move(scheduler)) {}

    ResourcePtr get(std::string_view name);

    std::shared_ptr<orvel::NavigationMeshGeometry> load(const NavigationMeshLoadData& request) override;
    bool reload(std::shared_ptr<orvel::NavigationMeshGeometry>& value, const NavigationMeshLoadData& request) override;

    // The file the manager reads `resource` from: the name under the save folder when there is one,
    // else the one found on the search folders or, when there is none yet, the name under the first
    // search folder. Empty without search folders. A rebuilt mesh is saved here so that the next reload
    // reads it (the save folder should therefore also be the first search folder).
    std::filesystem::path filePath(const ResourcePtr& resource) const;

    // Where rebuilt meshes go when the folders they are read from may not be written. Set before use,
    // on the thread that builds the manager.
    void setSaveFolder(std::filesystem::path folder) { saveFolder_ = std::move(folder); }

private:
    std::filesystem::path saveFolder_;
};

}  // namespace halvo
