#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include "orvel/core/LoadStatus.h"
#include "orvel/navigation/NavigationDebugDraw.h"

namespace orvel {

// The agent the navigation mesh is built for (world units and degrees).
struct NavigationMeshBuildParameters {
    float agentRadius = 1.0f;
    float agentHeight = 2.0f;
    float agentMaxClimb = 0.5f;
    float agentMaxSlope = 10.0f;
    // Side of a square tile (world units) in a tiled build; the tiles' grid starts at the bounds' min
    // x and z corner.
    float tileSize = 64.0f;
};

// The square tiles of a navigation mesh: where the grid starts (min x and z), the side of a tile
// (world units) and how many columns (along x) and rows (along z) of them it spans. A mesh of one
// untiled tile has one column and one row as wide as that tile.
struct NavigationTileGrid {
    float originX = 0.0f;
    float originZ = 0.0f;
    float tileSize = 0.0f;
    int columns = 1;
    int rows = 1;

    bool operator==(const NavigationTileGrid&) const = default;
};

// A tile of the grid, by column and row.
struct NavigationTileCoord {
    int column = 0;
    int row = 0;

    bool operator==(const NavigationTileCoord&) const = default;
};

// A box walkers keep out of, given by its corners (world units): a wall or a building the terrain's
// triangles do not show. Its footprint is cut out of the walkable ground it spans in height, and the
// mesh keeps the agent's radius away from it as from any edge.
struct NavigationObstacleBox {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};

// Area id of walkable polygons and the polygon flag they get.
inline constexpr unsigned char kNavigationWalkableArea = RC_WALKABLE_AREA;
inline constexpr unsigned short kNavigationWalkableFlag = 1;
// Node pool of every navigation query.
inline constexpr int kNavigationQueryNodes = 2048;
// Half-extents of the box in which the nearest polygon to a path's start or end is looked for.
inline constexpr float kNavigationSearchExtents[3] = {1.0f, 2.0f, 1.0f};

// The Recast configuration for `parameters` over `bounds` (min x, y, z, max x, y, z), computed in
// 32-bit floats.
rcConfig navigationBuildConfig(const NavigationMeshBuildParameters& parameters, const float* bounds);

struct DetourMeshDeleter {
    void operator()(dtNavMesh* mesh) const;
};
struct DetourQueryDeleter {
    void operator()(dtNavMeshQuery* query) const;
};

// One navigation mesh with its query. Never changed after construction: a geometry replaces the whole
// bundle, so a holder keeps a mesh and a query that belong together for as long as it holds them.
class NavigationMeshData {
public:
    // The query, locked while the handle lives. Detour keeps its search state inside the query object,
    // so only one thread at a time may use it.
    class LockedQuery {
    public:
        dtNavMeshQuery& operator*() const { return *query_; }
        dtNavMeshQuery* operator->() const { return query_; }

    private:
        friend class NavigationMeshData;
        LockedQuery(std::mutex& mutex, dtNavMeshQuery* query) : lock_(mutex), query_(query) {}
        std::unique_lock<std::mutex> lock_;
        dtNavMeshQuery* query_;
    };

    NavigationMeshData(std::unique_ptr<dtNavMesh, DetourMeshDeleter> mesh,
                       std::unique_ptr<dtNavMeshQuery, DetourQueryDeleter> query, const NavigationTileGrid& grid = {});
    NavigationMeshData(const NavigationMeshData&) = delete;
    NavigationMeshData& operator=(const NavigationMeshData&) = delete;

    const dtNavMesh& navigationMesh() const { return *mesh_; }
    LockedQuery lockQuery() const { return LockedQuery(queryMutex_, query_.get()); }
    // Distinct for every bundle ever made: cached drawing data compares it to notice a new mesh.
    uint64_t generation() const { return generation_; }
    // The first tile's data as Detour holds it (a single-tile mesh's only one).
    std::span<const uint8_t> tileData() const;
    // The grid the tiles lie on, and the tiles that hold polygons (a tile of nothing walkable is left
    // out), in rows from the grid's min z, each from its min x.
    const NavigationTileGrid& grid() const { return grid_; }
    std::vector<const dtMeshTile*> tiles() const;
    // Whether the grid has more than one tile: such a mesh is saved in the tiled layout.
    bool tiled() const { return grid_.columns * grid_.rows > 1; }

private:
    // Declared before the query so that the query is destroyed first.
    std::unique_ptr<dtNavMesh, DetourMeshDeleter> mesh_;
    mutable std::mutex queryMutex_;
    std::unique_ptr<dtNavMeshQuery, DetourQueryDeleter> query_;
    NavigationTileGrid grid_;
    uint64_t generation_;
};

class NavigationByteSource;

// A navigation mesh, of a single Detour tile or tiled, and its query. Loading, building and saving run on any
// thread; a load or build swaps in a complete new mesh-and-query bundle, and whoever is in the middle
// of a query keeps the bundle it started with.
//
// A tiled mesh (a multi-tile Detour mesh) holds a tile per square of its grid; its tiles are built
// side by side on as many threads as the build is given, and a part of it can be built again
// (`rebuildTiles`) while every other tile is kept as it was.
//
// File layout of a single tile (little-endian): Detour's 28-byte mesh parameter block (ignored when
// reading), the tile data size N (signed 32-bit), then N bytes of Detour tile data.
// File layout of a tiled mesh: the magic "ONVT", the layout version (32-bit, 1), the grid (origin x,
// origin z, tile size as floats; columns and rows, signed 32-bit), the tile count; then each tile:
// its column and row (signed 32-bit), its data size N and N bytes of Detour tile data, in the order of
// `NavigationMeshData::tiles`. Nothing follows the last tile.
class NavigationMeshGeometry {
public:
    static constexpr size_t kParameterBlockSize = 28;
    static constexpr size_t kHeaderSize = kParameterBlockSize + 4;
    // Largest tile accepted from a file; the game's tile is a few hundred kilobytes.
    static constexpr int64_t kMaxTileDataSize = int64_t(64) << 20;
    static constexpr uint8_t kTiledMagic[4] = {'O', 'N', 'V', 'T'};
    static constexpr uint32_t kTiledVersion = 1;
    static constexpr size_t kTiledHeaderSize = 4 + 4 + 3 * 4 + 3 * 4;
    static constexpr size_t kTiledTileHeaderSize = 3 * 4;
    // Most tiles along either side of a grid (a 1,024-unit map has 16 of the game's tiles a side).
    static constexpr int kMaxTilesPerSide = 1024;

    NavigationMeshGeometry() = default;
    NavigationMeshGeometry(const NavigationMeshGeometry&) = delete;
    NavigationMeshGeometry& operator=(const NavigationMeshGeometry&) = delete;

    // Reads a navigation mesh file. On failure the current mesh stays, and the status says why (a tile of
    // another Detour version is WrongVersion, one that contradicts itself Malformed).
    LoadStatus load(const std::filesystem::path& path);
    // The same from the bytes of a whole file.
    LoadStatus loadFromMemory(std::span<const uint8_t> file);
    // Writes the current mesh; false without a mesh or when the file cannot be written.
    bool save(const std::filesystem::path& path) const;
    // The bytes `save` would write; empty without a mesh.
    std::vector<uint8_t> saveToMemory() const;

    // Builds from a triangle soup: `bounds` is min x, y, z, max x, y, z; `vertices` holds
    // `vertexCount` points of three floats; `indices` holds `indexCount` indices, three per triangle.
    // `obstacles` are cut out of the walkable ground. Returns false, keeping the current mesh, when the
    // soup yields no polygons or is malformed (also an obstacle with a corner that is not finite or
    // whose min exceeds its max).
    bool build(const NavigationMeshBuildParameters& parameters, const float* bounds, const float* vertices,
               int vertexCount, const uint16_t* indices, int indexCount,
               std::span<const NavigationObstacleBox> obstacles = {});

    // Builds a tiled mesh over `bounds` (the grid starts at its min corner, tiles of
    // `parameters.tileSize`), each tile from the triangles that reach into it, on `threads` threads at
    // once (the calling thread among them). The same input gives the same mesh on any number of
    // threads. Returns false, keeping the current mesh, as `build` does, and when no tile has polygons
    // or the grid has more tiles and polygons than Detour's 32-bit polygon references can name.
    bool buildTiled(const NavigationMeshBuildParameters& parameters, const float* bounds, const float* vertices,
                    int vertexCount, const uint32_t* indices, int indexCount,
                    std::span<const NavigationObstacleBox> obstacles = {}, int threads = 1);
    // Builds again, from the changed soup, only the tiles whose build reads ground inside the box from
    // (minX, minZ) to (maxX, maxZ) (a tile reads some way beyond its edges, so a change near an edge
    // touches its neighbour too); every other tile is kept as it was. The new mesh replaces the current
    // one whole. Without a tiled mesh on the grid that `parameters` and `bounds` give, it builds the
    // whole mesh. Returns the tiles built, or -1 when the build failed (the current mesh stays).
    int rebuildTiles(const NavigationMeshBuildParameters& parameters, const float* bounds, const float* vertices,
                     int vertexCount, const uint32_t* indices, int indexCount, float minX, float minZ, float maxX,
                     float maxZ, std::span<const NavigationObstacleBox> obstacles = {}, int threads = 1);

    // The current mesh and query, or null before the first successful load or build.
    std::shared_ptr<const NavigationMeshData> data() const;
    bool hasMesh() const { return data() != nullptr; }
    // Makes `data` the current mesh and query, as a load or build would: a mesh built aside (on a
    // geometry of its own, from this one's data) is swapped in at a moment the owner chooses.
    void replaceData(std::shared_ptr<const NavigationMeshData> data);

    // The mesh's cached debug drawing; application thread only (see NavigationDebugBatches).
    NavigationDebugBatches& debugBatches() { return debugBatches_; }

private:
    bool adopt(unsigned char* tileData, int tileDataSize);
    // Takes the tiles (Detour tile data, each at its place in the header) into a new mesh on `grid`;
    // every tile's data is freed, taken or not. False when Detour refuses one.
    bool adoptTiles(const NavigationTileGrid& grid, std::vector<unsigned char*>& tiles, std::vector<int>& sizes);
    LoadStatus loadTiled(NavigationByteSource& source);
    std::vector<uint8_t> saveTiled(const NavigationMeshData& data) const;

    mutable std::mutex mutex_;
    std::shared_ptr<const NavigationMeshData> data_;
    // Declared last so that it goes first: the batches' buffers, then the mesh and its query.
    NavigationDebugBatches debugBatches_;
};

// Checks Detour tile data thoroughly enough that Detour can add it to a mesh and query it without
// reading or writing outside it: sizes, counts, and every index the tile holds. Says what is wrong.
// `grid`, when given, is the tiled mesh's: the tile must lie at a column and row of it, within its
// square; without it, the tile must be a single one at the grid's origin.
LoadStatus validateNavigationTileData(const uint8_t* data, size_t size, const NavigationTileGrid* grid = nullptr);

// The path of one unit: the polygon corridor of its last query and the smoothed points along it.
struct NavigationPath {
    static constexpr int kDefaultPolygons = 256;
    static constexpr int kDefaultPoints = 2048;

    explicit NavigationPath(int polygonSlots = kDefaultPolygons, int pointSlots = kDefaultPoints)
        : corridor(size_t(polygonSlots), 0), points(size_t(pointSlots), glm::vec3(0.0f)) {}

    std::vector<dtPolyRef> corridor;
    int corridorCount = 0;
    std::vector<glm::vec3> points;
    int pointCount = 0;
    // The mesh bundle the corridor's polygons belong to (its generation), 0 before the first query.
    uint64_t generation = 0;
    // Whether the corridor stops short of the end's polygon: the search ran out of nodes or the
    // corridor of room (a long way over many small polygons), or the end cannot be reached. The rest
    // of the way is asked for from the path's end.
    bool partial = false;
};

// The polygon nearest to `position` within `kNavigationSearchExtents`, with the nearest point on it in
// `nearest`, or 0. Detour gathers candidates through bounding boxes that are quantised coarsely and
// clamped to the tile's bounds, so it also returns polygons well outside the box (any distance below a
// flat tile, for one), and which ones depends on how the mesh is cut into tiles; those are dropped here.
// Paths start and end, and crowd agents stand, on the polygon this finds.
dtPolyRef nearestNavigationPolygon(const dtNavMeshQuery& query, const dtQueryFilter& filter, const float* position,
                                   float* nearest);

// Step between two path points, in world units.
inline constexpr float kNavigationPathStep = 0.05f;

// Most points a path of `findPath` is given room for by `densePathPoints`: 3,200 units of path, more
// than twice the diagonal of a 1,024-unit map, in 0.8 MB.
inline constexpr int kMaxDensePathPoints = 1 << 16;

// The point slots `findPath` needs to reach the end of the straight path through `corners` (the
// points of `findStraightPath` for the same start and end): its length along the ground in steps, with
// room for the steps that round its corners, and never more than kMaxDensePathPoints. A path of
// NavigationPath::kDefaultPoints covers about 100 units only.
int densePathPoints(std::span<const glm::vec3> corners);

// Fills `path` with the way from `start` to `end` on `geometry`: the polygon corridor, then points
// 0.05 units apart along the straight path, each lifted onto the mesh, as many as `path.points` holds
// (size it with `densePathPoints`). Empty (no points) when there is no mesh or no polygon near the
// start or the end.
void findPath(NavigationPath& path, const NavigationMeshGeometry& geometry, const glm::vec3& start,
              const glm::vec3& end);
// The same on one mesh-and-query bundle.
void findPath(NavigationPath& path, const NavigationMeshData* data, const glm::vec3& start, const glm::vec3& end);

// The same corridor as `findPath`, and as points only the corners of Detour's straight path along it:
// the start, every point where the way turns, and the end. A walker follows these; no point of the
// corridor between them is looked at, so the query costs a small part of `findPath`'s.
void findStraightPath(NavigationPath& path, const NavigationMeshGeometry& geometry, const glm::vec3& start,
                      const glm::vec3& end);
void findStraightPath(NavigationPath& path, const NavigationMeshData* data, const glm::vec3& start,
                      const glm::vec3& end);

}  // namespace orvel
