// Navigation mesh files from untrusted bytes, single-tile or tiled: loading must fail cleanly or give
// a mesh that can be queried, saved and loaded again to the same tiles.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "orvel/core/FileIO.h"
#include "orvel/navigation/NavigationMeshGeometry.h"

namespace {

const std::filesystem::path& scratchFile() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fuzz_navmesh_load-" + std::to_string(::getpid()) + ".navmesh");
    return path;
}

void exercise(const orvel::NavigationMeshGeometry& geometry) {
    auto data = geometry.data();
    const dtMeshTile* tile = data->navigationMesh().getTile(0);
    if (!tile || !tile->header) {
        std::abort();
    }
    const float* lo = tile->header->bmin;
    const float* hi = tile->header->bmax;
    const glm::vec3 low(lo[0], lo[1], lo[2]);
    const glm::vec3 high(hi[0], hi[1], hi[2]);
    const glm::vec3 middle = (low + high) * 0.5f;
    orvel::NavigationPath path(64, 256);
    orvel::findPath(path, geometry, low, high);
    orvel::findPath(path, geometry, middle, low);
    orvel::findPath(path, geometry, glm::vec3(high.x, middle.y, low.z), glm::vec3(low.x, middle.y, high.z));
    if (path.pointCount < 0 || path.pointCount > 256 || path.corridorCount < 0 || path.corridorCount > 64) {
        std::abort();
    }

    // A path from the first tile to the last one crosses the tiles between.
    const auto tiles = data->tiles();
    if (tiles.empty()) {
        std::abort();
    }
    const float* far = tiles.back()->header->bmax;
    orvel::findStraightPath(path, geometry, low, glm::vec3(far[0], middle.y, far[2]));

    // What is loaded saves and loads again to the same tiles.
    const std::vector<uint8_t> saved = geometry.saveToMemory();
    orvel::NavigationMeshGeometry again;
    if (saved.empty() || !again.loadFromMemory(saved)) {
        std::abort();
    }
    if (again.saveToMemory() != saved || again.data()->tiles().size() != tiles.size()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    orvel::NavigationMeshGeometry fromMemory;
    const orvel::LoadStatus memoryLoaded = fromMemory.loadFromMemory({bytes, size});
    if (memoryLoaded) {
        exercise(fromMemory);
    }

    // The file reader takes its own way through the same layout and must agree, down to the reason.
    if (!orvel::writeFile(scratchFile(), bytes, size)) {
        return 0;
    }
    orvel::NavigationMeshGeometry fromFile;
    if (fromFile.load(scratchFile()) != memoryLoaded) {
        std::abort();
    }
    return 0;
}
