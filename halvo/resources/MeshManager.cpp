#include "halvo/resources/MeshManager.h"

namespace halvo {

const char MeshResourceName[] = "Mesh";

MeshManager::ResourcePtr MeshManager::get(std::string_view name) {
    return findOrCreate(resourceKey(name), MeshLoadData{withExtension(name, "bin"), true});
}

std::shared_ptr<orvel::Mesh> MeshManager::load(const MeshLoadData& request) {
    auto mesh = std::make_shared<orvel::Mesh>(request.keepCpuCopy);
    if (!mesh->loadFromFile(findFile(request.path))) return nullptr;
    return mesh;
}

bool MeshManager::reload(std::shared_ptr<orvel::Mesh>& mesh, const MeshLoadData& request) {
    if (!mesh) {
        // The first load failed: a reload that succeeds gives the resource its first value.
        mesh = load(request);
        return mesh != nullptr;
    }
    return mesh->loadFromFile(findFile(request.path));
}

}  // namespace halvo
