// The navigation mesh's bundle of mesh and query, and its replacement. The file reading and tile
// validation are in NavigationMeshFile.cpp, the build in NavigationMeshBuild.cpp, the path queries in
// NavigationPath.cpp.

#include "orvel/navigation/NavigationMeshGeometry.h"

#include <atomic>
#include <utility>

#include <DetourAlloc.h>

#include "orvel/navigation/NavigationLimits.h"

static_assert(sizeof(dtPolyRef) == 4, "navigation paths hold 32-bit polygon references");

namespace orvel {

using detail::DetourData;

namespace {

std::atomic<uint64_t> nextGeneration{1};

}  // namespace

void DetourMeshDeleter::operator()(dtNavMesh* mesh) const { dtFreeNavMesh(mesh); }
void DetourQueryDeleter::operator()(dtNavMeshQuery* query) const { dtFreeNavMeshQuery(query); }

NavigationMeshData::NavigationMeshData(std::unique_ptr<dtNavMesh, DetourMeshDeleter> mesh,
                                       std::unique_ptr<dtNavMeshQuery, DetourQueryDeleter> query)
    : mesh_(std::move(mesh)), query_(std::move(query)), generation_(nextGeneration.fetch_add(1)) {}

std::span<const uint8_t> NavigationMeshData::tileData() const {
    const dtMeshTile* tile = static_cast<const dtNavMesh&>(*mesh_).getTile(0);
    if (!tile || !tile->header || !tile->data || tile->dataSize <= 0) {
        return {};
    }
    return {tile->data, size_t(tile->dataSize)};
}

std::shared_ptr<const NavigationMeshData> NavigationMeshGeometry::data() const {
    std::lock_guard lock(mutex_);
    return data_;
}

bool NavigationMeshGeometry::adopt(unsigned char* tileData, int tileDataSize) {
    DetourData owned(tileData);
    std::unique_ptr<dtNavMesh, DetourMeshDeleter> mesh(dtAllocNavMesh());
    if (!mesh || dtStatusFailed(mesh->init(owned.get(), tileDataSize, DT_TILE_FREE_DATA))) {
        return false;
    }
    // The mesh owns the data from here on.
    owned.release();
    std::unique_ptr<dtNavMeshQuery, DetourQueryDeleter> query(dtAllocNavMeshQuery());
    if (!query || dtStatusFailed(query->init(mesh.get(), kNavigationQueryNodes))) {
        return false;
    }
    auto replacement = std::make_shared<const NavigationMeshData>(std::move(mesh), std::move(query));
    std::shared_ptr<const NavigationMeshData> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(data_, std::move(replacement));
    }
    // The previous bundle dies here unless a query still holds it.
    return true;
}

}  // namespace orvel
