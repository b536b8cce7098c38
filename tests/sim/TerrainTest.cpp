/*
 * Builds small height files in memory, writes them to a temporary directory and checks what
 * Terrain makes of them: tile heights and boxes, the navigation geometry, collision objects, ray
 * hits and the drawn bounds. The tests that load files share a fixture which owns the directory
 * and the reader, while the others use a fresh, flat terrain. Numbers are spelled out for a grid
 * of 46 × 46 samples, one unit apart and centred on the origin, cut into 3 × 3 tiles of 16 × 16
 * samples that share their border rows and columns. Terrains given no physics world check heights
 * and geometry alone; with one, its collision objects are checked too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>
#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "halvo/sim/Terrain.h"
#include "halvo/view/WorldDrawing.h"
#include "orvel/core/FileIO.h"
#include "orvel/core/LoadStatus.h"
#include "orvel/physics/PhysicsWorld.h"
#include "orvel/render/DebugLineRenderer.h"
#include "support/CapturedLog.h"
#include "support/RecordingLines.h"
#include "support/TempDir.h"
#include "tests/assets/HeightFileBuilder.h"

using halvo::Terrain;
using halvo::TerrainTile;
using testsupport::RecordingLines;

namespace {

// 46: three tiles of 15 steps each, plus the closing sample (3 × 15 + 1).
constexpr uint32_t kSide = Terrain::kSamplesPerSide;
// A byte spans the height range 0 to 2 that the tests build their terrains with, so one step is 2
// / 255 and the byte 255 lands exactly on the top.
constexpr float kHeightOf255 = 2.0f;

std::vector<uint8_t> samples(uint8_t value) { return std::vector<uint8_t>(Terrain::kSampleCount, value); }

// An ".hff" file of the terrain's samples, `width` wide.
std::vector<uint8_t> hffFile(const std::vector<uint8_t>& data, uint32_t width = kSide, uint8_t fill = 0) {
    // The height stays at kSide whatever the width, so a width of 45 describes a field of 45 × 46,
    // which is not square.
    return testsupport::hffFile(data, width, kSide, fill);
}

// GoogleTest makes a new fixture for each test, so a file written by one test is not there for the
// next.
class TerrainFiles : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::filesystem::path path = directory.path() / name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the path is handed to a reader. Binary mode keeps a sample of value 10 from
        // being widened to a line break on Windows.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // The extension in `name` decides how the terrain reads the bytes, so the same samples can be
    // tried as ".raw", ".hff" or something else.
    bool load(Terrain& terrain, const std::string& name, const std::vector<uint8_t>& bytes) {
        return terrain.load(reader, write(name, bytes));
    }

    testsupport::TempDir directory;
    orvel::FileReader reader;
};

// Box tops row by row, with the column running fastest: tile (c, r) is at r * 3 + c. Comparing the
// whole list with nine equal values checks every tile at once.
std::vector<float> tileTops(const Terrain& terrain) {
    std::vector<float> tops;
    for (uint32_t r = 0; r < Terrain::kTilesPerSide; ++r) {
        for (uint32_t c = 0; c < Terrain::kTilesPerSide; ++c) tops.push_back(terrain.tile(c, r).boundsMax.y);
    }
    return tops;
}

TEST_F(TerrainFiles, FileFormatCases) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool loads;
        float top;  // every tile's maxHeight and box top afterwards
    };
    std::vector<uint8_t> shortHff = hffFile(samples(255));
    // The header still describes the full grid, but the last sample is gone.
    shortHff.resize(shortHff.size() - 1);
    // A raw file must hold exactly 46 × 46 = 2116 bytes, so 2115 and 2117 both fail. The 63 bytes
    // of "header-only.hff" are one short of the 64-byte header.
    const Case cases[] = {
        {"all255.raw", samples(255), true, kHeightOf255},
        {"short.raw", std::vector<uint8_t>(Terrain::kSampleCount - 1, 255), false, 0.0f},
        {"long.raw", std::vector<uint8_t>(Terrain::kSampleCount + 1, 255), false, 0.0f},
        {"all255.hff", hffFile(samples(255)), true, kHeightOf255},
        {"garbage-header.hff", hffFile(samples(255), kSide, 0xA5), true, kHeightOf255},
        {"width45.hff", hffFile(samples(255), 45), false, 0.0f},
        {"short.hff", shortHff, false, 0.0f},
        {"header-only.hff", std::vector<uint8_t>(63, 0), false, 0.0f},
        // Any other extension, the upper-case one too, reads nothing and succeeds.
        {"all255.HFF", hffFile(samples(255)), true, 0.0f},
        {"all255.bin", samples(255), true, 0.0f},
    };
    for (const Case& c : cases) {
        // A new terrain for each case starts flat, so a top of 0 afterwards shows that the file
        // left no heights behind.
        Terrain terrain(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
        EXPECT_EQ(load(terrain, c.name, c.bytes), c.loads) << c.name;
        for (uint32_t r = 0; r < Terrain::kTilesPerSide; ++r) {
            for (uint32_t col = 0; col < Terrain::kTilesPerSide; ++col) {
                EXPECT_FLOAT_EQ(terrain.tile(col, r).boundsMax.y, c.top) << c.name;
                EXPECT_FLOAT_EQ(terrain.tile(col, r).boundsMin.y, 0.0f) << c.name;
            }
        }
        if (c.loads && c.top > 0.0f) {
            for (uint32_t r = 0; r < Terrain::kTilesPerSide; ++r) {
                for (uint32_t col = 0; col < Terrain::kTilesPerSide; ++col) {
                    EXPECT_FLOAT_EQ(terrain.tile(col, r).maxHeight, kHeightOf255) << c.name;
                }
            }
        }
    }
}

TEST_F(TerrainFiles, AMissingOrBrokenFileKeepsBoundsAndShapes) {
    auto physics = std::make_shared<orvel::PhysicsWorld>(nullptr, nullptr);
    Terrain terrain(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, physics);
    ASSERT_TRUE(load(terrain, "all255.raw", samples(255)));
    // Kept only to compare addresses: a failed load must leave the very same shape in place, not
    // an equal one built again.
    const btCollisionShape* shape = terrain.tile(1, 1).heightShape.get();
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        orvel::LoadFailure reason;  // logged with the file
    };
    // Every file here holds zeros or no samples at all, so a height taken over by mistake would
    // pull a tile's top below 2. A side of 10 samples makes 9 steps and one of 4098 makes 4097,
    // and neither divides by a tile's 15.
    const Case cases[] = {
        // Not square.
        {"width45.hff", hffFile(samples(0), 45), orvel::LoadFailure::Malformed},
        {"short.raw", std::vector<uint8_t>(101, 0), orvel::LoadFailure::Malformed},
        // Square, but no whole number of tiles.
        {"side10.raw", std::vector<uint8_t>(100, 0), orvel::LoadFailure::Unsupported},
        {"side4098.hff", testsupport::hffFile({}, 4098, 4098), orvel::LoadFailure::Unsupported},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the counts below cover this one load: a single error line
        // and nothing beside it.
        testsupport::CapturedLog log;
        EXPECT_FALSE(load(terrain, c.name, c.bytes)) << c.name;
        EXPECT_EQ(tileTops(terrain), std::vector<float>(9, kHeightOf255)) << c.name;
        EXPECT_EQ(terrain.tile(1, 1).heightShape.get(), shape) << c.name;
        const std::string line =
            "Terrain: loading " + (directory.path() / c.name).string() + " failed: " + orvel::loadFailureText(c.reason);
        EXPECT_EQ(log.linesWith({"error", line}).size(), 1u) << line << "\n" << log.text();
        EXPECT_EQ(log.lines().size(), 1u) << log.text();
    }
    // A file cut short after its header: nothing of it is taken, not even the samples that arrived
    // (the collision shapes read the heights in place).
    std::vector<uint8_t> cut = hffFile(samples(0));
    // Leaves the 64-byte header and 1000 of the 2116 samples. They are 0 where the terrain holds
    // 255, so a single one copied would show.
    cut.resize(64 + 1000);
    EXPECT_FALSE(load(terrain, "cut.hff", cut));
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 3; ++c) {
            const auto& heights = terrain.tile(c, r).heights;
            EXPECT_TRUE(std::all_of(heights.begin(), heights.end(), [](uint8_t v) { return v == 255; }))
                << c << "," << r;
        }
    }
    EXPECT_EQ(tileTops(terrain), std::vector<float>(9, kHeightOf255));
    // Calls the terrain directly, because the fixture's `load` would create the file first.
    EXPECT_FALSE(terrain.load(reader, directory.path() / "missing.hff"));
    EXPECT_EQ(tileTops(terrain), std::vector<float>(9, kHeightOf255));
}

TEST_F(TerrainFiles, TheSampleOnTheSharedCornerLandsInFourTiles) {
    std::vector<uint8_t> data = samples(0);
    // Row 15, column 15 (index 15 * 46 + 15 = 705) is the last sample of the first tile in both
    // directions and the first sample of the next.
    data[15 * kSide + 15] = 255;
    Terrain terrain(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
    ASSERT_TRUE(load(terrain, "corner.hff", hffFile(data)));
    struct Expected {
        uint32_t column, row, x, z;
    };
    for (const Expected& e :
         {Expected{0, 0, 15, 15}, Expected{1, 0, 0, 15}, Expected{0, 1, 15, 0}, Expected{1, 1, 0, 0}}) {
        // A tile's own heights are 16 wide: the corner is index 255 in tile (0, 0), 240 in (1, 0),
        // 15 in (0, 1) and 0 in (1, 1).
        const TerrainTile& tile = terrain.tile(e.column, e.row);
        EXPECT_EQ(tile.heights[e.z * 16 + e.x], 255) << e.column << "," << e.row;
        EXPECT_FLOAT_EQ(tile.maxHeight, kHeightOf255) << e.column << "," << e.row;
    }
    // The remaining five tiles do not touch that corner and must stay flat.
    for (auto [c, r] :
         {std::pair{2u, 0u}, std::pair{2u, 1u}, std::pair{0u, 2u}, std::pair{1u, 2u}, std::pair{2u, 2u}}) {
        EXPECT_FLOAT_EQ(terrain.tile(c, r).maxHeight, 0.0f) << c << "," << r;
    }
    // Every sample lands where the navigation geometry puts it.
    const halvo::TerrainNavigationGeometry geometry = terrain.navigationGeometry();
    // Vertices are x, y, z triples in the file's sample order, so vertex i carries the height of
    // sample i.
    for (int i = 0; i < geometry.vertexCount; ++i) {
        const float expected = i == 15 * int(kSide) + 15 ? kHeightOf255 : 0.0f;
        ASSERT_FLOAT_EQ(geometry.vertices[i * 3 + 1], expected) << i;
    }
}

TEST_F(TerrainFiles, RowsAndColumnsOfTheFileMapToTilesAndWorldPositions) {
    // A distinct byte per row and per column: v = (row × 7 + column × 3) mod 256.
    std::vector<uint8_t> data(Terrain::kSampleCount);
    for (uint32_t z = 0; z < kSide; ++z) {
        // Unequal factors make swapped axes show: the sample at x = 1, z = 0 is 3, but the one at
        // x = 0, z = 1 is 7.
        for (uint32_t x = 0; x < kSide; ++x) data[z * kSide + x] = uint8_t((z * 7 + x * 3) % 256);
    }
    Terrain terrain(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
    ASSERT_TRUE(load(terrain, "ramp.raw", data));
    const halvo::TerrainNavigationGeometry geometry = terrain.navigationGeometry();
    // 46 × 46 vertices, and 45 × 45 squares of two triangles with three indices each: 2025 × 6 =
    // 12150.
    ASSERT_EQ(geometry.vertexCount, 2116);
    ASSERT_EQ(geometry.indexCount, 12150);
    for (uint32_t z = 0; z < kSide; ++z) {
        for (uint32_t x = 0; x < kSide; ++x) {
            const float* v = &geometry.vertices[(z * kSide + x) * 3];
            // 45 steps of one unit centred on the origin run from -22.5 to 22.5.
            ASSERT_FLOAT_EQ(v[0], float(x) - 22.5f);
            ASSERT_FLOAT_EQ(v[2], float(z) - 22.5f);
            ASSERT_NEAR(v[1], float(data[z * kSide + x]) * terrain.heightScale(), 1e-6f) << x << "," << z;
        }
    }
}

TEST(TerrainGeometry, FlatNavigationGeometryCornersAndUpwardNormals) {
    Terrain terrain(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
    const halvo::TerrainNavigationGeometry geometry = terrain.navigationGeometry();
    ASSERT_EQ(geometry.vertexCount, 2116);
    ASSERT_EQ(geometry.indexCount, 12150);
    const float* first = geometry.vertices;
    const float* last = geometry.vertices + 2115 * 3;
    EXPECT_EQ(std::vector<float>(first, first + 3), (std::vector<float>{-22.5f, 0.0f, -22.5f}));
    EXPECT_EQ(std::vector<float>(last, last + 3), (std::vector<float>{22.5f, 0.0f, 22.5f}));
    // The navigation build takes (c − a) × (b − a) as a triangle's normal.
    for (int t = 0; t < geometry.indexCount / 3; ++t) {
        const glm::vec3 a = glm::make_vec3(&geometry.vertices[geometry.indices[t * 3] * 3]);
        const glm::vec3 b = glm::make_vec3(&geometry.vertices[geometry.indices[t * 3 + 1] * 3]);
        const glm::vec3 c = glm::make_vec3(&geometry.vertices[geometry.indices[t * 3 + 2] * 3]);
        // Each triangle is half a unit square, so the cross product has length 1 and its sign
        // gives the winding. With b - a = (1, 0, 0) and c - a = (0, 0, 1), y is 1; with b and c
        // swapped it would be -1.
        ASSERT_FLOAT_EQ(glm::cross(c - a, b - a).y, 1.0f) << "triangle " << t;
    }
    // Three minima, then three maxima. The top is 2 although the ground is flat, since these
    // bounds take the height range rather than the heights.
    const std::array<float, 6> bounds = terrain.bounds();
    EXPECT_EQ(std::vector<float>(bounds.begin(), bounds.end()),
              (std::vector<float>{-22.5f, 0.0f, -22.5f, 22.5f, 2.0f, 22.5f}));
}

// The world-space box of a tile's collision object.
std::pair<btVector3, btVector3> collisionBox(const TerrainTile& tile) {
    btVector3 min, max;
    // Asks the shape for its box at the object's current transform instead of reading the box
    // stored in the broadphase, so no world step or update is needed first.
    tile.collisionObject->getCollisionShape()->getAabb(tile.collisionObject->getWorldTransform(), min, max);
    return {min, max};
}

TEST(TerrainEditing, SwitchesShapesAndBoxesBetweenTileHeightsAndTheFullRange) {
    auto physics = std::make_shared<orvel::PhysicsWorld>(nullptr, nullptr);
    Terrain terrain(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, physics);
    // One object for each tile is in the world as soon as the terrain is constructed.
    EXPECT_EQ(physics->dynamicsWorld()->getNumCollisionObjects(), 9);
    struct Step {
        bool editing;
        float top;
    };
    // Begins with the state a new terrain is already in and repeats `true`, so calls that change
    // nothing are covered as well as both switches.
    for (const Step& step : {Step{false, 0.0f}, Step{true, 2.0f}, Step{true, 2.0f}, Step{false, 0.0f}}) {
        terrain.setEditing(step.editing);
        EXPECT_EQ(terrain.editing(), step.editing);
        for (uint32_t r = 0; r < 3; ++r) {
            for (uint32_t c = 0; c < 3; ++c) {
                const TerrainTile& tile = terrain.tile(c, r);
                EXPECT_FLOAT_EQ(tile.boundsMin.y, 0.0f);
                EXPECT_FLOAT_EQ(tile.boundsMax.y, step.top);
                // Tiles are 15 units wide, so columns start at -22.5, -7.5 and 7.5, and rows end
                // at -7.5, 7.5 and 22.5.
                EXPECT_FLOAT_EQ(tile.boundsMin.x, 15.0f * float(c) - 22.5f);
                EXPECT_FLOAT_EQ(tile.boundsMax.z, 15.0f * float(r) - 7.5f);
                ASSERT_TRUE(tile.collisionObject);
                // Bullet centres a height field on the middle of its height range, so the object
                // is raised by half the top: 1 for the range 0 to 2. Without this the box would
                // run from -1 to 1.
                EXPECT_FLOAT_EQ(tile.collisionObject->getWorldTransform().getOrigin().y(), step.top * 0.5f);
                const auto [min, max] = collisionBox(tile);
                EXPECT_NEAR(min.y(), 0.0f, 1e-4f);
                EXPECT_NEAR(max.y(), step.top, 1e-4f);
                EXPECT_NEAR(min.x(), 15.0f * float(c) - 22.5f, 1e-4f);
                EXPECT_NEAR(max.z(), 15.0f * float(r) - 7.5f, 1e-4f);
                // 66 is the bits 64 and 2, and -67 is its complement: the terrain meets every
                // group except those two. The ray test below picks out the ground by the bit 64.
                EXPECT_EQ(tile.collisionObject->getBroadphaseHandle()->m_collisionFilterGroup, 66);
                EXPECT_EQ(tile.collisionObject->getBroadphaseHandle()->m_collisionFilterMask, -67);
            }
        }
        // Still nine after every switch, so no tile's object is left behind or added twice.
        EXPECT_EQ(physics->dynamicsWorld()->getNumCollisionObjects(), 9);
    }
}

TEST_F(TerrainFiles, RaysWithTheTerrainMaskHitTheGroundThroughAUnitStandingOnIt) {
    auto physics = std::make_shared<orvel::PhysicsWorld>(nullptr, nullptr);
    Terrain terrain(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, physics);
    // A ground at byte 128 with one bump of 255 at sample (30, 10).
    std::vector<uint8_t> data = samples(128);
    // Sample column 30 is the border between the second and third tile columns (2 × 15), so the
    // ray at the bump comes down on a seam.
    data[10 * kSide + 30] = 255;
    ASSERT_TRUE(load(terrain, "ground.raw", data));
    // 128 × 2 / 255, about 1.004.
    const float ground = 128.0f * terrain.heightScale();

    // A unit's capsule standing on the ground at (3, 4).
    btCapsuleShape capsule(0.5f, 1.0f);
    btCollisionObject unit;
    unit.setCollisionShape(&capsule);
    btTransform at;
    at.setIdentity();
    // A radius of 0.5 and a cylinder of 1 make the capsule 2 units tall, so with its centre 1
    // above the ground it touches the ground and its top is at ground + 2.
    at.setOrigin(btVector3(3.0f, ground + 1.0f, 4.0f));
    unit.setWorldTransform(at);
    // Group 1 has no bit in common with the terrain mask 64, which is why the masked ray passes
    // through the unit.
    physics->dynamicsWorld()->addCollisionObject(&unit, 1, -1);
    physics->dynamicsWorld()->updateAabbs();

    constexpr int16_t kTerrainMask = 64;
    const glm::vec3 above(3.0f, 10.0f, 4.0f), below(3.0f, -10.0f, 4.0f);
    const orvel::RayHit everything = physics->rayTest(above, below, -1);
    ASSERT_TRUE(everything.hit);
    EXPECT_NEAR(everything.point.y, ground + 2.0f, 1e-3f) << "without the mask the capsule's top is hit";
    const orvel::RayHit terrainOnly = physics->rayTest(above, below, kTerrainMask);
    ASSERT_TRUE(terrainOnly.hit);
    EXPECT_NEAR(terrainOnly.point.y, ground, 1e-3f);
    // The bump: world (30 − 22.5, z 10 − 22.5).
    const orvel::RayHit bump = physics->rayTest({7.5f, 10.0f, -12.5f}, {7.5f, -10.0f, -12.5f}, kTerrainMask);
    ASSERT_TRUE(bump.hit);
    EXPECT_NEAR(bump.point.y, kHeightOf255, 1e-3f);
    // Off the terrain nothing is hit.
    EXPECT_FALSE(physics->rayTest({30.0f, 10.0f, 0.0f}, {30.0f, -10.0f, 0.0f}, kTerrainMask).hit);
    // The world holds only a pointer to the unit, and the unit goes out of scope before the
    // terrain and the world do.
    physics->dynamicsWorld()->removeCollisionObject(&unit);
}

TEST(TerrainPhysics, WithoutAPhysicsWorldThereAreNoCollisionObjects) {
    Terrain terrain(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
    // Switching to editing must also work with no shapes or objects to swap.
    terrain.setEditing(true);
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 3; ++c) {
            EXPECT_FALSE(terrain.tile(c, r).collisionObject);
            EXPECT_FALSE(terrain.tile(c, r).heightShape);
        }
    }
}

TEST(TerrainBounds, DrawsTheWholeBoxAndTheNineTileBoxesInItsColourAndRestoresThePen) {
    Terrain terrain(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
    RecordingLines lines;
    // A pen colour unlike the one the bounds are drawn in, so that putting it back can be told
    // from leaving it changed.
    lines.setColor(0x11223344);
    lines.begin();
    halvo::drawTerrainBounds(terrain, lines);
    lines.end();
    constexpr size_t kSegmentsPerBox = 12;
    // Ten boxes of 12 edges with two ends each give 240 recorded vertices. Stopping here on a
    // mismatch also keeps the loop below inside the list.
    ASSERT_EQ(lines.segments.size(), 10 * kSegmentsPerBox * 2);
    for (const auto& v : lines.segments) EXPECT_EQ(v.abgr, halvo::kTerrainBoundsColor);
    EXPECT_EQ(lines.getColor(), 0x11223344u);
    float maxY = 0.0f;
    // The first 24 vertices are the first box drawn, the whole terrain's. The tiles are flat with
    // their tops at 0, so a height of 2 can only come from the full range.
    for (size_t i = 0; i < kSegmentsPerBox * 2; ++i) maxY = std::max(maxY, lines.segments[i].y);
    EXPECT_FLOAT_EQ(maxY, 2.0f) << "the whole terrain's box spans the full height range";
}

}  // namespace
