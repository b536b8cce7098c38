#include "orvel/navigation/NavigationMeshGeometry.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMeshBuilder.h>

#include "orvel/core/FileIO.h"

static_assert(std::endian::native == std::endian::little, "navigation mesh files are stored little-endian");
static_assert(sizeof(dtNavMeshParams) == orvel::NavigationMeshGeometry::kParameterBlockSize);
static_assert(sizeof(dtPolyRef) == 4, "navigation paths hold 32-bit polygon references");

namespace orvel {

namespace {

// Coordinates beyond this are refused in tile data and in path queries. Detour turns positions into
// tile and bounding-volume grid cells with plain float-to-integer conversions; bounding the inputs
// keeps those conversions in range. The game's terrain spans 45 units.
constexpr float kMaxCoordinate = 1.0e5f;
// Smallest tile extent accepted along x and z (it divides positions in Detour's tile lookup).
constexpr float kMinTileExtent = 1.0e-3f;
// Largest Recast grid a build accepts, per side and in cells.
constexpr int kMaxGridSide = 8192;
constexpr int64_t kMaxGridCells = int64_t(1) << 24;

std::atomic<uint64_t> nextGeneration{1};

struct DetourDataDeleter {
    void operator()(unsigned char* data) const { dtFree(data); }
};
using DetourData = std::unique_ptr<unsigned char, DetourDataDeleter>;

bool finiteWithin(float value, float limit) { return std::isfinite(value) && std::fabs(value) <= limit; }

bool pointsWithin(const uint8_t* data, size_t floatCount) {
    for (size_t i = 0; i < floatCount; ++i) {
        float value;
        std::memcpy(&value, data + i * sizeof(float), sizeof(float));
        if (!finiteWithin(value, kMaxCoordinate)) {
            return false;
        }
    }
    return true;
}

int64_t align4(int64_t size) { return (size + 3) & ~int64_t(3); }

template <typename T>
T readAt(const uint8_t* base, int64_t offset) {
    T value;
    std::memcpy(&value, base + offset, sizeof(T));
    return value;
}

int32_t readInt32(const uint8_t* bytes) {
    int32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// The declared tile size of a file header, or -1 when it cannot be right for a file of `fileSize`
// bytes.
int64_t tileDataSize(const uint8_t* header, uint64_t fileSize) {
    const int64_t size = readInt32(header + NavigationMeshGeometry::kParameterBlockSize);
    if (size < int64_t(sizeof(dtMeshHeader)) || size > NavigationMeshGeometry::kMaxTileDataSize ||
        uint64_t(size) > fileSize - NavigationMeshGeometry::kHeaderSize) {
        return -1;
    }
    return size;
}

// Recast intermediate results, freed when the build step ends.
struct HeightfieldDeleter {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactHeightfieldDeleter {
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContourSetDeleter {
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshDeleter {
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct PolyMeshDetailDeleter {
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};

float distance2DSquared(const float* a, const float* b) {
    const float dx = a[0] - b[0];
    const float dz = a[2] - b[2];
    return dx * dx + dz * dz;
}

struct SteerTarget {
    float position[3];
    bool endOfPath;
    bool offMeshConnection;
};

// The first point of the straight path ahead that is an off-mesh connection or lies more than 0.01
// units away horizontally; false when there is none.
bool findSteerTarget(const dtNavMeshQuery& query, const float* from, const float* target, const dtPolyRef* path,
                     int pathCount, SteerTarget& steer) {
    constexpr int kMaxSteerPoints = 3;
    float points[kMaxSteerPoints * 3];
    unsigned char flags[kMaxSteerPoints];
    dtPolyRef refs[kMaxSteerPoints];
    int count = 0;
    if (dtStatusFailed(query.findStraightPath(from, target, path, pathCount, points, flags, refs, &count,
                                              kMaxSteerPoints))) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const float* point = &points[i * 3];
        if ((flags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) || distance2DSquared(point, from) > 0.0001f) {
            dtVcopy(steer.position, point);
            steer.endOfPath = (flags[i] & DT_STRAIGHTPATH_END) != 0;
            steer.offMeshConnection = (flags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0;
            return true;
        }
    }
    return false;
}

// Puts the polygons visited by a move in front of the path: the furthest path polygon that was also
// visited, and everything before it, is replaced by the visited polygons from that one on. Returns the
// new length.
int mergeVisited(dtPolyRef* path, int pathCount, int pathCapacity, const dtPolyRef* visited, int visitedCount) {
    int furthestPath = -1;
    int furthestVisited = -1;
    for (int i = pathCount - 1; i >= 0 && furthestPath < 0; --i) {
        for (int j = visitedCount - 1; j >= 0; --j) {
            if (path[i] == visited[j]) {
                furthestPath = i;
                furthestVisited = j;
                break;
            }
        }
    }
    if (furthestPath < 0) {
        return pathCount;
    }
    const int required = visitedCount - furthestVisited;
    const int kept = std::min(furthestPath + 1, pathCount);
    int size = std::max(0, pathCount - kept);
    if (required + size > pathCapacity) {
        size = pathCapacity - required;
    }
    if (size > 0) {
        std::memmove(path + required, path + kept, size_t(size) * sizeof(dtPolyRef));
    }
    for (int i = 0; i < required; ++i) {
        path[i] = visited[(visitedCount - 1) - i];
    }
    return required + size;
}

// Skips ahead when one of the next few path polygons touches the first one. Returns the new length.
int shortcutPath(dtPolyRef* path, int pathCount, const dtNavMesh& mesh) {
    constexpr int kMaxNeighbours = 16;
    constexpr int kMaxLookAhead = 6;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (pathCount < 1 || dtStatusFailed(mesh.getTileAndPolyByRef(path[0], &tile, &poly))) {
        return pathCount;
    }
    dtPolyRef neighbours[kMaxNeighbours];
    int neighbourCount = 0;
    for (unsigned int k = poly->firstLink; k != DT_NULL_LINK && neighbourCount < kMaxNeighbours;
         k = tile->links[k].next) {
        const dtLink& link = tile->links[k];
        if (link.ref != 0) {
            neighbours[neighbourCount++] = link.ref;
        }
    }
    int cut = 0;
    for (int i = std::min(kMaxLookAhead, pathCount) - 1; i > 1 && cut == 0; --i) {
        for (int j = 0; j < neighbourCount; ++j) {
            if (path[i] == neighbours[j]) {
                cut = i;
                break;
            }
        }
    }
    if (cut > 1) {
        const int offset = cut - 1;
        pathCount -= offset;
        for (int i = 1; i < pathCount; ++i) {
            path[i] = path[i + offset];
        }
    }
    return pathCount;
}

// The polygon nearest to `position` within the search box, or 0. Detour gathers candidates through
// bounding boxes that are quantised coarsely and clamped to the tile's bounds, so it also returns
// polygons well outside the box (any distance below a flat tile, for one); those are dropped here.
dtPolyRef nearestPolygon(const dtNavMeshQuery& query, const dtQueryFilter& filter, const float* position) {
    dtPolyRef ref = 0;
    float nearest[3] = {};
    if (dtStatusFailed(query.findNearestPoly(position, kNavigationSearchExtents, &filter, &ref, nearest))) {
        return 0;
    }
    constexpr float kTolerance = 1e-4f;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(nearest[axis] - position[axis]) > kNavigationSearchExtents[axis] + kTolerance) {
            return 0;
        }
    }
    return ref;
}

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

rcConfig navigationBuildConfig(const NavigationMeshBuildParameters& parameters, const float* bounds) {
    rcConfig config;
    std::memset(&config, 0, sizeof(config));
    config.cs = parameters.agentRadius * 0.33333334f;
    config.ch = config.cs * 0.5f;
    config.walkableHeight = int(std::ceil(parameters.agentHeight / config.ch));
    config.walkableClimb = int(std::floor(parameters.agentMaxClimb / config.ch));
    config.walkableRadius = int(std::ceil(parameters.agentRadius / config.cs));
    config.walkableSlopeAngle = parameters.agentMaxSlope;
    config.maxEdgeLen = int(12.0f / config.cs);
    config.maxSimplificationError = 1.3f;
    config.minRegionArea = 8 * 8;
    config.mergeRegionArea = 20 * 20;
    config.maxVertsPerPoly = 6;
    config.detailSampleDist = config.cs * 6.0f;
    config.detailSampleMaxError = config.ch * 1.0f;
    config.borderSize = 0;
    config.tileSize = 0;
    rcVcopy(config.bmin, bounds);
    rcVcopy(config.bmax, bounds + 3);
    rcCalcGridSize(config.bmin, config.bmax, config.cs, &config.width, &config.height);
    return config;
}

bool validateNavigationTileData(const uint8_t* data, size_t size) {
    if (!data || size < sizeof(dtMeshHeader) || size > size_t(NavigationMeshGeometry::kMaxTileDataSize)) {
        return false;
    }
    const dtMeshHeader header = readAt<dtMeshHeader>(data, 0);
    if (header.magic != DT_NAVMESH_MAGIC || header.version != DT_NAVMESH_VERSION) {
        return false;
    }
    // A single tile at the grid origin.
    if (header.x != 0 || header.y != 0 || header.layer != 0) {
        return false;
    }
    const int64_t limit = NavigationMeshGeometry::kMaxTileDataSize;
    for (int count : {header.polyCount, header.vertCount, header.maxLinkCount, header.detailMeshCount,
                      header.detailVertCount, header.detailTriCount, header.bvNodeCount, header.offMeshConCount,
                      header.offMeshBase}) {
        if (count < 0 || count > limit) {
            return false;
        }
    }
    if (header.polyCount < 1 || header.vertCount < 2 || header.maxLinkCount < 1) {
        return false;
    }
    const int groundCount = header.offMeshBase;
    if (groundCount > header.polyCount || header.offMeshConCount != header.polyCount - groundCount ||
        header.detailMeshCount < groundCount) {
        return false;
    }

    // The sections in Detour's order, each padded to four bytes.
    int64_t offset = align4(sizeof(dtMeshHeader));
    const int64_t vertsOffset = offset;
    offset += align4(int64_t(sizeof(float)) * 3 * header.vertCount);
    const int64_t polysOffset = offset;
    offset += align4(int64_t(sizeof(dtPoly)) * header.polyCount);
    offset += align4(int64_t(sizeof(dtLink)) * header.maxLinkCount);
    const int64_t detailMeshesOffset = offset;
    offset += align4(int64_t(sizeof(dtPolyDetail)) * header.detailMeshCount);
    const int64_t detailVertsOffset = offset;
    offset += align4(int64_t(sizeof(float)) * 3 * header.detailVertCount);
    const int64_t detailTrisOffset = offset;
    offset += align4(int64_t(4) * header.detailTriCount);
    const int64_t bvOffset = offset;
    offset += align4(int64_t(sizeof(dtBVNode)) * header.bvNodeCount);
    const int64_t offMeshOffset = offset;
    offset += align4(int64_t(sizeof(dtOffMeshConnection)) * header.offMeshConCount);
    if (offset > int64_t(size)) {
        return false;
    }

    // Header values used in Detour's arithmetic.
    for (float value : {header.walkableHeight, header.walkableRadius, header.walkableClimb}) {
        if (!finiteWithin(value, kMaxCoordinate) || value < 0.0f) {
            return false;
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (!finiteWithin(header.bmin[axis], kMaxCoordinate) || !finiteWithin(header.bmax[axis], kMaxCoordinate) ||
            header.bmax[axis] < header.bmin[axis]) {
            return false;
        }
    }
    if (header.bmax[0] - header.bmin[0] < kMinTileExtent || header.bmax[2] - header.bmin[2] < kMinTileExtent) {
        return false;
    }
    if (header.bvNodeCount > 0) {
        // Query boxes are quantised to 16 bits over the tile's bounds.
        if (!std::isfinite(header.bvQuantFactor) || header.bvQuantFactor <= 0.0f) {
            return false;
        }
        for (int axis = 0; axis < 3; ++axis) {
            if (header.bvQuantFactor * (header.bmax[axis] - header.bmin[axis]) >= 65534.0f) {
                return false;
            }
        }
    }

    if (!pointsWithin(data + vertsOffset, size_t(header.vertCount) * 3) ||
        !pointsWithin(data + detailVertsOffset, size_t(header.detailVertCount) * 3)) {
        return false;
    }

    for (int i = 0; i < header.polyCount; ++i) {
        const dtPoly poly = readAt<dtPoly>(data, polysOffset + int64_t(i) * int64_t(sizeof(dtPoly)));
        const bool ground = i < groundCount;
        if (poly.getType() != (ground ? DT_POLYTYPE_GROUND : DT_POLYTYPE_OFFMESH_CONNECTION)) {
            return false;
        }
        if (ground ? (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON) : poly.vertCount != 2) {
            return false;
        }
        for (int j = 0; j < poly.vertCount; ++j) {
            if (poly.verts[j] >= header.vertCount) {
                return false;
            }
            const unsigned short neighbour = poly.neis[j];
            if (ground && neighbour != 0 && !(neighbour & DT_EXT_LINK) && neighbour > header.polyCount) {
                return false;
            }
        }
        if (!ground) {
            continue;
        }
        const dtPolyDetail detail =
            readAt<dtPolyDetail>(data, detailMeshesOffset + int64_t(i) * int64_t(sizeof(dtPolyDetail)));
        if (detail.triCount < 1 || int64_t(detail.vertBase) + detail.vertCount > header.detailVertCount ||
            int64_t(detail.triBase) + detail.triCount > header.detailTriCount) {
            return false;
        }
        // Detour's nearest-point search over the detail edges has no answer (and follows a null
        // pointer) when every edge is skipped: it needs distinct corners in every triangle, and some
        // edge on the polygon's boundary.
        const int cornerCount = poly.vertCount + detail.vertCount;
        bool boundaryEdge = false;
        for (int t = 0; t < detail.triCount; ++t) {
            const uint8_t* triangle = data + detailTrisOffset + (int64_t(detail.triBase) + t) * 4;
            if (triangle[0] >= cornerCount || triangle[1] >= cornerCount || triangle[2] >= cornerCount ||
                triangle[0] == triangle[1] || triangle[1] == triangle[2] || triangle[2] == triangle[0]) {
                return false;
            }
            for (int edge = 0; edge < 3; ++edge) {
                boundaryEdge = boundaryEdge || (dtGetDetailTriEdgeFlags(triangle[3], edge) & DT_DETAIL_EDGE_BOUNDARY);
            }
        }
        if (!boundaryEdge) {
            return false;
        }
    }

    for (int i = 0; i < header.bvNodeCount; ++i) {
        const dtBVNode node = readAt<dtBVNode>(data, bvOffset + int64_t(i) * int64_t(sizeof(dtBVNode)));
        // A leaf names a polygon; an inner node holds the negated distance to skip its subtree.
        if (node.i >= header.polyCount || node.i < -header.bvNodeCount) {
            return false;
        }
    }

    for (int i = 0; i < header.offMeshConCount; ++i) {
        const dtOffMeshConnection connection = readAt<dtOffMeshConnection>(
            data, offMeshOffset + int64_t(i) * int64_t(sizeof(dtOffMeshConnection)));
        if (connection.poly != groundCount + i) {
            return false;
        }
        for (float value : connection.pos) {
            if (!finiteWithin(value, kMaxCoordinate)) {
                return false;
            }
        }
        if (!finiteWithin(connection.rad, kMaxCoordinate) || connection.rad < 0.0f) {
            return false;
        }
    }
    return true;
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

bool NavigationMeshGeometry::loadFromMemory(std::span<const uint8_t> file) {
    if (file.size() < kHeaderSize) {
        return false;
    }
    const int64_t size = tileDataSize(file.data(), file.size());
    if (size < 0 || !validateNavigationTileData(file.data() + kHeaderSize, size_t(size))) {
        return false;
    }
    DetourData tile(static_cast<unsigned char*>(dtAlloc(size_t(size), DT_ALLOC_PERM)));
    if (!tile) {
        return false;
    }
    std::memcpy(tile.get(), file.data() + kHeaderSize, size_t(size));
    return adopt(tile.release(), int(size));
}

bool NavigationMeshGeometry::load(const std::filesystem::path& path) {
    if (path.empty()) {
        return false;
    }
    FileReader reader;
    if (!reader.open(path)) {
        return false;
    }
    uint8_t header[kHeaderSize];
    const int64_t fileSize = reader.size();
    if (fileSize < int64_t(kHeaderSize) || reader.read(header, kHeaderSize) != kHeaderSize) {
        return false;
    }
    // The parameter block is not used: the mesh is made from the tile data alone.
    const int64_t size = tileDataSize(header, uint64_t(fileSize));
    if (size < 0) {
        return false;
    }
    DetourData tile(static_cast<unsigned char*>(dtAlloc(size_t(size), DT_ALLOC_PERM)));
    if (!tile || reader.read(tile.get(), size_t(size)) != size_t(size) ||
        !validateNavigationTileData(tile.get(), size_t(size))) {
        return false;
    }
    reader.close();
    return adopt(tile.release(), int(size));
}

std::vector<uint8_t> NavigationMeshGeometry::saveToMemory() const {
    std::shared_ptr<const NavigationMeshData> current = data();
    if (!current) {
        return {};
    }
    const std::span<const uint8_t> tile = current->tileData();
    const dtNavMeshParams* parameters = current->navigationMesh().getParams();
    if (tile.empty() || !parameters) {
        return {};
    }
    std::vector<uint8_t> bytes(kHeaderSize + tile.size());
    std::memcpy(bytes.data(), parameters, kParameterBlockSize);
    const int32_t size = int32_t(tile.size());
    std::memcpy(bytes.data() + kParameterBlockSize, &size, sizeof(size));
    std::memcpy(bytes.data() + kHeaderSize, tile.data(), tile.size());
    return bytes;
}

bool NavigationMeshGeometry::save(const std::filesystem::path& path) const {
    if (path.empty()) {
        return false;
    }
    const std::vector<uint8_t> bytes = saveToMemory();
    if (bytes.empty()) {
        return false;
    }
    // Written beside the target and renamed over it, so that a load running at the same time reads
    // either the old file or the new one, never half of it.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    if (!writeFile(temporary, bytes.data(), bytes.size())) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

bool NavigationMeshGeometry::build(const NavigationMeshBuildParameters& parameters, const float* bounds,
                                   const float* vertices, int vertexCount, const uint16_t* indices,
                                   int indexCount) {
    // Malformed input fails instead of reaching Recast.
    if (!bounds || vertexCount < 0 || indexCount < 3 || indexCount % 3 != 0 || !indices ||
        (vertexCount > 0 && !vertices)) {
        return false;
    }
    for (float value : {parameters.agentRadius, parameters.agentHeight, parameters.agentMaxClimb}) {
        if (!std::isfinite(value) || value <= 0.0f) {
            return false;
        }
    }
    if (!std::isfinite(parameters.agentMaxSlope) || parameters.agentMaxSlope < 0.0f ||
        parameters.agentMaxSlope >= 90.0f) {
        return false;
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (!finiteWithin(bounds[axis], kMaxCoordinate) || !finiteWithin(bounds[axis + 3], kMaxCoordinate) ||
            bounds[axis + 3] < bounds[axis]) {
            return false;
        }
    }
    for (int i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount) {
            return false;
        }
    }

    // 1. The configuration.
    const rcConfig config = navigationBuildConfig(parameters, bounds);
    if (config.width < 1 || config.height < 1 || config.width > kMaxGridSide || config.height > kMaxGridSide ||
        int64_t(config.width) * config.height > kMaxGridCells) {
        return false;
    }
    // Messages and timings are not kept.
    rcContext context(false);

    // 2. The heightfield.
    std::unique_ptr<rcHeightfield, HeightfieldDeleter> heightfield(rcAllocHeightfield());
    if (!heightfield || !rcCreateHeightfield(&context, *heightfield, config.width, config.height, config.bmin,
                                             config.bmax, config.cs, config.ch)) {
        return false;
    }

    // 3-4. Triangles whose normal (c - a) x (b - a) is within the slope limit are walkable.
    const float walkableThreshold = std::cos(config.walkableSlopeAngle * 3.1415927f * 0.0055555557f);
    const int triangleCount = indexCount / 3;
    for (int t = 0; t < triangleCount; ++t) {
        const float* a = &vertices[size_t(indices[t * 3 + 0]) * 3];
        const float* b = &vertices[size_t(indices[t * 3 + 1]) * 3];
        const float* c = &vertices[size_t(indices[t * 3 + 2]) * 3];
        float ca[3];
        float ba[3];
        float normal[3];
        rcVsub(ca, c, a);
        rcVsub(ba, b, a);
        rcVcross(normal, ca, ba);
        const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        const unsigned char area =
            normal[1] / length > walkableThreshold ? kNavigationWalkableArea : RC_NULL_AREA;
        if (!rcRasterizeTriangle(&context, a, b, c, area, *heightfield, 1)) {
            return false;
        }
    }

    // 5. Filters.
    rcFilterLowHangingWalkableObstacles(&context, config.walkableClimb, *heightfield);
    rcFilterLedgeSpans(&context, config.walkableHeight, config.walkableClimb, *heightfield);
    rcFilterWalkableLowHeightSpans(&context, config.walkableHeight, *heightfield);

    // 6. Compact heightfield, erosion, distance field, regions.
    std::unique_ptr<rcCompactHeightfield, CompactHeightfieldDeleter> compact(rcAllocCompactHeightfield());
    if (!compact ||
        !rcBuildCompactHeightfield(&context, config.walkableHeight, config.walkableClimb, *heightfield, *compact) ||
        !rcErodeWalkableArea(&context, config.walkableRadius, *compact) ||
        !rcBuildDistanceField(&context, *compact) ||
        !rcBuildRegions(&context, *compact, 0, config.minRegionArea, config.mergeRegionArea)) {
        return false;
    }

    // 7. Contours.
    std::unique_ptr<rcContourSet, ContourSetDeleter> contours(rcAllocContourSet());
    if (!contours || !rcBuildContours(&context, *compact, config.maxSimplificationError, config.maxEdgeLen,
                                      *contours, RC_CONTOUR_TESS_WALL_EDGES)) {
        return false;
    }

    // 8. Polygons and their flags.
    std::unique_ptr<rcPolyMesh, PolyMeshDeleter> polygons(rcAllocPolyMesh());
    if (!polygons || !rcBuildPolyMesh(&context, *contours, config.maxVertsPerPoly, *polygons)) {
        return false;
    }
    if (polygons->npolys < 1) {
        // Nothing walkable: Detour cannot make a tile of it, and the current mesh stays.
        return false;
    }
    for (int i = 0; i < polygons->npolys; ++i) {
        polygons->flags[i] = polygons->areas[i] == kNavigationWalkableArea ? kNavigationWalkableFlag : 0;
    }

    // 9. Detail mesh.
    std::unique_ptr<rcPolyMeshDetail, PolyMeshDetailDeleter> detail(rcAllocPolyMeshDetail());
    if (!detail || !rcBuildPolyMeshDetail(&context, *polygons, *compact, config.detailSampleDist,
                                          config.detailSampleMaxError, *detail)) {
        return false;
    }

    // 10. Detour tile data.
    dtNavMeshCreateParams create;
    std::memset(&create, 0, sizeof(create));
    create.verts = polygons->verts;
    create.vertCount = polygons->nverts;
    create.polys = polygons->polys;
    create.polyAreas = polygons->areas;
    create.polyFlags = polygons->flags;
    create.polyCount = polygons->npolys;
    create.nvp = polygons->nvp;
    create.detailMeshes = detail->meshes;
    create.detailVerts = detail->verts;
    create.detailVertsCount = detail->nverts;
    create.detailTris = detail->tris;
    create.detailTriCount = detail->ntris;
    create.offMeshConCount = 0;
    create.walkableHeight = float(config.walkableHeight) * config.ch;
    create.walkableRadius = float(config.walkableRadius) * config.cs;
    create.walkableClimb = float(config.walkableClimb) * config.ch;
    rcVcopy(create.bmin, polygons->bmin);
    rcVcopy(create.bmax, polygons->bmax);
    create.cs = config.cs;
    create.ch = config.ch;
    create.buildBvTree = true;
    unsigned char* tileData = nullptr;
    int tileDataSize = 0;
    if (!dtCreateNavMeshData(&create, &tileData, &tileDataSize)) {
        return false;
    }

    // 11-12. The new mesh and query replace the current ones. 13: the Recast results go with scope.
    return adopt(tileData, tileDataSize);
}

void findPath(NavigationPath& path, const NavigationMeshGeometry& geometry, const glm::vec3& start,
              const glm::vec3& end) {
    std::shared_ptr<const NavigationMeshData> data = geometry.data();
    findPath(path, data.get(), start, end);
}

void findPath(NavigationPath& path, const NavigationMeshData* data, const glm::vec3& start, const glm::vec3& end) {
    path.corridorCount = 0;
    path.pointCount = 0;
    if (!data || path.corridor.empty() || path.points.empty()) {
        return;
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (!finiteWithin(start[axis], kMaxCoordinate) || !finiteWithin(end[axis], kMaxCoordinate)) {
            return;
        }
    }
    NavigationMeshData::LockedQuery lockedQuery = data->lockQuery();
    const dtNavMeshQuery& query = *lockedQuery;
    const dtNavMesh& mesh = data->navigationMesh();
    const dtQueryFilter filter;  // every flag included, nothing excluded, every area costs 1

    // 1. The corridor between the polygons nearest to the start and the end.
    const float* startPos = &start[0];
    const float* endPos = &end[0];
    const dtPolyRef startRef = nearestPolygon(query, filter, startPos);
    const dtPolyRef endRef = nearestPolygon(query, filter, endPos);
    if (startRef != 0 && endRef != 0) {
        int count = 0;
        if (dtStatusSucceed(query.findPath(startRef, endRef, startPos, endPos, &filter, path.corridor.data(), &count,
                                           int(path.corridor.size())))) {
            path.corridorCount = count;
        }
    }

    // 2. No corridor, no points.
    if (path.corridorCount < 1) {
        return;
    }
    const int pointCapacity = int(path.points.size());
    auto append = [&path](const float* point) {
        path.points[size_t(path.pointCount++)] = glm::vec3(point[0], point[1], point[2]);
    };

    // 3. Start and target on the corridor's first and last polygons.
    float iterPos[3];
    float targetPos[3];
    bool overPolygon = false;
    query.closestPointOnPoly(path.corridor[0], startPos, iterPos, &overPolygon);
    query.closestPointOnPoly(path.corridor[size_t(path.corridorCount - 1)], endPos, targetPos, &overPolygon);
    append(iterPos);

    // 4. Walk the corridor in steps of 0.05 units.
    std::vector<dtPolyRef> polygons(path.corridor);
    const int polygonCapacity = int(polygons.size());
    int polygonCount = path.corridorCount;
    constexpr int kMaxVisited = 16;
    while (path.pointCount < pointCapacity) {
        // 4.1 Where to steer.
        SteerTarget steer;
        if (!findSteerTarget(query, iterPos, targetPos, polygons.data(), polygonCount, steer)) {
            break;
        }

        // 4.2 One step towards it, horizontally.
        float delta[3];
        dtVsub(delta, steer.position, iterPos);
        delta[1] = 0.0f;
        const float length = std::sqrt(delta[0] * delta[0] + delta[2] * delta[2]);
        const float scale = ((steer.endOfPath || steer.offMeshConnection) && length < kNavigationPathStep)
                                ? 1.0f
                                : kNavigationPathStep / length;
        float moveTarget[3];
        dtVmad(moveTarget, iterPos, delta, scale);

        // 4.3 Move along the surface.
        float result[3];
        dtPolyRef visited[kMaxVisited];
        int visitedCount = 0;
        query.moveAlongSurface(polygons[0], iterPos, moveTarget, &filter, result, visited, &visitedCount,
                               kMaxVisited);

        // 4.4-4.5 Update the corridor.
        polygonCount = mergeVisited(polygons.data(), polygonCount, polygonCapacity, visited, visitedCount);
        if (path.corridorCount >= 3) {
            polygonCount = shortcutPath(polygons.data(), polygonCount, mesh);
        }

        // 4.6 Onto the surface.
        float height = 0.0f;
        if (polygonCount < 1 || dtStatusFailed(query.getPolyHeight(polygons[0], result, &height))) {
            height = 0.0f;
        }
        result[1] = height;
        dtVcopy(iterPos, result);

        // 4.7 Arrived.
        if (steer.endOfPath && distance2DSquared(iterPos, steer.position) < 0.0001f) {
            append(targetPos);
            break;
        }
        // 4.8
        append(iterPos);
        if (polygonCount == 0) {
            break;
        }
    }
    // 5. The record keeps the corridor of step 1 and the points.
}

}  // namespace orvel
