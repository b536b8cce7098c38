#include "halvo/resources/MaterialManager.h"

namespace halvo {

const char MaterialResourceName[] = "Material";

MaterialManager::ResourcePtr MaterialManager::get(std::string_view name) {
    return findOrCreate(resourceKey(name), MaterialLoadData{withExtension(name, "xml")});
}

std::shared_ptr<orvel::MaterialPbrMetallicRoughness> MaterialManager::load(const MaterialLoadData& request) {
    std::shared_ptr<orvel::Material> material = orvel::readMaterialFile(findFile(request.path));
    if (!material || material->kind != orvel::kMaterialMetallicRoughness) {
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
