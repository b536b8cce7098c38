// Terrains larger than the default one: their tiles, collision over the whole map, the navigation
// geometry and the editing mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <glm/gtc/matrix_transform.hpp>

#include "halvo/sim/Terrain.h"
#include "orvel/core/FileIO.h"
#include "orvel/physics/PhysicsWorld.h"
#include "support/TempDir.h"

using halvo::Terrain;

namespace {

constexpr int16_t kTerrainRayMask = 64;

// Sample (x, z) of a field that differs from sample to sample and from tile to tile.
uint8_t fieldSample(uint32_t x, uint32_t z) { return uint8_t((x * 7 + z * 13 + (x / 64) * 31) % 256); }

// Writes one byte per sample, row after row along z. With side 65, sample (2, 1) is byte 1 × 65 +
// 2 = 67 and holds 2 × 7 + 13 = 27.
std::filesystem::path writeField(const std::filesystem::path& directory, uint32_t side) {
    std::vector<uint8_t> bytes(size_t(side) * side);
    for (uint32_t z = 0; z < side; ++z) {
        for (uint32_t x = 0; x < side; ++x) bytes[size_t(z) * side + x] = fieldSample(x, z);
    }
    // The side in the name keeps the fields of one test apart in their shared directory.
    const std::filesystem::path path = directory / ("field" + std::to_string(side) + ".raw");
    // EXPECT is used because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(orvel::writeFile(path, bytes.data(), bytes.size()));
    return path;
}

std::unique_ptr<Terrain> loadField(const testsupport::TempDir& directory, uint32_t side,
                                   std::shared_ptr<orvel::PhysicsWorld> physics = nullptr) {
    auto terrain =
        std::make_unique<Terrain>(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, std::move(physics));
    orvel::FileReader reader;
    EXPECT_TRUE(terrain->load(reader, writeField(directory.path(), side)));
    return terrain;
}

TEST(LargeTerrain, TheFileSideChoosesTilesAndSpacingAndEverySampleLandsWhereItBelongs) {
    struct Case {
        uint32_t side;
        uint32_t tilesPerSide, tileSamples;
        float width;
    };
    // Neighbouring tiles share their border samples, so a tile of n samples spans n - 1 cells.
    // Side 46 has 45 cells, or 3 tiles of 15; side 4097 has 4096 cells, or 64 tiles of 64.
    const Case cases[] = {
        {46, 3, 16, 45.0f},
        {65, 1, 65, 64.0f},
        {1025, 16, 65, 1024.0f},
        {4097, 64, 65, 1024.0f},  // four samples a unit
    };
    testsupport::TempDir directory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        const auto terrain = loadField(directory, c.side);
        EXPECT_EQ(terrain->samplesPerSide(), c.side);
        EXPECT_EQ(terrain->tilesPerSide(), c.tilesPerSide);
        EXPECT_EQ(terrain->tileSamples(), c.tileSamples);
        // Spacing counts the gaps between samples, not the samples: 1024 / 4096 = 0.25 for side
        // 4097.
        const float spacing = c.width / float(c.side - 1);
        EXPECT_FLOAT_EQ(terrain->sampleSpacing(), spacing);
        // The map is centred on the origin. Entries 0 and 2 are the lowest x and z, entries 3 and
        // 5 the highest.
        const std::array<float, 6> bounds = terrain->bounds();
        EXPECT_FLOAT_EQ(bounds[0], -0.5f * c.width);
        EXPECT_FLOAT_EQ(bounds[2], -0.5f * c.width);
        EXPECT_FLOAT_EQ(bounds[3], 0.5f * c.width);
        EXPECT_FLOAT_EQ(bounds[5], 0.5f * c.width);
        // Samples on tile borders and corners, inside tiles and on the far edges.
        const uint32_t last = c.side - 1, cells = c.tileSamples - 1;
        // For side 46 the picks are 0, 1, 14, 15, 16, 22, 44 and 45. With a single tile, cells + 1
        // would run past the field, so it is clamped to the last sample.
        const uint32_t picks[] = {0, 1, cells - 1, cells, std::min(cells + 1, last), last / 2, last - 1, last};
        for (uint32_t z : picks) {
            for (uint32_t x : picks) {
                const float wx = -0.5f * c.width + float(x) * spacing, wz = -0.5f * c.width + float(z) * spacing;
                // The expected height is the file's byte times the scale, so a byte of 0 lies at
                // height 0. Border samples must read the same value whichever tile answers.
                ASSERT_NEAR(terrain->heightAt(wx, wz), float(fieldSample(x, z)) * terrain->heightScale(), 1e-4f)
                    << "sample " << x << "," << z;
            }
        }
        // Each tile's box is its own part of the map.
        const halvo::TerrainTile& far = terrain->tile(c.tilesPerSide - 1, c.tilesPerSide - 1);
        EXPECT_FLOAT_EQ(far.boundsMax.x, 0.5f * c.width);
        // The last tile begins one tile's width before the map's edge: for side 46, at 22.5 - 15 =
        // 7.5.
        EXPECT_FLOAT_EQ(far.boundsMin.x, 0.5f * c.width - float(cells) * spacing);
    }
}

TEST(LargeTerrain, CollisionCoversEveryTileOfTheMap) {
    testsupport::TempDir directory;
    auto physics = std::make_shared<orvel::PhysicsWorld>(nullptr, nullptr);
    const auto terrain = loadField(directory, 1025, physics);
    // One collision object for each of the 16 × 16 tiles.
    EXPECT_EQ(physics->dynamicsWorld()->getNumCollisionObjects(), 16 * 16);
    // No simulation step runs in this test, so the objects' boxes are brought up to date by hand
    // before the rays rely on them.
    physics->dynamicsWorld()->updateAabbs();
    // A ray down at a point inside every tile, off the sample grid, meets the surface heightAt gives.
    for (uint32_t r = 0; r < terrain->tilesPerSide(); ++r) {
        for (uint32_t c = 0; c < terrain->tilesPerSide(); ++c) {
            // Tiles are 64 units wide and samples one unit apart, so the fractions put each point
            // inside a cell, where the height is interpolated. Tile (0, 0) is probed at (-494.7,
            // -470.4).
            const float x = -512.0f + float(c) * 64.0f + 17.3f, z = -512.0f + float(r) * 64.0f + 41.6f;
            const orvel::RayHit hit = physics->rayTest({x, 10.0f, z}, {x, -10.0f, z}, kTerrainRayMask);
            ASSERT_TRUE(hit.hit) << "tile " << c << "," << r;
            EXPECT_NEAR(hit.point.y, terrain->heightAt(x, z), 1e-3f) << "tile " << c << "," << r;
        }
    }
}

TEST(LargeTerrain, EditingModeOpensEveryTileToTheFullHeightRange) {
    testsupport::TempDir directory;
    auto physics = std::make_shared<orvel::PhysicsWorld>(nullptr, nullptr);
    const auto terrain = loadField(directory, 1025, physics);
    terrain->setEditing(true);
    for (uint32_t r = 0; r < terrain->tilesPerSide(); ++r) {
        for (uint32_t c = 0; c < terrain->tilesPerSide(); ++c) {
            const halvo::TerrainTile& tile = terrain->tile(c, r);
            EXPECT_FLOAT_EQ(tile.boundsMax.y, halvo::kWorldTerrainMaxHeight) << c << "," << r;
            ASSERT_NE(tile.heightShape, nullptr);
            btVector3 low, high;
            // The shape's box is taken through its object's transform to get world coordinates.
            // The tile's own bounds are a separate record, so both have to show the full height.
            tile.heightShape->getAabb(tile.collisionObject->getWorldTransform(), low, high);
            EXPECT_NEAR(high.y(), halvo::kWorldTerrainMaxHeight, 1e-3f) << c << "," << r;
            // Opening the height range must leave the tile's horizontal extent at 64 cells of one
            // unit.
            EXPECT_NEAR(high.x() - low.x(), 64.0f, 1e-3f) << c << "," << r;
        }
    }
}

TEST(LargeTerrain, NavigationGeometryOfAMapTooLargeFor16BitIndicesTakesEveryFewSamples) {
    testsupport::TempDir directory;
    const auto terrain = loadField(directory, 1025);
    const halvo::TerrainNavigationGeometry geometry = terrain->navigationGeometry();
    // Every 8th sample: 129 × 129 points, the most a power of two allows under 65,536.
    constexpr int kPointsPerSide = 129;
    // A step of 4 would give 257 × 257 = 66,049 points, too many for 16-bit indices; a step of 8
    // gives 16,641.
    ASSERT_EQ(geometry.vertexCount, kPointsPerSide * kPointsPerSide);
    // Each cell between the kept points makes two triangles of three indices: 128 × 128 × 6 =
    // 98,304.
    EXPECT_EQ(geometry.indexCount, (kPointsPerSide - 1) * (kPointsPerSide - 1) * 6);
    for (int i = 0; i < geometry.indexCount; ++i) ASSERT_LT(int(geometry.indices[i]), geometry.vertexCount);
    for (int row : {0, 1, 64, 128}) {
        for (int column : {0, 1, 64, 128}) {
            // Vertices are three floats each, stored row by row, so row 1, column 0 starts at
            // float 129 × 3 = 387.
            const float* point = &geometry.vertices[size_t(row * kPointsPerSide + column) * 3];
            // Kept points are 8 units apart, and column 64 falls on x = 0.
            EXPECT_FLOAT_EQ(point[0], -512.0f + float(column) * 8.0f);
            EXPECT_FLOAT_EQ(point[2], -512.0f + float(row) * 8.0f);
            // The height is that of the kept sample itself, not an average of the skipped ones:
            // column 64 reads sample 512.
            EXPECT_FLOAT_EQ(point[1],
                            float(fieldSample(uint32_t(column) * 8, uint32_t(row) * 8)) * terrain->heightScale());
        }
    }
}

}  // namespace
