// Building a navigation mesh from a triangle soup with Recast.

#include "orvel/navigation/NavigationMeshGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <DetourNavMeshBuilder.h>

#include "orvel/core/Log.h"
#include "orvel/navigation/NavigationLimits.h"
#include "orvel/navigation/NavigationTileBuild.h"

namespace orvel {

using detail::finiteWithin;
using detail::kMaxCoordinate;

namespace {

// Hands Recast's build messages to the engine log (progress as debug lines).
class RecastLogContext : public rcContext {
public:
    RecastLogContext() : rcContext(true) {}

protected:
    // rcContext formats a message before calling this, so the text arrives finished with its
    // length. A negative length is clamped to 0, since cast to size_t it would become a huge count
    // and the string would read far past the message.
    void doLog(const rcLogCategory category, const char* message, const int length) override {
        const LogLevel level = category == RC_LOG_ERROR     ? LogLevel::Error
                               : category == RC_LOG_WARNING ? LogLevel::Warning
                                                            : LogLevel::Debug;
        orvel::log(level, "Recast: " + std::string(message, size_t(std::max(length, 0))));
    }
};

// Recast intermediate results, freed when the build step ends.
struct HeightfieldDeleter {
    // Recast objects come from Recast's own allocator, so each type needs its matching free
    // function instead of delete. Held in unique_ptr, they are released on every early return of
    // buildTileData.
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

}  // namespace

// Turns world-unit agent sizes into voxel counts. `bounds` is six floats, minimum then maximum.
// The radius must be positive, because both cell sizes derive from it and are divided by below. A
// radius of 0.6 gives cells about 0.2 wide and 0.1 high.
rcConfig navigationBuildConfig(const NavigationMeshBuildParameters& parameters, const float* bounds) {
    rcConfig config;
    std::memset(&config, 0, sizeof(config));
    config.cs = parameters.agentRadius * 0.33333334f;
    config.ch = config.cs * 0.5f;
    // Height rounds up and climb rounds down, so rounding never admits an agent where it would not
    // fit or a step it cannot take. With cells 0.1 high, a height of 1.75 becomes 18 cells and a
    // climb of 0.45 becomes 4.
    config.walkableHeight = int(std::ceil(parameters.agentHeight / config.ch));
    config.walkableClimb = int(std::floor(parameters.agentMaxClimb / config.ch));
    config.walkableRadius = int(std::ceil(parameters.agentRadius / config.cs));
    config.walkableSlopeAngle = parameters.agentMaxSlope;
    config.maxEdgeLen = int(12.0f / config.cs);
    config.maxSimplificationError = 1.3f;
    // Region areas count cells, so their world size follows the agent radius: with cells 0.2 wide,
    // 64 cells cover 2.56 square units. Isolated regions below the first value are dropped, and
    // those below the second are merged into a neighbour where possible.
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

namespace detail {

// Runs before any size is divided by or any pointer is read. Index values are not looked at here;
// `build` compares each with the vertex count while copying it.
bool validBuildInput(const NavigationMeshBuildParameters& parameters, const float* bounds, const float* vertices,
                     int vertexCount, int indexCount, bool hasIndices,
                     std::span<const NavigationObstacleBox> obstacles) {
    // Malformed input fails instead of reaching Recast.
    if (!bounds || vertexCount < 0 || indexCount < 3 || indexCount % 3 != 0 || !hasIndices ||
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
        // Written so that NaN fails, as finiteWithin is false for it. Equal minimum and maximum
        // pass here; a box with no width is then refused by the grid check in buildTileData.
        if (!finiteWithin(bounds[axis], kMaxCoordinate) || !finiteWithin(bounds[axis + 3], kMaxCoordinate) ||
            bounds[axis + 3] < bounds[axis]) {
            return false;
        }
    }
    for (const NavigationObstacleBox& box : obstacles) {
        for (int axis = 0; axis < 3; ++axis) {
            if (!finiteWithin(box.min[axis], kMaxCoordinate) || !finiteWithin(box.max[axis], kMaxCoordinate) ||
                box.max[axis] < box.min[axis]) {
                return false;
            }
        }
    }
    return true;
}

// Runs the Recast stages in order, each consuming the previous one's output. A failed stage
// returns without data; a tile with nothing walkable also has no data but sets `empty`, so a
// caller can tell the two apart. Indices must already be in range for `vertices`.
TileBuild buildTileData(const rcConfig& config, const float* vertices, std::span<const uint32_t> triangles,
                        std::span<const NavigationObstacleBox> obstacles, int column, int row) {
    TileBuild result;
    // The product is taken in 64 bits so that two large sides cannot overflow int before the
    // comparison.
    if (config.width < 1 || config.height < 1 || config.width > kMaxGridSide || config.height > kMaxGridSide ||
        int64_t(config.width) * config.height > kMaxGridCells) {
        return result;
    }
    // Recast's messages go to the log; its timings are not kept.
    RecastLogContext context;

    // 2. The heightfield.
    std::unique_ptr<rcHeightfield, HeightfieldDeleter> heightfield(rcAllocHeightfield());
    if (!heightfield || !rcCreateHeightfield(&context, *heightfield, config.width, config.height, config.bmin,
                                             config.bmax, config.cs, config.ch)) {
        return result;
    }

    // 3-4. Triangles whose normal (c - a) x (b - a) is within the slope limit are walkable.
    const float walkableThreshold = std::cos(config.walkableSlopeAngle * 3.1415927f * 0.0055555557f);
    const size_t triangleCount = triangles.size() / 3;
    for (size_t t = 0; t < triangleCount; ++t) {
        // Widening to size_t before multiplying by 3 keeps a large 32-bit index from wrapping.
        const float* a = &vertices[size_t(triangles[t * 3 + 0]) * 3];
        const float* b = &vertices[size_t(triangles[t * 3 + 1]) * 3];
        const float* c = &vertices[size_t(triangles[t * 3 + 2]) * 3];
        float ca[3];
        float ba[3];
        float normal[3];
        rcVsub(ca, c, a);
        rcVsub(ba, b, a);
        rcVcross(normal, ca, ba);
        const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        // Winding decides which side is up: a (0,0,0), b (1,0,0), c (0,0,1) gives normal y = 1 and
        // is walkable, while swapping b and c gives -1. A triangle without area yields NaN, which
        // compares false, so it is unwalkable too. Unwalkable triangles are still rasterized,
        // since they block the space they fill.
        const unsigned char area = normal[1] / length > walkableThreshold ? kNavigationWalkableArea : RC_NULL_AREA;
        if (!rcRasterizeTriangle(&context, a, b, c, area, *heightfield, 1)) {
            return result;
        }
    }

    // 5. Filters.
    rcFilterLowHangingWalkableObstacles(&context, config.walkableClimb, *heightfield);
    // These two follow the low-obstacle filter because it may turn low steps walkable; they then
    // take away spans beside a drop greater than the climb and spans without enough headroom.
    rcFilterLedgeSpans(&context, config.walkableHeight, config.walkableClimb, *heightfield);
    rcFilterWalkableLowHeightSpans(&context, config.walkableHeight, *heightfield);

    // 6. Compact heightfield, erosion, distance field, regions.
    std::unique_ptr<rcCompactHeightfield, CompactHeightfieldDeleter> compact(rcAllocCompactHeightfield());
    if (!compact ||
        !rcBuildCompactHeightfield(&context, config.walkableHeight, config.walkableClimb, *heightfield, *compact)) {
        return result;
    }
    // The compact heightfield holds its own copy of the spans, so the larger structure can be
    // freed before the remaining stages allocate.
    heightfield.reset();
    // Obstacles are cut out before the erosion, so that it keeps the agent's radius away from them too.
    for (const NavigationObstacleBox& box : obstacles) {
        // Only spans whose floor lies within the box's vertical range are cleared, so a box
        // hanging wholly above a floor does not cut it.
        rcMarkBoxArea(&context, &box.min[0], &box.max[0], RC_NULL_AREA, *compact);
    }
    // The order matters: distances are measured on the eroded area, and the regions are grown from
    // that distance field.
    if (!rcErodeWalkableArea(&context, config.walkableRadius, *compact) || !rcBuildDistanceField(&context, *compact) ||
        !rcBuildRegions(&context, *compact, config.borderSize, config.minRegionArea, config.mergeRegionArea)) {
        return result;
    }

    // 7. Contours.
    std::unique_ptr<rcContourSet, ContourSetDeleter> contours(rcAllocContourSet());
    // The flag splits long edges only along walls; edges shared by two regions are not split for
    // length.
    if (!contours || !rcBuildContours(&context, *compact, config.maxSimplificationError, config.maxEdgeLen, *contours,
                                      RC_CONTOUR_TESS_WALL_EDGES)) {
        return result;
    }

    // 8. Polygons and their flags.
    std::unique_ptr<rcPolyMesh, PolyMeshDeleter> polygons(rcAllocPolyMesh());
    if (!polygons || !rcBuildPolyMesh(&context, *contours, config.maxVertsPerPoly, *polygons)) {
        return result;
    }
    if (polygons->npolys < 1) {
        // Nothing walkable: Detour cannot make a tile of it.
        result.empty = true;
        return result;
    }
    for (int i = 0; i < polygons->npolys; ++i) {
        // Recast leaves polygon flags at zero, and Detour's standard query filter rejects a
        // polygon with no flags, so without this loop paths would find nothing to walk on.
        polygons->flags[i] = polygons->areas[i] == kNavigationWalkableArea ? kNavigationWalkableFlag : 0;
    }

    // 9. Detail mesh.
    std::unique_ptr<rcPolyMeshDetail, PolyMeshDetailDeleter> detail(rcAllocPolyMeshDetail());
    // The compact heightfield is still needed here, as the detail heights are sampled from it.
    if (!detail || !rcBuildPolyMeshDetail(&context, *polygons, *compact, config.detailSampleDist,
                                          config.detailSampleMaxError, *detail)) {
        return result;
    }

    // 10. Detour tile data.
    dtNavMeshCreateParams create;
    // Zeroing leaves the off-mesh connection pointers and ids, which are not set below, null.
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
    // Converted back from cells, so Detour sees the rounded sizes the mesh was built with: 18
    // cells of 0.1 give 1.8 for a requested 1.75.
    create.walkableHeight = float(config.walkableHeight) * config.ch;
    create.walkableRadius = float(config.walkableRadius) * config.cs;
    create.walkableClimb = float(config.walkableClimb) * config.ch;
    create.tileX = column;
    create.tileY = row;
    create.tileLayer = 0;
    // Taken from the polygon mesh rather than the config, because the vertices are relative to
    // these bounds, and Recast moves them inwards when a border is used.
    rcVcopy(create.bmin, polygons->bmin);
    rcVcopy(create.bmax, polygons->bmax);
    create.cs = config.cs;
    create.ch = config.ch;
    create.buildBvTree = true;
    unsigned char* tileData = nullptr;
    int tileDataSize = 0;
    // Detour copies the arrays into one block of its own, so the Recast meshes may be freed on
    // return.
    if (!dtCreateNavMeshData(&create, &tileData, &tileDataSize)) {
        return result;
    }
    // 13: the Recast results go with scope.
    result.data.reset(tileData);
    result.size = tileDataSize;
    return result;
}

}  // namespace detail

// Builds the whole bounds as a single tile at column 0, row 0. Every failure before `adopt`
// returns false without having touched the current mesh.
bool NavigationMeshGeometry::build(const NavigationMeshBuildParameters& parameters, const float* bounds,
                                   const float* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                                   std::span<const NavigationObstacleBox> obstacles) {
    if (!detail::validBuildInput(parameters, bounds, vertices, vertexCount, indexCount, indices != nullptr,
                                 obstacles)) {
        return false;
    }
    std::vector<uint32_t> triangles(static_cast<size_t>(indexCount));
    for (int i = 0; i < indexCount; ++i) {
        // With 4 vertices, index 4 is refused. With none, even index 0 is, so a null `vertices` is
        // never read.
        if (indices[i] >= vertexCount) {
            return false;
        }
        triangles[size_t(i)] = indices[i];
    }
    // 1. The configuration; 2-10 the tile.
    const rcConfig config = navigationBuildConfig(parameters, bounds);
    detail::TileBuild tile = detail::buildTileData(config, vertices, triangles, obstacles, 0, 0);
    if (!tile.data) {
        // Nothing walkable, or a failed step: the current mesh stays.
        return false;
    }
    // 11-12. The new mesh and query replace the current ones.
    return adopt(tile.data.release(), tile.size);
}

}  // namespace orvel
