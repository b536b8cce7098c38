// The navigation mesh's bundle of mesh and query, and its replacement. The file reading and tile
// validation are in NavigationMeshFile.cpp, the build in NavigationMeshBuild.cpp, the path queries in
// NavigationPath.cpp.

#include "orvel/navigation/NavigationMeshGeometry.h"

#include <algorithm>
#include <atomic>
#include <bit>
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
                                       std::unique_ptr<dtNavMeshQuery, DetourQueryDeleter> query,
                                       const NavigationTileGrid& grid)
    : mesh_(std::move(mesh)), query_(std::move(query)), grid_(grid), generation_(nextGeneration.fetch_add(1)) {}

std::vector<const dtMeshTile*> NavigationMeshData::tiles() const {
    const dtNavMesh& mesh = *mesh_;
    std::vector<const dtMeshTile*> tiles;
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh.getTile(i);
        if (tile && tile->header && tile->data && tile->dataSize > 0) tiles.push_back(tile);
    }
    // Detour's slots follow the order tiles were added in; the grid's order does not depend on it.
    std::sort(tiles.begin(), tiles.end(), [](const dtMeshTile* a, const dtMeshTile* b) {
        return a->header->y != b->header->y ? a->header->y < b->header->y : a->header->x < b->header->x;
    });
    return tiles;
}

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

void NavigationMeshGeometry::replaceData(std::shared_ptr<const NavigationMeshData> data) {
    {
        std::lock_guard lock(mutex_);
        std::swap(data_, data);
    }
    // The previous bundle dies here unless a query still holds it.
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
    const dtNavMeshParams* parameters = mesh->getParams();
    const NavigationTileGrid grid{parameters->orig[0], parameters->orig[2],
                                  std::max(parameters->tileWidth, parameters->tileHeight), 1, 1};
    auto replacement = std::make_shared<const NavigationMeshData>(std::move(mesh), std::move(query), grid);
    std::shared_ptr<const NavigationMeshData> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(data_, std::move(replacement));
    }
    // The previous bundle dies here unless a query still holds it.
    return true;
}

namespace {

// Detour's 32-bit polygon references hold the salt, the tile and the polygon; the salt needs at least
// ten bits.
constexpr unsigned kReferenceBits = 32;
constexpr unsigned kMinSaltBits = 10;

unsigned bitsFor(unsigned count) { return unsigned(std::bit_width(std::bit_ceil(std::max(count, 1u)) - 1)); }

}  // namespace

bool NavigationMeshGeometry::adoptTiles(const NavigationTileGrid& grid, std::vector<unsigned char*>& tiles,
                                        std::vector<int>& sizes) {
    std::vector<DetourData> owned;
    owned.reserve(tiles.size());
    for (unsigned char* tile : tiles) owned.emplace_back(tile);
    tiles.clear();
    int maxPolygons = 1;
    for (const DetourData& tile : owned) {
        maxPolygons = std::max(maxPolygons, reinterpret_cast<const dtMeshHeader*>(tile.get())->polyCount);
    }
    const unsigned cells = unsigned(grid.columns) * unsigned(grid.rows);
    if (owned.empty() || bitsFor(cells) + bitsFor(unsigned(maxPolygons)) > kReferenceBits - kMinSaltBits) {
        return false;
    }
    dtNavMeshParams parameters{};
    parameters.orig[0] = grid.originX;
    parameters.orig[2] = grid.originZ;
    parameters.tileWidth = grid.tileSize;
    parameters.tileHeight = grid.tileSize;
    parameters.maxTiles = int(std::bit_ceil(cells));
    parameters.maxPolys = int(std::bit_ceil(unsigned(maxPolygons)));
    std::unique_ptr<dtNavMesh, DetourMeshDeleter> mesh(dtAllocNavMesh());
    if (!mesh || dtStatusFailed(mesh->init(&parameters))) return false;
    for (size_t i = 0; i < owned.size(); ++i) {
        if (dtStatusFailed(mesh->addTile(owned[i].get(), sizes[i], DT_TILE_FREE_DATA, 0, nullptr))) return false;
        // The mesh owns the tile from here on.
        owned[i].release();
    }
    std::unique_ptr<dtNavMeshQuery, DetourQueryDeleter> query(dtAllocNavMeshQuery());
    if (!query || dtStatusFailed(query->init(mesh.get(), kNavigationQueryNodes))) return false;
    auto replacement = std::make_shared<const NavigationMeshData>(std::move(mesh), std::move(query), grid);
    std::shared_ptr<const NavigationMeshData> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(data_, std::move(replacement));
    }
    return true;
}

}  // namespace orvel
