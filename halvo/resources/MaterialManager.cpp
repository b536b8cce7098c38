/*
 * Turns a material name into a shared, cached material. `get` passes the key and the XML path to
 * the base class, which calls `load` to find, parse and check the file. `reload` builds a whole
 * new object through `load` and replaces the pointer only on success.
 */
#include "halvo/resources/MaterialManager.h"

namespace halvo {

const char MaterialResourceName[] = "Material";

MaterialManager::ResourcePtr MaterialManager::get(std::string_view name) {
    return findOrCreate(resourceKey(name), MaterialLoadData{withExtension(name, "xml")});
}

std::shared_ptr<orvel::MaterialPbrMetallicRoughness> MaterialManager::load(const MaterialLoadData& request) {
    const std::filesystem::path file = findFile(request.path);
    orvel::LoadStatus status;
    std::shared_ptr<orvel::Material> material = orvel::readMaterialFile(file, &status);
    // The game draws metallic-roughness materials only.
    if (material && material->kind != orvel::kMaterialMetallicRoughness) {
        // Turning a wrong kind into a failed status sends it through the log-and-return below, so
        // the unchecked static cast never sees another material type.
        status = orvel::LoadFailure::Unsupported;
    }
    if (!status) {
        logFailure("loading", file, request.path, status);
        return nullptr;
    }
    return std::static_pointer_cast<orvel::MaterialPbrMetallicRoughness>(material);
}

bool MaterialManager::reload(std::shared_ptr<orvel::MaterialPbrMetallicRoughness>& value,
                             const MaterialLoadData& request) {
    auto material = load(request);
    if (!material) {
        return false;
    }
    value = std::move(material);
    return true;
}

}  // namespace halvo
