/*
 * Loads meshes by name and refreshes them in place. `load` fills a new mesh object and drops it
 * when the file cannot be read, while `reload` reads into the object already shared, so the
 * pointer in the resource stays the same.
 */
#include "halvo/resources/MeshManager.h"

namespace halvo {

const char MeshResourceName[] = "Mesh";

MeshManager::ResourcePtr MeshManager::get(std::string_view name) {
    // The key uses the name as given: "rock" and "rock.bin" read the same file but are two
    // resources.
    return findOrCreate(resourceKey(name), MeshLoadData{withExtension(name, "bin"), true});
}

std::shared_ptr<orvel::Mesh> MeshManager::load(const MeshLoadData& request) {
    auto mesh = std::make_shared<orvel::Mesh>(request.keepCpuCopy);
    const std::filesystem::path file = findFile(request.path);
    if (const orvel::LoadStatus status = mesh->loadFromFile(file); !status) {
        logFailure("loading", file, request.path, status);
        return nullptr;
    }
    return mesh;
}

bool MeshManager::reload(std::shared_ptr<orvel::Mesh>& mesh, const MeshLoadData& request) {
    if (!mesh) {
        // The first load failed: a reload that succeeds gives the resource its first value.
        mesh = load(request);
        return mesh != nullptr;
    }
    const std::filesystem::path file = findFile(request.path);
    if (const orvel::LoadStatus status = mesh->loadFromFile(file); !status) {
        logFailure("reloading", file, request.path, status);
        return false;
    }
    return true;
}

}  // namespace halvo
