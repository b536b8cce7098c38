#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "halvo/resources/ResourceManager.h"
#include "orvel/assets/Material.h"

namespace halvo {

struct MaterialLoadData {
    std::filesystem::path path;
};

extern const char MaterialResourceName[];

// Metallic-roughness materials from XML files in the search folders. A material is asked for by
// name, like the other kinds: the key is FNV-1a of the name, the file the name with extension "xml".
class MaterialManager final
    : public ResourceManager<MaterialManager, std::shared_ptr<orvel::MaterialPbrMetallicRoughness>, MaterialLoadData,
                             MaterialResourceName, 512> {
public:
    using ResourceManager::ResourceManager;

    ResourcePtr get(std::string_view name);

    std::shared_ptr<orvel::MaterialPbrMetallicRoughness> load(const MaterialLoadData& request) override;
    bool reload(std::shared_ptr<orvel::MaterialPbrMetallicRoughness>& value, const MaterialLoadData& request) override;
};

}  // namespace halvo
