// The tiled navigation mesh: tiles built side by side give the mesh one thread gives, paths and the
// crowd go from tile to tile as over one, a rebuild after an edit builds only the tiles the edit
// reaches, and the tiled file's reader takes back what was saved and refuses cut or malformed files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "orvel/navigation/NavigationCrowd.h"
#include "tests/navigation/NavigationTestSupport.h"
#include "tests/navigation/TiledSoup.h"

using namespace orvel;
using testsupport::wideHeightGridSoup;
using testsupport::WideTriangleSoup;

namespace {

// 60 units across in tiles of 16: a grid of 4 by 4, the last column and row partly beyond the ground.
constexpr int kSide = 61;
constexpr float kTileSize = 16.0f;

// Its bounds reach 3 units up, as the terrain's span its whole height range, so that an edit that
// raises the ground keeps them.
WideTriangleSoup flatGround() {
    WideTriangleSoup soup = wideHeightGridSoup(kSide, [](float, float) { return 0.0f; });
    // Index 4 is the upper y bound. It equals the height of the block that the rebuild test
    // raises, so the edited ground still fits these bounds.
    soup.bounds[4] = 3.0f;
    return soup;
}

WideTriangleSoup hills() {
    // Heights stay within 0.8 of zero and the steepest slope is 0.8 * 0.21 = 0.168, about 9.5
    // degrees.
    return wideHeightGridSoup(kSide, [](float x, float z) { return 0.8f * std::sin(x * 0.21f) * std::cos(z * 0.17f); });
}

// Goes by pointCount and not by the size of the points array, which the tests treat as possibly
// longer. No points or a single one give 0.
float length(const NavigationPath& path) {
    float sum = 0.0f;
    for (int i = 1; i < path.pointCount; ++i) sum += glm::distance(path.points[size_t(i - 1)], path.points[size_t(i)]);
    return sum;
}

// The tile of a polygon, as (column, row).
std::pair<int, int> tileOf(const NavigationMeshData& data, dtPolyRef polygon) {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    // A reference the mesh does not know gives (-1, -1), which cannot be mistaken for a grid tile
    // because columns and rows start at 0.
    if (dtStatusFailed(data.navigationMesh().getTileAndPolyByRef(polygon, &tile, &poly))) return {-1, -1};
    return {tile->header->x, tile->header->y};
}

// What a tile's build decided, without the links Detour writes into it when the tile joins a mesh.
std::vector<uint8_t> tileShape(const dtMeshTile& tile) {
    std::vector<uint8_t> shape;
    // Appends raw bytes without separators. That is unambiguous because the header goes first and
    // carries the counts of the parts that follow.
    auto add = [&shape](const void* bytes, size_t size) {
        const auto* raw = static_cast<const uint8_t*>(bytes);
        shape.insert(shape.end(), raw, raw + size);
    };
    const dtMeshHeader& header = *tile.header;
    add(&header, sizeof(header));
    add(tile.verts, sizeof(float) * 3 * size_t(header.vertCount));
    // Takes the polygons field by field because dtPoly also holds the index of its first link,
    // which Detour fills in when the tile joins a mesh.
    for (int i = 0; i < header.polyCount; ++i) {
        add(tile.polys[i].verts, sizeof(tile.polys[i].verts));
        add(tile.polys[i].neis, sizeof(tile.polys[i].neis));
    }
    add(tile.detailVerts, sizeof(float) * 3 * size_t(header.detailVertCount));
    add(tile.detailTris, 4 * size_t(header.detailTriCount));
    return shape;
}

// The shapes keep the order of tiles(), so two lists can be compared index by index.
std::vector<std::vector<uint8_t>> shapes(const NavigationMeshGeometry& geometry) {
    std::vector<std::vector<uint8_t>> all;
    for (const dtMeshTile* tile : geometry.data()->tiles()) all.push_back(tileShape(*tile));
    return all;
}

TEST(TiledNavigationMesh, LaysItsTilesOnTheGridOfItsBounds) {
    NavigationMeshGeometry geometry;
    ASSERT_TRUE(testsupport::buildTiled(geometry, flatGround(), kTileSize));
    const auto data = geometry.data();
    EXPECT_TRUE(data->tiled());
    EXPECT_EQ(data->grid().columns, 4);
    EXPECT_EQ(data->grid().rows, 4);
    EXPECT_FLOAT_EQ(data->grid().originX, -30.0f);
    EXPECT_NEAR(data->grid().tileSize, kTileSize, 1e-4f);
    const auto tiles = data->tiles();
    ASSERT_EQ(tiles.size(), 16u);
    // Tiles come row by row: index 6 is column 2, row 1. The ground reaches into all 16 cells, so
    // there is no gap in the order.
    for (size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i]->header->x, int(i % 4));
        EXPECT_EQ(tiles[i]->header->y, int(i / 4));
    }
}

TEST(TiledNavigationMeshConcurrent, TilesBuiltSideBySideGiveTheMeshOfOneThread) {
    const WideTriangleSoup ground = hills();
    NavigationMeshGeometry alone, together;
    ASSERT_TRUE(testsupport::buildTiled(alone, ground, kTileSize, 1));
    ASSERT_TRUE(testsupport::buildTiled(together, ground, kTileSize, 3));
    // Compares whole files, so neither the content of a tile nor the order of the tiles may depend
    // on which one is finished first.
    EXPECT_EQ(alone.saveToMemory(), together.saveToMemory());
}

TEST(TiledNavigationMesh, PathsCrossTilesWithoutASeam) {
    struct Case {
        const char* name;
        WideTriangleSoup ground;
        glm::vec3 from, to;
        // The fewest different tiles the corridor must touch. Each case runs from x of about -27
        // to 27 over the tile edges at -14, 2 and 18, and so through four columns.
        size_t minTiles;
    };
    const Case cases[] = {
        {"flat, corner to corner", flatGround(), {-27.0f, 0.0f, -27.0f}, {27.0f, 0.0f, 25.0f}, 4},
        {"flat, along a row of tiles", flatGround(), {-27.0f, 0.0f, -1.0f}, {27.0f, 0.0f, 1.0f}, 4},
        {"hills", hills(), {-26.0f, 0.0f, 20.0f}, {26.0f, 0.0f, -22.0f}, 4},
    };
    for (const Case& c : cases) {
        NavigationMeshGeometry geometry;
        ASSERT_TRUE(testsupport::buildTiled(geometry, c.ground, kTileSize)) << c.name;
        const auto data = geometry.data();
        NavigationPath dense, corners;
        findPath(dense, geometry, c.from, c.to);
        findStraightPath(corners, geometry, c.from, c.to);
        ASSERT_GT(corners.pointCount, 1) << c.name;
        const glm::vec3 last = corners.points[size_t(corners.pointCount - 1)];
        // Measures on the ground plane only: the goals are given at y = 0, while the surface of
        // the hills lies above or below that.
        EXPECT_LT(glm::length(glm::vec2(last.x - c.to.x, last.z - c.to.z)), 0.05f) << c.name << ": arrives";
        std::set<std::pair<int, int>> crossed;
        for (int i = 0; i < corners.corridorCount; ++i) crossed.insert(tileOf(*data, corners.corridor[size_t(i)]));
        EXPECT_GE(crossed.size(), c.minTiles) << c.name;
        // The first letter of the name picks the flat cases, so renaming a case can switch this
        // check on or off. On the hills the way also goes up and down, and the straight line is no
        // measure for it. Corner to corner the line is about 74.97, which allows a path of about
        // 75.34.
        if (c.name[0] == 'f') {
            // Flat ground: the way is as short as the straight line, with no way round where tiles meet.
            EXPECT_LT(length(corners), glm::distance(c.from, c.to) * 1.005f) << c.name;
        }
        // The dense path's steps stay on the mesh from end to end.
        ASSERT_GT(dense.pointCount, 2) << c.name;
        const glm::vec3 end = dense.points[size_t(dense.pointCount - 1)];
        EXPECT_LT(glm::length(glm::vec2(end.x - c.to.x, end.z - c.to.z)), 0.05f) << c.name;
        for (int i = 1; i < dense.pointCount; ++i) {
            // A gap or a jump where two tiles meet would show as one long step between
            // neighbouring points.
            ASSERT_LT(glm::distance(dense.points[size_t(i - 1)], dense.points[size_t(i)]), 0.2f)
                << c.name << " at point " << i;
        }
    }
}

TEST(TiledNavigationMesh, TheCrowdWalksAcrossTiles) {
    NavigationMeshGeometry geometry;
    ASSERT_TRUE(testsupport::buildTiled(geometry, flatGround(), kTileSize));
    NavigationCrowd crowd;
    // The crowd needs its mesh before an agent can be placed on it, so bind comes before add.
    crowd.bind(geometry.data());
    const glm::vec3 from{-26.0f, 0.0f, -3.0f}, to{26.0f, 0.0f, 3.0f};
    NavigationAgent agent = crowd.add(from, {});
    ASSERT_TRUE(crowd.alive(agent));
    NavigationPath path;
    findStraightPath(path, geometry, from, to);
    // Four columns are crossed and a polygon belongs to one tile, so the corridor has at least
    // four polygons.
    ASSERT_GT(path.corridorCount, 3);
    ASSERT_TRUE(crowd.walk(agent, to, {path.corridor.data(), size_t(path.corridorCount)}));
    glm::vec3 position = from;
    constexpr float kStep = 1.0f / 30.0f;
    const float distance = glm::distance(from, to);
    // At its full speed the walk takes distance / 3 seconds; a seam that stops or turns it takes longer.
    const int steps = int(distance / 3.0f * 1.15f / kStep);
    int slowSteps = 0;
    for (int i = 0; i < steps && glm::distance(position, to) > 0.3f; ++i) {
        // The test owns the position and the crowd the velocity. Each step hands over the current
        // position, lets the crowd update and then moves by the velocity it gives; without place
        // the crowd would not be told where the body went.
        crowd.place(agent, position);
        crowd.update(kStep);
        ASSERT_TRUE(crowd.alive(agent)) << "lost at step " << i << " at x " << position.x;
        const glm::vec3 velocity = crowd.velocity(agent);
        // Leaves out the first 16 steps, about half a second, for speeding up, and the last 3
        // units for braking. In between, anything under 2.5 of the full 3 units a second counts as
        // slow.
        if (i > 15 && glm::length(velocity) < 2.5f && glm::distance(position, to) > 3.0f) ++slowSteps;
        position += velocity * kStep;
    }
    EXPECT_LT(glm::distance(position, to), 0.3f);
    EXPECT_EQ(slowSteps, 0) << "the agent slowed down on its way";
}

// A body comes down onto the ground: an agent added above the mesh, within the reach in which the path
// query finds the polygon beneath (a soldier dropped onto the ground, ordered before it lands), stands
// in the crowd and walks, on tiles as on a single tile; higher up it finds no place.
TEST(TiledNavigationMesh, AnAgentAddedAboveTheGroundWithinThePathsReachJoinsTheCrowdAndWalks) {
    struct Case {
        const char* name;
        bool tiled;
        float above;
        bool joins;
    };
    // Just inside the vertical reach of the path query. It is derived from the shared constant, so
    // the cases follow when the reach changes.
    constexpr float kWithinReach = kNavigationSearchExtents[1] - 0.25f;
    const Case cases[] = {
        {"single tile, on the ground", false, 0.0f, true},
        {"single tile, coming down", false, kWithinReach, true},
        {"tiles, on the ground", true, 0.0f, true},
        {"tiles, coming down", true, kWithinReach, true},
        {"tiles, far above", true, kNavigationSearchExtents[1] + 1.0f, false},
    };
    for (const Case& c : cases) {
        NavigationMeshGeometry geometry;
        if (c.tiled) {
            ASSERT_TRUE(testsupport::buildTiled(geometry, flatGround(), kTileSize)) << c.name;
        } else {
            ASSERT_TRUE(testsupport::build(geometry, testsupport::flatSquare(kSide))) << c.name;
        }
        NavigationCrowd crowd;
        crowd.bind(geometry.data());
        // From one tile into the next, as in the battle that found this.
        const glm::vec3 ground{-5.6f, 0.0f, -12.0f}, to{-5.6f, 0.0f, 12.0f};
        glm::vec3 position = ground + glm::vec3(0.0f, c.above, 0.0f);
        const NavigationAgent agent = crowd.add(position, {});
        NavigationPath path;
        findStraightPath(path, geometry, position, to);
        // Both answers are held against the same expectation: if the crowd and the path query
        // reached down differently, an agent could have a path but no place in the crowd, or the
        // reverse.
        EXPECT_EQ(crowd.alive(agent), c.joins) << c.name;
        EXPECT_EQ(path.pointCount > 0, c.joins) << c.name << ": the crowd reaches as far down as the path query";
        // The far-above case ends here. The other conditions stop a case whose expectations have
        // just failed from walking without an agent or a path.
        if (!c.joins || !crowd.alive(agent) || path.pointCount == 0) continue;
        ASSERT_TRUE(crowd.walk(agent, to, {path.corridor.data(), size_t(path.corridorCount)})) << c.name;
        constexpr float kStep = 1.0f / 30.0f;
        constexpr float kComingDown = 2.0f;  // units a second, as a body settles onto the ground
        const int steps = int(glm::distance(ground, to) / 3.0f * 1.15f / kStep);
        for (int i = 0; i < steps && glm::distance(position, to) > 0.3f; ++i) {
            crowd.place(agent, position);
            crowd.update(kStep);
            ASSERT_TRUE(crowd.alive(agent)) << c.name << ": lost at step " << i;
            const glm::vec3 velocity = crowd.velocity(agent);
            // The vertical part of the velocity is dropped, since the fall is made by hand in the
            // next line and stops at the ground, y = 0. The distance to the goal includes height,
            // so the body must also have come down to arrive.
            position += glm::vec3(velocity.x, 0.0f, velocity.z) * kStep;
            position.y = std::max(0.0f, position.y - kComingDown * kStep);
        }
        EXPECT_LT(glm::distance(position, to), 0.3f) << c.name << ": it walks to its goal";
    }
}

TEST(TiledNavigationMesh, ARebuildBuildsOnlyTheTilesAnEditReaches) {
    struct Case {
        const char* name;
        float minX, minZ, maxX, maxZ;
        int tiles;
    };
    // Tile edges lie at x, z = -30, -14, 2 and 18; a tile's build reads 4/3 units past its edges.
    const Case cases[] = {
        {"inside one tile", -9.0f, -9.0f, -5.0f, -5.0f, 1},
        {"across the edge of two", 0.0f, -9.0f, 4.0f, -5.0f, 2},
        {"beside an edge, within the next tile's reach", 2.5f, -9.0f, 3.5f, -5.0f, 2},
        {"where four meet", 0.0f, 0.0f, 4.0f, 4.0f, 4},
        {"beside the ground", 50.0f, 50.0f, 60.0f, 60.0f, 0},
    };
    for (const Case& c : cases) {
        WideTriangleSoup ground = flatGround();
        NavigationMeshGeometry geometry;
        ASSERT_TRUE(testsupport::buildTiled(geometry, ground, kTileSize)) << c.name;
        const auto before = geometry.data();
        // A block too high to climb where the edit is.
        for (size_t i = 0; i < ground.vertices.size(); i += 3) {
            const float x = ground.vertices[i], z = ground.vertices[i + 2];
            // Raises the vertices within the rectangle, edges included. The last case matches
            // none, so its ground stays unchanged.
            if (x >= c.minX && x <= c.maxX && z >= c.minZ && z <= c.maxZ) ground.vertices[i + 1] = 3.0f;
        }
        NavigationMeshBuildParameters parameters;
        parameters.tileSize = kTileSize;
        // Takes the whole edited ground along with the rectangle that was edited, and returns how
        // many tiles it built. The tile size must be that of the first build, or the new tiles
        // would not fit the grid.
        const int rebuilt =
            geometry.rebuildTiles(parameters, ground.bounds, ground.vertices.data(), ground.vertexCount(),
                                  ground.indices.data(), ground.indexCount(), c.minX, c.minZ, c.maxX, c.maxZ);
        EXPECT_EQ(rebuilt, c.tiles) << c.name;
        if (c.tiles > 0) {
            EXPECT_NE(geometry.data(), before) << c.name;
        }
        // As if the whole mesh had been built from the edited ground.
        NavigationMeshGeometry whole;
        ASSERT_TRUE(testsupport::buildTiled(whole, ground, kTileSize)) << c.name;
        const auto rebuiltShapes = shapes(geometry), wholeShapes = shapes(whole);
        ASSERT_EQ(rebuiltShapes.size(), wholeShapes.size()) << c.name;
        for (size_t i = 0; i < wholeShapes.size(); ++i) {
            // Compares shapes and not saved bytes, because the links Detour writes depend on the
            // order in which tiles join the mesh, and a rebuild adds them in another order than a
            // full build.
            EXPECT_TRUE(rebuiltShapes[i] == wholeShapes[i]) << c.name << ": tile " << i;
        }
        NavigationPath a, b;
        // The shapes leave the links out, so a path over several tiles checks that rebuilt tiles
        // are connected to their neighbours again.
        findStraightPath(a, geometry, {-20.0f, 0.0f, -7.0f}, {20.0f, 0.0f, 2.0f});
        findStraightPath(b, whole, {-20.0f, 0.0f, -7.0f}, {20.0f, 0.0f, 2.0f});
        ASSERT_GT(a.pointCount, 1) << c.name;
        // Compares only the first pointCount entries; what the arrays hold beyond them is no part
        // of the path.
        EXPECT_EQ(std::vector<glm::vec3>(a.points.begin(), a.points.begin() + a.pointCount),
                  std::vector<glm::vec3>(b.points.begin(), b.points.begin() + b.pointCount))
            << c.name;
    }
}

class TiledNavigationMeshFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::buildTiled(built, hills(), kTileSize));
        file = built.saveToMemory();
        ASSERT_GT(file.size(), NavigationMeshGeometry::kTiledHeaderSize);
    }

    std::filesystem::path write(const std::vector<uint8_t>& bytes) {
        const auto path = directory.path() / "tiled.navmesh";
        EXPECT_TRUE(writeFile(path, bytes.data(), bytes.size()));
        return path;
    }

    // Where the first tile's record and the second tile's record start.
    static constexpr size_t kFirstRecord = NavigationMeshGeometry::kTiledHeaderSize;
    // A tile's record holds its column at 0, its row at 4 and the byte size of its data at 8. The
    // data follows the record's header, and the next record follows the data.
    size_t secondRecord() const {
        int32_t size;
        std::memcpy(&size, file.data() + kFirstRecord + 8, 4);
        return kFirstRecord + NavigationMeshGeometry::kTiledTileHeaderSize + size_t(size);
    }

    testsupport::TempDir directory;
    NavigationMeshGeometry built;
    std::vector<uint8_t> file;
};

TEST_F(TiledNavigationMeshFile, SavesEveryTileAndLoadsThemBack) {
    // A tiled file starts with this magic, where a single-tile file has the x of its minimum
    // corner.
    EXPECT_EQ(0, std::memcmp(file.data(), NavigationMeshGeometry::kTiledMagic, 4));
    const auto path = directory.path() / "saved.navmesh";
    ASSERT_TRUE(built.save(path));
    // The first round reads from disk and the second from memory, and both must give the same
    // mesh.
    for (int reader = 0; reader < 2; ++reader) {
        NavigationMeshGeometry loaded;
        ASSERT_TRUE(reader == 0 ? loaded.load(path) : loaded.loadFromMemory(file));
        EXPECT_EQ(loaded.data()->grid(), built.data()->grid());
        EXPECT_TRUE(shapes(loaded) == shapes(built));
        // Saving what was loaded must reproduce the file byte for byte, so repeated loading and
        // saving does not alter it.
        EXPECT_EQ(loaded.saveToMemory(), file);
        NavigationPath a, b;
        findPath(a, built, {-26.0f, 0.0f, 20.0f}, {26.0f, 0.0f, -22.0f});
        findPath(b, loaded, {-26.0f, 0.0f, 20.0f}, {26.0f, 0.0f, -22.0f});
        ASSERT_GT(a.pointCount, 0);
        EXPECT_EQ(std::vector<glm::vec3>(a.points.begin(), a.points.begin() + a.pointCount),
                  std::vector<glm::vec3>(b.points.begin(), b.points.begin() + b.pointCount));
    }
}

void setInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}
void setFloat(std::vector<uint8_t>& bytes, size_t offset, float value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

TEST_F(TiledNavigationMeshFile, CutAndMalformedFilesAreRefusedAndKeepTheCurrentMesh) {
    struct Broken {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        LoadFailure reason = LoadFailure::Malformed;
    };
    const size_t second = secondRecord();
    const size_t firstTile = kFirstRecord + NavigationMeshGeometry::kTiledTileHeaderSize;
    // The header has the version at 4, the origin from 8, the tile size at 16, columns at 20, rows
    // at 24 and the tile count at 28. The grid is 4 by 4, so 17 tiles are one too many and column
    // 4 is the first outside. Writing column 0 into the second record names tile (0, 0) twice. A
    // tile size of 15 is a sound number by itself but disagrees with the tiles' own data.
    const Broken cases[] = {
        {"magic alone", [](auto& b) { b.resize(4); }, LoadFailure::Truncated},
        {"cut in the header", [](auto& b) { b.resize(20); }, LoadFailure::Truncated},
        {"cut in a tile's record", [](auto& b) { b.resize(kFirstRecord + 6); }, LoadFailure::Truncated},
        {"cut in the first tile", [=](auto& b) { b.resize(firstTile + 100); }, LoadFailure::Truncated},
        {"cut between tiles", [=](auto& b) { b.resize(second); }, LoadFailure::Truncated},
        {"last byte missing", [](auto& b) { b.pop_back(); }, LoadFailure::Truncated},
        {"a byte after the last tile", [](auto& b) { b.push_back(0); }},
        {"another version", [](auto& b) { setInt32(b, 4, 2); }, LoadFailure::WrongVersion},
        {"no columns", [](auto& b) { setInt32(b, 20, 0); }},
        {"too many rows", [](auto& b) { setInt32(b, 24, NavigationMeshGeometry::kMaxTilesPerSide + 1); }},
        {"no tiles", [](auto& b) { setInt32(b, 28, 0); }},
        {"more tiles than the grid holds", [](auto& b) { setInt32(b, 28, 17); }},
        {"a tile size of nothing", [](auto& b) { setFloat(b, 16, 0.0f); }},
        {"a NaN origin", [](auto& b) { setFloat(b, 8, NAN); }},
        {"a grid beyond the coordinates", [](auto& b) { setFloat(b, 16, 1.0e5f); }},
        {"another tile size", [](auto& b) { setFloat(b, 16, 15.0f); }},
        {"a tile beyond the grid", [](auto& b) { setInt32(b, kFirstRecord, 4); }},
        {"a negative row", [](auto& b) { setInt32(b, kFirstRecord + 4, -1); }},
        {"the same tile twice", [=](auto& b) { setInt32(b, second, 0); }},
        {"a record that names another tile than its data", [](auto& b) { setInt32(b, kFirstRecord, 1); }},
        {"a negative tile size", [](auto& b) { setInt32(b, kFirstRecord + 8, -5); }},
        {"an absurd tile size", [](auto& b) { setInt32(b, kFirstRecord + 8, INT32_MAX); }, LoadFailure::TooLarge},
        {"a tile larger than the rest", [=](auto& b) { setInt32(b, kFirstRecord + 8, int32_t(b.size())); },
         LoadFailure::Truncated},
        {"a tile's wrong magic", [=](auto& b) { b[firstTile] ^= 1; }, LoadFailure::WrongFormat},
        {"a tile's layer", [=](auto& b) { setInt32(b, firstTile + offsetof(dtMeshHeader, layer), 1); }},
        {"a link out of a tile's corner",
         [=, this](auto& b) {
             const dtMeshHeader* header = built.data()->tiles()[0]->header;
             // Skips the tile's header and its vertices, each padded to four bytes, to reach the
             // first polygon. The vertex count is read from the undamaged mesh.
             const size_t polys = firstTile + ((sizeof(dtMeshHeader) + 3) & ~size_t(3)) +
                                  ((sizeof(float) * 3 * size_t(header->vertCount) + 3) & ~size_t(3));
             // DT_EXT_LINK marks an edge as leading into another tile, and the low bits give the
             // side. Detour numbers eight directions, with the odd ones at the corners, and no
             // edge of a polygon can lead out through a corner.
             const uint16_t corner = DT_EXT_LINK | 1;
             std::memcpy(b.data() + polys + offsetof(dtPoly, neis), &corner, 2);
         }},
    };
    for (const Broken& broken : cases) {
        std::vector<uint8_t> bytes = file;
        broken.damage(bytes);
        NavigationMeshGeometry geometry;
        // Holds a tiled mesh of other ground than the file's, so a load that wrongly went through
        // would replace it and be noticed by the last check.
        ASSERT_TRUE(testsupport::buildTiled(geometry, flatGround(), kTileSize));
        const auto before = geometry.data();
        EXPECT_EQ(geometry.load(write(bytes)).failure(), broken.reason) << broken.name;
        EXPECT_EQ(geometry.loadFromMemory(bytes).failure(), broken.reason) << broken.name;
        EXPECT_EQ(geometry.data(), before) << broken.name;
    }
}

}  // namespace
