/*
 * Checks the single-tile navigation mesh file by building a small mesh, saving it and reading it
 * back from disk and from memory. The fixture keeps the mesh and its saved bytes as the reference.
 * A test copies those bytes, changes the copy and loads it into another geometry, so the reference
 * stays whole. A good load must give the same tile bytes, and a refused one must give its reason
 * and leave the mesh already held in place. The last test turns to the build side: tiles made from
 * several grounds must pass the checks that a load applies.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "tests/navigation/NavigationTestSupport.h"

using namespace orvel;
using testsupport::build;
using testsupport::flatSquare;
using testsupport::tileBytes;

namespace {

class NavigationMeshFile : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may read the file at
    // fixed header offsets without checking its size again.
    void SetUp() override {
        ASSERT_TRUE(build(built, testsupport::gentleHills()));
        file = built.saveToMemory();
        ASSERT_GT(file.size(), NavigationMeshGeometry::kHeaderSize);
    }

    // Uses EXPECT because ASSERT needs a function that returns void. Calls with the default name
    // overwrite one file, so the path returned earlier then holds the newer bytes.
    std::filesystem::path write(const std::vector<uint8_t>& bytes, const char* name = "mesh.navmesh") {
        const auto path = directory.path() / name;
        EXPECT_TRUE(writeFile(path, bytes.data(), bytes.size()));
        return path;
    }

    // Copies the four bytes because an offset in a byte vector need not be aligned for an int32_t.
    // The offset is not checked: offset + 4 must lie within the vector.
    static int32_t int32At(const std::vector<uint8_t>& bytes, size_t offset) {
        int32_t value;
        std::memcpy(&value, bytes.data() + offset, sizeof(value));
        return value;
    }
    static float floatAt(const std::vector<uint8_t>& bytes, size_t offset) {
        float value;
        std::memcpy(&value, bytes.data() + offset, sizeof(value));
        return value;
    }

    testsupport::TempDir directory;
    NavigationMeshGeometry built;
    std::vector<uint8_t> file;
};

TEST_F(NavigationMeshFile, SaveWritesTheParameterBlockSizeAndTile) {
    const auto path = directory.path() / "saved.navmesh";
    ASSERT_TRUE(built.save(path));
    const auto saved = readFile(path);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, file);
    // A default-constructed directory iterator is the end, so the distance counts the entries. One
    // is right because SetUp writes nothing to the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 1) << "no temporary is left";

    const dtMeshHeader* header = built.data()->navigationMesh().getTile(0)->header;
    // The file starts with the minimum corner in three floats, then the extents along x and z; the
    // height extent is not stored. The tile count is at 20, the polygon count at 24 and the tile's
    // byte size at 28, so the tile data starts at 32.
    EXPECT_EQ(floatAt(file, 0), header->bmin[0]);
    EXPECT_EQ(floatAt(file, 4), header->bmin[1]);
    EXPECT_EQ(floatAt(file, 8), header->bmin[2]);
    EXPECT_EQ(floatAt(file, 12), header->bmax[0] - header->bmin[0]);
    EXPECT_EQ(floatAt(file, 16), header->bmax[2] - header->bmin[2]);
    EXPECT_EQ(int32At(file, 20), 1);
    EXPECT_EQ(int32At(file, 24), header->polyCount);
    const auto tile = tileBytes(built);
    ASSERT_EQ(int32At(file, 28), int32_t(tile.size()));
    EXPECT_TRUE(std::equal(tile.begin(), tile.end(), file.begin() + 32));
}

TEST_F(NavigationMeshFile, SaveThenLoadGivesTheSameTileData) {
    const auto path = directory.path() / "roundtrip.navmesh";
    ASSERT_TRUE(built.save(path));
    NavigationMeshGeometry loaded;
    ASSERT_TRUE(loaded.load(path));
    EXPECT_EQ(tileBytes(loaded), tileBytes(built));
    // And the loaded mesh answers the same query.
    NavigationPath a, b;
    findPath(a, built, {-20, 1, -20}, {20, 1, 20});
    findPath(b, loaded, {-20, 1, -20}, {20, 1, 20});
    // Two failed queries would agree on zero points, so the comparison means something only once a
    // path is known to exist.
    ASSERT_GT(a.pointCount, 0);
    EXPECT_EQ(a.pointCount, b.pointCount);
    EXPECT_EQ(a.corridorCount, b.corridorCount);
    EXPECT_EQ(a.points, b.points);
}

TEST_F(NavigationMeshFile, LoadingIgnoresTheParameterBlock) {
    std::vector<uint8_t> scrambled = file;
    for (size_t i = 0; i < NavigationMeshGeometry::kParameterBlockSize; ++i) {
        // Gives neighbouring bytes unrelated values: i = 0 gives 0xA5, i = 1 gives 0xA5 ^ 0x25 =
        // 0x80. The tile size at offset 28 must keep its value, since the reader finds the end of
        // the tile by it.
        scrambled[i] = uint8_t(0xA5 ^ (i * 37));
    }
    // Zero tiles and zero polygons, were they read.
    std::memset(scrambled.data() + 20, 0, 8);
    NavigationMeshGeometry loaded;
    ASSERT_TRUE(loaded.load(write(scrambled)));
    EXPECT_EQ(tileBytes(loaded), tileBytes(built));
    // The file's tile count is zero by now, so this 1 cannot have come from the parameter block.
    EXPECT_EQ(loaded.data()->navigationMesh().getParams()->maxTiles, 1);
}

TEST_F(NavigationMeshFile, LoadReplacesTheMeshAndTrailingBytesAreIgnored) {
    NavigationMeshGeometry geometry;
    ASSERT_TRUE(build(geometry, flatSquare()));
    const auto before = geometry.data();
    std::vector<uint8_t> padded = file;
    // The size at offset 28 still describes the tile alone, so the reader stops before these
    // bytes. The tiled format is stricter and refuses even one extra byte.
    padded.insert(padded.end(), 100, 0xEE);
    ASSERT_TRUE(geometry.load(write(padded)));
    EXPECT_NE(geometry.data(), before);
    EXPECT_NE(geometry.data()->generation(), before->generation());
    EXPECT_EQ(tileBytes(geometry), tileBytes(built));
}

// One way to spoil a good file. The damage works in place on a copy and may also change its
// length; the reason defaults to Malformed, so a case names one only when it differs.
struct BrokenFile {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    LoadFailure reason = LoadFailure::Malformed;
};

void setInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

// Offsets inside the tile data (after the 32-byte file header) of the Detour tile fields.
constexpr size_t kTile = NavigationMeshGeometry::kHeaderSize;
// Detour lays out the header, then the vertices, then the polygons, each part padded to four
// bytes: align4 turns 5 into 8 and leaves 8 as it is. The vertex count must come from an undamaged
// header.
size_t polysOffset(const dtMeshHeader& h) {
    auto align4 = [](size_t n) { return (n + 3) & ~size_t(3); };
    return kTile + align4(sizeof(dtMeshHeader)) + align4(sizeof(float) * 3 * size_t(h.vertCount));
}

TEST_F(NavigationMeshFile, BrokenFilesFailAndKeepTheCurrentMesh) {
    const dtMeshHeader header = *built.data()->navigationMesh().getTile(0)->header;
    const size_t polys = polysOffset(header);
    // Each case spoils one thing, so the reason can be traced to it. Cutting at byte 31 leaves the
    // file one byte short of its header. Seven vertices is one more than a Detour polygon holds,
    // and 0x40 sets the type bits that mark an off-mesh connection.
    const BrokenFile cases[] = {
        {"empty", [](auto& b) { b.clear(); }, LoadFailure::Truncated},
        {"shorter than the header", [](auto& b) { b.erase(b.begin() + 31, b.end()); }, LoadFailure::Truncated},
        {"truncated tile", [](auto& b) { b.pop_back(); }, LoadFailure::Truncated},
        {"half the tile", [](auto& b) { b.erase(b.begin() + std::ptrdiff_t(b.size() / 2), b.end()); },
         LoadFailure::Truncated},
        {"negative size", [](auto& b) { setInt32(b, 28, -1); }},
        {"most negative size", [](auto& b) { setInt32(b, 28, INT_MIN); }},
        {"absurd size", [](auto& b) { setInt32(b, 28, INT_MAX); }, LoadFailure::TooLarge},
        {"zero size", [](auto& b) { setInt32(b, 28, 0); }},
        {"size below a tile header", [](auto& b) { setInt32(b, 28, 16); }},
        {"wrong magic", [](auto& b) { b[kTile] ^= 1; }, LoadFailure::WrongFormat},
        {"wrong version", [](auto& b) { setInt32(b, kTile + 4, 6); }, LoadFailure::WrongVersion},
        {"polygon count beyond the data",
         [](auto& b) { setInt32(b, kTile + offsetof(dtMeshHeader, polyCount), 1 << 20); }},
        {"negative vertex count", [](auto& b) { setInt32(b, kTile + offsetof(dtMeshHeader, vertCount), -3); }},
        {"no links", [](auto& b) { setInt32(b, kTile + offsetof(dtMeshHeader, maxLinkCount), 0); }},
        {"off-mesh base beyond the polygons",
         [&](auto& b) { setInt32(b, kTile + offsetof(dtMeshHeader, offMeshBase), header.polyCount + 1); }},
        {"tile off the origin", [](auto& b) { setInt32(b, kTile + offsetof(dtMeshHeader, x), 3); }},
        {"infinite bounds",
         [](auto& b) {
             const float inf = INFINITY;
             std::memcpy(b.data() + kTile + offsetof(dtMeshHeader, bmax), &inf, 4);
         }},
        {"huge quantisation factor",
         [](auto& b) {
             const float big = 1e9f;
             std::memcpy(b.data() + kTile + offsetof(dtMeshHeader, bvQuantFactor), &big, 4);
         }},
        {"polygon vertex out of range",
         [&](auto& b) {
             // Vertex indices run from 0 to vertCount - 1, so this is the first one out of range.
             const uint16_t bad = uint16_t(header.vertCount);
             std::memcpy(b.data() + polys + offsetof(dtPoly, verts), &bad, 2);
         }},
        {"polygon with seven vertices", [&](auto& b) { b[polys + offsetof(dtPoly, vertCount)] = 7; }},
        {"neighbour out of range",
         [&](auto& b) {
             // Detour stores a neighbour as its index plus one, with 0 for none. The value
             // polyCount + 1 therefore names index polyCount, the first beyond the end.
             const uint16_t bad = uint16_t(header.polyCount + 1);
             std::memcpy(b.data() + polys + offsetof(dtPoly, neis), &bad, 2);
         }},
        {"ground polygon marked off-mesh", [&](auto& b) { b[polys + offsetof(dtPoly, areaAndtype)] |= 0x40; }},
        {"NaN vertex",
         [&](auto& b) {
             // Ordered comparisons with NaN are false, so a check that only asks whether a value
             // lies below or above a limit would let it through. The extra 4 bytes select the y of
             // the first vertex.
             const float nan = NAN;
             std::memcpy(b.data() + kTile + ((sizeof(dtMeshHeader) + 3) & ~size_t(3)) + 4, &nan, 4);
         }},
    };
    for (const BrokenFile& broken : cases) {
        std::vector<uint8_t> bytes = file;
        broken.damage(bytes);
        NavigationMeshGeometry geometry;
        ASSERT_TRUE(build(geometry, flatSquare()));
        const auto before = geometry.data();
        EXPECT_FALSE(geometry.load(write(bytes))) << broken.name;
        EXPECT_FALSE(geometry.loadFromMemory(bytes)) << broken.name;
        // Both readers give the reason, and the same one.
        EXPECT_EQ(geometry.load(write(bytes)).failure(), broken.reason) << broken.name;
        EXPECT_EQ(geometry.loadFromMemory(bytes).failure(), broken.reason) << broken.name;
        // One comparison after four refused loads covers both readers: none of them may have
        // swapped the mesh.
        EXPECT_EQ(geometry.data(), before) << broken.name;
    }
}

TEST_F(NavigationMeshFile, DetailAndTreeIndicesAreChecked) {
    // Damage the tile in place through Detour's own view of a loaded copy, then save that copy's bytes.
    auto damaged = [&](const std::function<void(dtMeshTile&)>& damage) {
        std::vector<uint8_t> bytes = file;
        NavigationMeshGeometry scratch;
        EXPECT_TRUE(scratch.loadFromMemory(bytes));
        auto data = scratch.data();
        // Writes into the scratch mesh, so the fixture's mesh and bytes stay as they were for the
        // next case.
        dtMeshTile& tile = const_cast<dtMeshTile&>(*data->navigationMesh().getTile(0));
        damage(tile);
        auto tileData = data->tileData();
        std::copy(tileData.begin(), tileData.end(), bytes.begin() + kTile);
        return bytes;
    };
    // The control: an undamaged copy taken the same way must load, or the refusals below would
    // prove nothing about the damage.
    ASSERT_TRUE(NavigationMeshGeometry().loadFromMemory(damaged([](dtMeshTile&) {})));

    const std::pair<const char*, std::function<void(dtMeshTile&)>> cases[] = {
        {"detail triangle corner", [](dtMeshTile& t) { t.detailTris[0] = 200; }},
        {"detail vertex range", [](dtMeshTile& t) { t.detailMeshes[0].vertBase = 1u << 30; }},
        {"detail triangle range",
         [](dtMeshTile& t) { t.detailMeshes[0].triBase = uint32_t(t.header->detailTriCount); }},
        {"no detail triangles", [](dtMeshTile& t) { t.detailMeshes[0].triCount = 0; }},
        {"detail triangle with a repeated corner",
         [](dtMeshTile& t) {
             const dtPolyDetail& d = t.detailMeshes[0];
             // A detail triangle takes four bytes, three corners and one of edge flags. Making the
             // second corner equal to the first leaves a triangle without area.
             t.detailTris[d.triBase * 4 + 1] = t.detailTris[d.triBase * 4];
         }},
        {"polygon without boundary detail edges",
         [](dtMeshTile& t) {
             const dtPolyDetail& d = t.detailMeshes[0];
             // Clears the flags of every triangle of the polygon, because a single triangle
             // without boundary edges is ordinary inside a polygon.
             for (int i = 0; i < d.triCount; ++i) {
                 t.detailTris[(d.triBase + i) * 4 + 3] = 0;
             }
         }},
        {"tree leaf",
         [](dtMeshTile& t) {
             for (int i = 0; i < t.header->bvNodeCount; ++i) {
                 // A node with i >= 0 is a leaf holding a polygon index, so polyCount is the first
                 // bad value. A negative i is an escape distance, negated when used; INT_MIN in
                 // the next case has no positive int counterpart.
                 if (t.bvTree[i].i >= 0) {
                     t.bvTree[i].i = t.header->polyCount;
                     return;
                 }
             }
         }},
        {"tree escape", [](dtMeshTile& t) { t.bvTree[0].i = INT_MIN; }},
    };
    for (const auto& [name, damage] : cases) {
        EXPECT_FALSE(NavigationMeshGeometry().loadFromMemory(damaged(damage))) << name;
    }
}

TEST(NavigationMeshLoad, EmptyOrMissingPathFails) {
    NavigationMeshGeometry geometry;
    EXPECT_EQ(geometry.load({}).failure(), LoadFailure::NoFile);
    EXPECT_EQ(geometry.load("/nonexistent/orvel/humans.navmesh").failure(), LoadFailure::NoFile);
    testsupport::TempDir directory;
    // Only the refusal is checked for a directory, not its reason.
    EXPECT_FALSE(geometry.load(directory.path()));  // a directory, not a file
    EXPECT_FALSE(geometry.hasMesh());
}

TEST(NavigationMeshSave, UnwritablePathFails) {
    NavigationMeshGeometry geometry;
    // With a mesh to save, the path is what makes the calls below fail.
    ASSERT_TRUE(build(geometry, flatSquare()));
    EXPECT_FALSE(geometry.save({}));
    EXPECT_FALSE(geometry.save("/nonexistent/orvel/humans.navmesh"));
}

}  // namespace

namespace {

// What the build makes is always accepted by the checks a load applies.
TEST(NavigationTileValidation, AcceptsEveryBuiltMesh) {
    // The rise for 5 degrees, about 0.087 per unit. The ground climbs by it along x and z
    // together, so its steepest slope is about 0.124, or 7 degrees.
    const float rise = std::tan(5.0f * 3.14159265f / 180.0f);
    const testsupport::TriangleSoup soups[] = {
        testsupport::flatSquare(9),
        testsupport::flatSquare(21),
        testsupport::flatSquare(46, 1.0f),
        testsupport::gentleHills(),
        testsupport::heightGridSoup(31, [rise](float x, float z) { return (x + z) * rise; }),
        // A plateau with steep sides and a pit: holes and many small polygons.
        testsupport::heightGridSoup(46,
                                    [](float x, float z) {
                                        // The plateau is 2 high with radius 6 around (5, -3), the
                                        // pit 1.5 deep with radius 4 around (-10, 8). Their
                                        // centres are about 18.6 apart, so they do not overlap and
                                        // the heights are just 2, 0 and -1.5.
                                        const float r = std::hypot(x - 5.0f, z + 3.0f);
                                        const float pit = std::hypot(x + 10.0f, z - 8.0f) < 4.0f ? -1.5f : 0.0f;
                                        return (r < 6.0f ? 2.0f : 0.0f) + pit;
                                    }),
    };
    for (const auto& soup : soups) {
        NavigationMeshGeometry geometry;
        ASSERT_TRUE(build(geometry, soup));
        const auto tile = tileBytes(geometry);
        EXPECT_TRUE(validateNavigationTileData(tile.data(), tile.size()));
        EXPECT_TRUE(NavigationMeshGeometry().loadFromMemory(geometry.saveToMemory()));
    }
}

}  // namespace
