#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "halvo/resources/ResourceManager.h"
#include "orvel/assets/Mesh.h"

namespace halvo {

struct MeshLoadData {
    std::filesystem::path path;  // relative to a search folder, with the extension "bin"
    bool keepCpuCopy = false;
};

extern const char MeshResourceName[];

// Meshes from chunked mesh files in the search folders, by name (key FNV-1a of the name). A reload
// replaces the contents of the same `Mesh` object, so every user sees the new groups at its next draw.
class MeshManager final
    : public ResourceManager<MeshManager, std::shared_ptr<orvel::Mesh>, MeshLoadData, MeshResourceName, 1024> {
public:
    using ResourceManager::ResourceManager;

    // Meshes asked for by name always keep their CPU copies.
    ResourcePtr get(std::string_view name);

    std::shared_ptr<orvel::Mesh> load(const MeshLoadData& request) override;
    bool reload(std::shared_ptr<orvel::Mesh>& mesh, const MeshLoadData& request) override;
};

}  // namespace halvo
