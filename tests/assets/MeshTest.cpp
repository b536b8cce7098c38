/*
 * Checks the mesh reader on byte buffers built in memory, then the mesh object that loads,
 * replaces and draws what was read. The reader tests go through one helper that keeps the status
 * beside the contents, and cover grouping, bounds, and files that are cut, oversized or
 * inconsistent. The drawing tests run on a kit without a real device: they submit, advance a frame
 * and then inspect the recorded draws. Buffer counts are likewise read after a frame, so creations
 * and destructions have taken effect. The allocation tests reset a shared probe just before
 * reading, so that building the input does not count.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kit/KitTestSupport.h"
#include "kit/Recording.h"
#include "orvel/assets/Mesh.h"
#include "orvel/core/FileIO.h"
#include "support/TempDir.h"
#include "tests/assets/AllocationProbe.h"
#include "tests/assets/MeshFileBuilder.h"

using namespace orvel;
using testsupport::MeshFileBuilder;
using testsupport::Vertex;

namespace {

// The three vertices reach both given corners on each axis, so the triangle's bounds are exactly
// the box between them, provided the first corner is the lower one.
std::vector<Vertex> triangleAt(float x0, float y0, float z0, float x1, float y1, float z1) {
    return {Vertex{{x0, y0, z0}, {0, 1, 0}, {0, 0}}, Vertex{{x1, y0, z0}, {0, 1, 0}, {1, 0}},
            Vertex{{x1, y1, z1}, {0, 1, 0}, {1, 1}}};
}

// Its bounds, −1, 0, −1 to 1, 2, 1, already contain the origin, so widening them to the origin
// changes nothing.
const std::vector<Vertex> kTriangle = triangleAt(-1, 0, -1, 1, 2, 1);
const std::vector<uint16_t> kTriangleIndices = {0, 1, 2};

// The copy is held as bytes, two per index. A group without a copy gives an empty list, which is
// also what the grouping test expects of a group without indices.
std::vector<uint16_t> indicesOf(const MeshGroup& group) {
    if (!group.indexCopy) return {};
    std::vector<uint16_t> out(group.indexCopy->size() / 2);
    std::memcpy(out.data(), group.indexCopy->data(), out.size() * 2);
    return out;
}

struct Read {
    bool ok = false;
    LoadStatus status;
    std::shared_ptr<MeshContents> contents = std::make_shared<MeshContents>();
};

// Many callers pass a temporary vector and look at the contents after it is gone, so what is read
// must not point into the input. CPU copies are kept by default because the tests compare them.
Read read(const std::vector<uint8_t>& bytes, bool keepCpuCopy = true) {
    Read r;
    r.status = readMesh(bytes.data(), bytes.size(), keepCpuCopy, *r.contents);
    r.ok = bool(r.status);
    return r;
}

// ---- Chunk order and grouping ----------------------------------------------------------------------

struct GroupingCase {
    const char* name;
    std::vector<uint8_t> bytes;
    // When false, the two lists below are left empty and not looked at.
    bool ok;
    std::vector<std::string> materials;  // one per group
    std::vector<uint32_t> indexCounts;   // one per group
};

// A vertex chunk opens a group, an index chunk fills it and a primitive list names its material
// and closes it. The good cases cover what may be left out, the bad ones what may not come early,
// late or twice.
std::vector<GroupingCase> groupingCases() {
    std::vector<GroupingCase> cases;
    {
        MeshFileBuilder b;
        b.vertices(kTriangle).indices(kTriangleIndices).primitives("body", {{"p", 0, 3, 0, 3}});
        cases.push_back({"one group", b.bytes(), true, {"body"}, {3}});
    }
    {
        MeshFileBuilder b;
        b.vertices(kTriangle, true).indices(kTriangleIndices, true, 3).primitives("bark", {});
        cases.push_back({"one compressed group", b.bytes(), true, {"bark"}, {3}});
    }
    {
        MeshFileBuilder b;
        // The second vertex chunk opens a new group, leaving the first with no material name and
        // no indices.
        b.vertices(kTriangle).vertices(kTriangle).indices(kTriangleIndices).primitives("second", {});
        cases.push_back({"two vertex chunks in a row", b.bytes(), true, {"", "second"}, {0, 3}});
    }
    {
        MeshFileBuilder b;
        b.vertices(kTriangle).indices(kTriangleIndices).primitives("a", {});
        b.vertices(kTriangle, true).indices(kTriangleIndices, true, 3).primitives("b", {});
        // The last group is ended by the end chunk alone, so it must be kept although no primitive
        // list closed it.
        b.vertices(kTriangle);
        cases.push_back({"three groups, the last without indices", b.bytes(), true, {"a", "b", ""}, {3, 3, 0}});
    }
    {
        MeshFileBuilder b;
        b.indices(kTriangleIndices).vertices(kTriangle);
        cases.push_back({"indices before any vertices", b.bytes(), false, {}, {}});
    }
    {
        MeshFileBuilder b;
        b.primitives("x", {});
        cases.push_back({"primitives before any vertices", b.bytes(), false, {}, {}});
    }
    {
        MeshFileBuilder b;
        // The primitive list closes the group, so the indices after it have nothing to belong to.
        b.vertices(kTriangle).primitives("x", {}).indices(kTriangleIndices);
        cases.push_back({"indices after the group was closed", b.bytes(), false, {}, {}});
    }
    {
        MeshFileBuilder b;
        b.vertices(kTriangle).primitives("x", {}).primitives("y", {});
        cases.push_back({"a second primitive list", b.bytes(), false, {}, {}});
    }
    {
        MeshFileBuilder b;
        b.vertices(kTriangle).indices(kTriangleIndices).indices(kTriangleIndices);
        cases.push_back({"two index chunks for one group", b.bytes(), false, {}, {}});
    }
    return cases;
}

TEST(MeshReader, GroupsFollowTheChunks) {
    for (const GroupingCase& c : groupingCases()) {
        SCOPED_TRACE(c.name);
        const Read r = read(c.bytes);
        ASSERT_EQ(r.ok, c.ok);
        // A refused file has no groups to compare.
        if (!c.ok) continue;
        ASSERT_EQ(r.contents->groups.size(), c.materials.size());
        for (size_t i = 0; i < c.materials.size(); ++i) {
            const MeshGroup& g = r.contents->groups[i];
            EXPECT_EQ(g.materialName, c.materials[i]) << i;
            EXPECT_EQ(g.indexCount, c.indexCounts[i]) << i;
            EXPECT_EQ(g.vertexCount, 3u) << i;
            ASSERT_NE(g.vertexCopy, nullptr);
            // Holds for the compressed groups too: decoding has to give back the same 96 bytes.
            EXPECT_EQ(std::memcmp(g.vertexCopy->data(), kTriangle.data(), 3 * sizeof(Vertex)), 0) << i;
            EXPECT_EQ(indicesOf(g), c.indexCounts[i] ? kTriangleIndices : std::vector<uint16_t>{}) << i;
        }
    }
}

TEST(MeshReader, PrimitivesAndLayoutAreRead) {
    // The numbers differ from the defaults and from one another within the ranges, so fields read
    // in the wrong order or skipped show up.
    testsupport::PrimitiveRecord p;
    p.name = "leaves";
    p.startIndex = 3;
    p.indexCount = 6;
    p.startVertex = 1;
    p.vertexCount = 2;
    p.sphere = {1, 2, 3, 4};
    p.bounds = {-1, -2, -3, 1, 2, 3};
    p.box = MeshFileBuilder::boxOf(p.bounds);
    MeshFileBuilder b;
    // The second part sits exactly at the limits: indices 3 + 6 = 9 of nine, vertices 1 + 2 = 3 of
    // three. Its six indices use just the vertices 1 and 2. A range check that is off by one would
    // refuse this file.
    b.vertices(kTriangle).indices({0, 1, 2, 1, 2, 1, 2, 1, 2}).primitives("bark", {{"bark", 0, 3, 0, 3}, p});
    const Read r = read(b.bytes());
    ASSERT_TRUE(r.ok) << r.status.reason();
    const MeshGroup& g = r.contents->groups.at(0);
    ASSERT_EQ(g.primitives.size(), 2u);
    EXPECT_EQ(g.materialName, "bark");
    EXPECT_EQ(g.primitives[0].materialName, "bark");
    EXPECT_EQ(g.primitives[1].materialName, "leaves");
    EXPECT_EQ(g.primitives[1].startIndex, 3u);
    EXPECT_EQ(g.primitives[1].indexCount, 6u);
    EXPECT_EQ(g.primitives[1].startVertex, 1u);
    EXPECT_EQ(g.primitives[1].vertexCount, 2u);
    EXPECT_EQ(g.primitives[1].sphere, p.sphere);
    EXPECT_EQ(g.primitives[1].bounds, p.bounds);
    EXPECT_EQ(g.primitives[1].box, p.box);
    EXPECT_EQ(g.bounds, (MeshBounds{-1, 0, -1, 1, 2, 1}));
    const kit::VertexLayout& layout = r.contents->layout;
    EXPECT_EQ(layout.stride(), 32u);
    EXPECT_TRUE(layout.has(kit::Attrib::Position));
    EXPECT_EQ(layout.offset(kit::Attrib::Normal), 12u);
    EXPECT_EQ(layout.offset(kit::Attrib::TexCoord0), 24u);
}

// The index count must survive without the copies.
TEST(MeshReader, CpuCopiesOnlyWhenAskedFor) {
    MeshFileBuilder b;
    b.vertices(kTriangle).indices(kTriangleIndices).primitives("m", {});
    const Read without = read(b.bytes(), false);
    ASSERT_TRUE(without.ok);
    EXPECT_EQ(without.contents->groups.at(0).vertexCopy, nullptr);
    EXPECT_EQ(without.contents->groups.at(0).indexCopy, nullptr);
    EXPECT_EQ(without.contents->groups.at(0).indexCount, 3u);
}

// ---- Bounds -------------------------------------------------------------------------------------------

TEST(MeshReader, BoundsAlwaysContainTheOrigin) {
    struct Case {
        std::vector<Vertex> vertices;
        MeshBounds expected;
    };
    // One triangle wholly above the origin, whose minimum is drawn down to 0, one wholly below,
    // whose maximum is raised to 0, and one around it, whose bounds stay as they are.
    const Case cases[] = {
        {triangleAt(1, 1, 1, 2, 2, 2), {0, 0, 0, 2, 2, 2}},
        {triangleAt(-3, -2, -4, -1, -1, -1), {-3, -2, -4, 0, 0, 0}},
        {triangleAt(-1, -1, -1, 3, 5, 2), {-1, -1, -1, 3, 5, 2}},
    };
    for (const Case& c : cases) {
        MeshFileBuilder b;
        b.vertices(c.vertices);
        const Read r = read(b.bytes());
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.contents->bounds, c.expected);
        const MeshBox& box = r.contents->box;
        for (int a = 0; a < 3; ++a) {
            // The box maps −1 and 1 on each axis onto the bounds.
            EXPECT_FLOAT_EQ(box[size_t(12 + a)] - box[size_t(a * 5)], c.expected[size_t(a)]);
            // In the first case each axis runs from 0 to 2, so centre and half extent are both 1:
            // 1 − 1 = 0 and 1 + 1 = 2.
            EXPECT_FLOAT_EQ(box[size_t(12 + a)] + box[size_t(a * 5)], c.expected[size_t(a + 3)]);
        }
        EXPECT_EQ(box[15], 1.0f);
    }
    // The union of several groups, still with the origin.
    MeshFileBuilder b;
    // The two triangles span 1, −1, 1 to 4, 2, 5; the origin then lowers the minimum of x and z to
    // 0 and leaves y at −1.
    b.vertices(triangleAt(1, 1, 1, 2, 2, 2)).vertices(triangleAt(3, -1, 2, 4, 1, 5));
    const Read r = read(b.bytes());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.contents->bounds, (MeshBounds{0, -1, 0, 4, 2, 5}));
}

// ---- Truncated, oversized and malformed data ------------------------------------------------------

// A file cut anywhere, between two chunks too, is refused: read as the groups it still holds, or as
// none, it would leave units and trees unseen without a word.
TEST(MeshReader, EveryCutIsRefusedAsTruncated) {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    testsupport::grid(4, 3, -2, 2, 1, vertices, indices);
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        MeshFileBuilder b;
        b.vertices(vertices, compressed).indices(indices, compressed, vertices.size()).primitives("a", {{"p", 0, 6}});
        b.vertices(vertices, compressed).indices(indices, compressed, vertices.size()).primitives("b", {});
        const std::vector<uint8_t> full = b.bytes();
        ASSERT_TRUE(read(full).ok);
        // Runs from no bytes at all to one byte short of the file. At four bytes short both groups
        // are complete and just the end chunk is absent, so the reader cannot take the end of the
        // data for the end of the file.
        for (size_t length = 0; length < full.size(); ++length) {
            const std::vector<uint8_t> prefix(full.begin(), full.begin() + std::ptrdiff_t(length));
            const Read r = read(prefix);
            ASSERT_EQ(r.status.failure(), LoadFailure::Truncated) << length << " bytes: " << r.status.reason();
        }
    }
}

// The fuzzer starts from these files: they must be meshes as the reader takes them now, or it starts
// from bytes that the reader refuses at once.
TEST(MeshReader, TheFuzzersSeedsReadAsMeshes) {
    const std::filesystem::path seeds = std::filesystem::path(ORVEL_SOURCE_DIR) / "fuzz" / "seeds" / "mesh_reader";
    // Counts the seeds, so that an empty directory does not pass as success. The name hides the
    // read() helper here, which is why readMesh is called directly.
    size_t read = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        const std::optional<std::vector<uint8_t>> bytes = readFile(entry.path());
        ASSERT_TRUE(bytes.has_value()) << entry.path();
        MeshContents contents;
        const LoadStatus status = readMesh(bytes->data(), bytes->size(), true, contents);
        EXPECT_TRUE(status) << entry.path() << ": " << status.reason();
        EXPECT_FALSE(contents.groups.empty()) << entry.path();
        ++read;
    }
    EXPECT_GT(read, 0u);
}

// Mesh files have no signature; the first tag stands for one.
TEST(MeshReader, UnknownTagsAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        LoadFailure reason;
    };
    // An unknown first tag means that this is no mesh file; once a known chunk was read, the same
    // kind of tag means a damaged one. Bytes after the end chunk count as damage too.
    std::vector<Case> cases;
    {
        MeshFileBuilder b;
        b.value<uint32_t>(0x57595A58).vertices(kTriangle).indices(kTriangleIndices).primitives("x", {});
        cases.push_back({"before the first chunk", b.bytes(), LoadFailure::WrongFormat});
    }
    {
        MeshFileBuilder b;
        b.vertices(kTriangle).value<uint32_t>(0x12345678).indices(kTriangleIndices).primitives("x", {});
        cases.push_back({"between two chunks", b.bytes(), LoadFailure::Malformed});
    }
    {
        MeshFileBuilder b;
        // The unknown tag stands before the end chunk that bytes() adds, so the reader meets it
        // where a further group could start.
        b.vertices(kTriangle).indices(kTriangleIndices).primitives("x", {}).value<uint32_t>(0);
        cases.push_back({"after the last chunk", b.bytes(), LoadFailure::Malformed});
    }
    {
        MeshFileBuilder b;
        b.vertices(kTriangle).indices(kTriangleIndices).primitives("x", {});
        std::vector<uint8_t> bytes = b.bytes();
        bytes.push_back(0);
        cases.push_back({"a byte after the end chunk", bytes, LoadFailure::Malformed});
    }
    {
        // Bytes of no file at all, the same every run.
        std::mt19937 random(7);
        std::vector<uint8_t> bytes(4096);
        for (uint8_t& byte : bytes) byte = uint8_t(random());
        cases.push_back({"random bytes", bytes, LoadFailure::WrongFormat});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = read(c.bytes);
        EXPECT_EQ(r.status.failure(), c.reason) << r.status.reason();
    }
}

// The first group of the cut file is complete, and its buffers may exist by the time the cut is
// found; neither they nor the partial group may replace or outlive what was loaded before.
TEST(MeshReader, AFileCutInsideAVertexChunkLeavesTheMeshAsItWas) {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    testsupport::grid(2, 2, 0, 1, 0, vertices, indices);
    MeshFileBuilder b;
    b.vertices(kTriangle).indices(kTriangleIndices).primitives("first", {});
    // Taken before the second group is added, so this is a valid file of one group.
    const std::vector<uint8_t> whole = b.bytes();
    b.vertices(vertices);
    // Cut after four and a half vertices of the second group.
    std::vector<uint8_t> bytes = b.chunks();
    // The grid has 9 vertices. Taking off (9 − 4) × 32 bytes and giving 16 back removes 144 bytes
    // and leaves four and a half vertices. It works on chunks(), so no end tag is in the way.
    bytes.resize(bytes.size() - (vertices.size() - 4) * sizeof(Vertex) + sizeof(Vertex) / 2);
    testsupport::NullKit kit;
    ASSERT_TRUE(kit.ok);
    Mesh mesh(true);
    ASSERT_TRUE(mesh.loadFromMemory(whole.data(), whole.size()));
    const auto before = mesh.contents();
    EXPECT_EQ(mesh.loadFromMemory(bytes.data(), bytes.size()).failure(), LoadFailure::Truncated);
    // Compares the pointers: the mesh must hold the very same contents object, not an equal one.
    EXPECT_EQ(mesh.contents(), before);
    kit::frame();
    EXPECT_EQ(kit::getStats()->numVertexBuffers, 1u) << "the cut file's buffers went with it";
}

// Each file is small and claims a lot. Refusing it is not enough: the claim has to be compared
// with the bytes left before memory is requested for it.
TEST(MeshReader, ClaimedSizesNeverAllocateMoreThanTheFileHolds) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    std::vector<Case> cases;
    {
        // Four billion plain indices, with one triangle's worth of data.
        MeshFileBuilder b;
        // The count claims about 8 GB of indices, and 6 bytes of them follow.
        b.vertices(kTriangle).value<uint32_t>(kMeshChunkIndexBuffer).value<uint32_t>(0xFFFFFFFFu);
        b.raw(kTriangleIndices.data(), 6).value<uint16_t>(1);
        cases.push_back({"plain indices", b.bytes(), false});
    }
    {
        // Four billion compressed indices from a few bytes.
        MeshFileBuilder b;
        // 0xFFFFFFFC is a multiple of three, so the count cannot be refused for leaving an
        // incomplete triangle; its size has to stop it.
        b.vertices(kTriangle).value<uint32_t>(kMeshChunkIndexBufferCompressed).value<uint32_t>(0xFFFFFFFCu);
        b.value<uint32_t>(8).value<uint64_t>(0xE1E1E1E1E1E1E1E1ull);
        cases.push_back({"compressed indices", b.bytes(), false});
    }
    {
        // 65535 vertices of 65535 bytes each, with 100 bytes of data.
        std::vector<uint8_t> data(100, 7);
        MeshFileBuilder b;
        // Built with a count of 0 so that the builder reads no vertices from `data`. The count is
        // then the last two bytes of the chunk and is overwritten with 65535, claiming some 4 GB.
        b.vertexChunk(data.data(), 0, 0xFFFF, {{0, 0x01, 3, 0x4}}, {}, false);
        std::vector<uint8_t>& bytes = b.chunks();
        bytes[bytes.size() - 2] = 0xFF;
        bytes[bytes.size() - 1] = 0xFF;
        b.raw(data.data(), data.size());
        cases.push_back({"plain vertices", b.bytes(), false});
    }
    {
        // A compressed chunk claiming a stride the codec cannot have.
        std::vector<uint8_t> data(16, 0);
        MeshFileBuilder b;
        // The encoder could not be given this stride, so the chunk is written as a plain one and
        // its tag replaced afterwards. 0xFFFC is a multiple of 4, which leaves the size of the
        // stride as what is wrong with it.
        b.vertexChunk(data.data(), 0, 0xFFFC, {{0, 0x01, 3, 0x4}}, {}, false);
        std::vector<uint8_t>& bytes = b.chunks();
        const uint32_t tag = kMeshChunkVertexBufferCompressed;
        std::memcpy(bytes.data(), &tag, 4);
        // Vertex count 65535, then a compressed size of 16.
        bytes[bytes.size() - 2] = 0xFF;
        bytes[bytes.size() - 1] = 0xFF;
        b.value<uint32_t>(16).raw(data.data(), data.size());
        cases.push_back({"compressed vertices", b.bytes(), false});
    }
    {
        // A compressed size beyond the end of the file.
        MeshFileBuilder b;
        b.vertices(kTriangle).value<uint32_t>(kMeshChunkIndexBufferCompressed).value<uint32_t>(3);
        // Added to a position in 32 bits, this size would wrap round to a place inside the file
        // and seem to fit.
        b.value<uint32_t>(0xFFFFFFF0u).value<uint32_t>(0);
        cases.push_back({"compressed size past the end", b.bytes(), false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // After the file was built, so that just the reader's requests are measured.
        testsupport::reset();
        const Read r = read(c.bytes);
        EXPECT_EQ(r.ok, c.ok);
        // 1 MiB is far more than these files of a few hundred bytes need, and far less than what
        // they claim.
        EXPECT_LT(testsupport::largestRequest(), size_t(1) << 20);
    }
}

// 2^31 indices or more: twice the count does not fit 32 bits. The file holds the data the count
// claims (a byte per triangle), so only the size arithmetic stands between it and the decoder.
TEST(MeshReader, ACompressedIndexCountBeyond31BitsIsRefused) {
    // Doubled, the count is 2^32 + 2, which in 32 bits becomes 2: a buffer of that size would be
    // far too small for the decoded indices. It is a multiple of three, so it is not refused for
    // that.
    const uint32_t count = 3u * 715827883u;  // 2^31 + 1
    // One byte per triangle, and 17 for the codec's header byte and its 16-byte tail, the least
    // the decoder accepts for this count.
    const uint32_t encodedSize = count / 3 + 17;
    MeshFileBuilder b;
    b.vertices(kTriangle).value<uint32_t>(kMeshChunkIndexBufferCompressed).value<uint32_t>(count);
    b.value<uint32_t>(encodedSize).value<uint8_t>(0xE1);  // the index codec's header byte
    const std::vector<uint8_t>& head = b.chunks();
    // The header byte is already in `head` and is also part of the encoded size, so it is taken
    // off once.
    const size_t size = head.size() - 1 + encodedSize;
    // Untouched pages of an anonymous mapping cost nothing.
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    // Only the first page is written; the rest of the mapping reads as zeros.
    std::memcpy(mapped, head.data(), head.size());
    MeshContents contents;
    testsupport::reset();
    EXPECT_FALSE(readMesh(static_cast<const uint8_t*>(mapped), size, true, contents));
    EXPECT_LT(testsupport::largestRequest(), size_t(1) << 20);
    ::munmap(mapped, size);
}

// These files are long enough for what they claim, but their parts contradict one another, so the
// failure has to be Malformed and not Truncated.
TEST(MeshReader, MalformedDataIsRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        MeshFileBuilder b;
        // Three floats at offset 24 end at byte 36, past the stride of 32.
        b.vertexChunk(kTriangle.data(), 3, 32, {{24, 0x01, 3, 0x4}}, {}, false);  // position past the stride
        cases.push_back({"attribute past the stride", b.bytes()});
    }
    {
        MeshFileBuilder b;
        // Three vertices allow the indices 0 to 2, so 3 is the first one out of range.
        b.vertices(kTriangle).indices({0, 1, 3});
        cases.push_back({"index past the vertices", b.bytes()});
    }
    {
        MeshFileBuilder b;
        // The stream itself is valid for a mesh of four vertices. The index 3 comes to light only
        // once it is decoded, so the check has to follow the decoder.
        b.vertices(kTriangle).indices({0, 1, 2, 2, 1, 3}, true, 4);
        cases.push_back({"compressed index past the vertices", b.bytes()});
    }
    {
        MeshFileBuilder b;
        b.vertices(kTriangle, true);
        // Tag, sphere, bounds, box, a three-attribute layout, the count and the size come first; the
        // encoded stream then starts with its header byte: break it.
        const size_t encodedAt = 4 + 16 + 24 + 64 + 3 + 3 * 9 + 2 + 4;
        ASSERT_GT(b.chunks().size(), encodedAt);
        b.chunks()[encodedAt] = 0x00;
        cases.push_back({"corrupt compressed vertices", b.bytes()});
    }
    {
        MeshFileBuilder b;
        b.vertices(kTriangle).value<uint32_t>(kMeshChunkIndexBufferCompressed).value<uint32_t>(2);
        // 20 bytes are enough for a stream this short, so the length is not what is wrong; the
        // count of 2 is.
        b.value<uint32_t>(20).raw(std::vector<uint8_t>(20, 0xE0).data(), 20);
        cases.push_back({"compressed index count not a multiple of three", b.bytes()});
    }
    // A part draws its range of the group's indices: none may reach past them, nor past the vertices.
    const testsupport::PrimitiveRecord badParts[] = {
        {"past the indices", 0, 6, 0, 3},
        {"starting past the indices", 3, 3, 0, 3},
        {"wrapping round to the indices", UINT32_MAX, 4, 0, 3},
        {"past the vertices", 0, 3, 1, 3},
        {"wrapping round to the vertices", 0, 3, UINT32_MAX, 2},
    };
    // In 32 bits UINT32_MAX + 4 wraps to 3, just the index count, and UINT32_MAX + 2 wraps to 1,
    // so a plain sum would let both pass. The bad part follows a good one, so checking the first
    // part alone is not enough.
    for (const testsupport::PrimitiveRecord& part : badParts) {
        MeshFileBuilder b;
        b.vertices(kTriangle).indices(kTriangleIndices).primitives("m", {{"ok", 0, 3, 0, 3}, part});
        // The name points into `badParts`, which lives as long as the cases. The loop variable
        // must stay a reference, since a copy's string would be gone after each pass.
        cases.push_back({part.name.c_str(), b.bytes()});
    }
    {
        MeshFileBuilder b;
        // Without an index chunk the group has 0 indices, so a range of three is past them.
        b.vertices(kTriangle).primitives("m", {{"p", 0, 3, 0, 3}});
        cases.push_back({"a part's indices in a group without indices", b.bytes()});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = read(c.bytes);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.status.failure(), LoadFailure::Malformed) << r.status.reason();
    }
}

// ---- Mesh: loading, replacing and drawing -----------------------------------------------------------

class MeshTest : public ::testing::Test {
protected:
    // Without a running kit no buffers can be made, so the test body is not entered if it failed
    // to start.
    void SetUp() override { ASSERT_TRUE(kit.ok); }

    static MeshFileBuilder oneGroup() {
        MeshFileBuilder b;
        b.vertices(kTriangle).indices(kTriangleIndices).primitives("one", {});
        return b;
    }
    static MeshFileBuilder threeGroups() {
        MeshFileBuilder b;
        for (const char* name : {"a", "b", "c"}) b.vertices(kTriangle).indices(kTriangleIndices).primitives(name, {});
        return b;
    }

    // The meshes are locals of the test bodies, so they release their buffers while this kit is
    // still alive.
    testsupport::NullKit kit;
    testsupport::TempDir directory;
};

// Takes one mesh through a missing file, a good one, a missing one again, a broken one and another
// good one. After each failure the contents must be the same object as before.
TEST_F(MeshTest, LoadFromFileSwapsOnlyOnSuccessAndFreesTheOldBuffers) {
    const auto path = directory.path() / "m.bin";
    Mesh mesh(true);
    EXPECT_EQ(mesh.groupCount(), 0u);
    EXPECT_EQ(mesh.loadFromFile(path).failure(), LoadFailure::NoFile) << "missing file";
    EXPECT_EQ(mesh.loadFromFile({}).failure(), LoadFailure::NoFile);

    ASSERT_TRUE(threeGroups().save(path));
    ASSERT_TRUE(mesh.loadFromFile(path));
    // Held to the end of the test, which keeps the three old groups alive when the mesh is loaded
    // anew.
    const auto loaded = mesh.contents();
    ASSERT_EQ(loaded->groups.size(), 3u);
    kit::frame();
    EXPECT_EQ(kit::getStats()->numVertexBuffers, 3u);
    EXPECT_EQ(kit::getStats()->numIndexBuffers, 3u);

    std::filesystem::remove(path);
    EXPECT_FALSE(mesh.loadFromFile(path));
    EXPECT_EQ(mesh.contents(), loaded) << "the old contents stay";

    MeshFileBuilder broken;
    // Indices before any vertices: the file can be opened and read, and is refused for its
    // content.
    broken.indices(kTriangleIndices);
    ASSERT_TRUE(broken.save(path));
    EXPECT_FALSE(mesh.loadFromFile(path));
    EXPECT_EQ(mesh.contents(), loaded);

    ASSERT_TRUE(oneGroup().save(path));
    ASSERT_TRUE(mesh.loadFromFile(path));
    EXPECT_EQ(mesh.groupCount(), 1u);
    EXPECT_EQ(mesh.contents()->groups[0].materialName, "one");
    kit::frame();
    // Three buffers of the contents held by `loaded` and one of the new group.
    EXPECT_EQ(kit::getStats()->numVertexBuffers, 4u) << "the old contents are still held here";
}

TEST_F(MeshTest, ReplacedContentsDieWithTheirLastHolder) {
    const std::vector<uint8_t> three = threeGroups().bytes(), one = oneGroup().bytes();
    Mesh mesh(false);
    ASSERT_TRUE(mesh.loadFromMemory(three.data(), three.size()));
    kit::frame();
    ASSERT_EQ(kit::getStats()->numVertexBuffers, 3u);
    {
        // Stands for a draw that is still using the contents while the mesh is loaded again.
        // Replacing them must drop the mesh's own share and leave this one valid.
        const auto held = mesh.contents();
        ASSERT_TRUE(mesh.loadFromMemory(one.data(), one.size()));
        kit::frame();
        EXPECT_EQ(kit::getStats()->numVertexBuffers, 4u) << "a draw still holds the old groups";
    }
    kit::frame();
    // The holder went out of scope above, and with it the three old groups; the new group's buffer
    // remains.
    EXPECT_EQ(kit::getStats()->numVertexBuffers, 1u);
    EXPECT_EQ(kit::getStats()->numIndexBuffers, 1u);
}

// Loads groups with and without indices, draws them in view 2 and compares the recorded draws with
// the groups in file order.
TEST_F(MeshTest, DrawSubmitsEveryGroupWithTheInstances) {
    const kit::ProgramHandle program = testsupport::makeProgram();
    kit::VertexLayout instanceLayout;
    instanceLayout.begin().add(kit::Attrib::TexCoord7, 4, kit::AttribType::Float).end();
    const kit::DynamicVertexBufferHandle instances = kit::createDynamicVertexBuffer(16, instanceLayout);

    // A state without the other flags of the default, passed to show that an explicit state
    // reaches the draw unchanged. kMeshStateDefault, by contrast, is a request that the mesh
    // replaces with kMeshDefaultState.
    constexpr uint64_t kDepthLessRgba = kit::kStateWriteRgb | kit::kStateWriteA | kit::kStateDepthTestLess;
    struct Case {
        const char* name;
        std::vector<bool> withIndices;  // per group, in file order
        uint64_t state;
        uint64_t expectedState;
    };
    // Indexed and unindexed groups are mixed in both orders, so an index buffer left set from the
    // previous group would show up in the next draw.
    const Case cases[] = {
        {"all indexed, default state", {true, true}, kMeshStateDefault, kMeshDefaultState},
        {"first without indices", {false, true}, kDepthLessRgba, kDepthLessRgba},
        {"last without indices", {true, false, true, false}, kMeshStateDefault, kMeshDefaultState},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshFileBuilder b;
        for (bool indexed : c.withIndices) {
            b.vertices(kTriangle);
            if (indexed) b.indices(kTriangleIndices);
            b.primitives("m", {});
        }
        Mesh mesh(false);
        ASSERT_TRUE(mesh.loadFromMemory(b.bytes().data(), b.bytes().size()));
        kit::frame();  // the buffers exist from here on
        mesh.draw(2, program, instances, 3, 5, c.state);
        kit::frame();
        // The draws are recorded per frame, so the view can be looked up only after the frame that
        // submitted them.
        const kit::RecordedView* view = kit::lastRecordedFrame()->findView(2);
        ASSERT_NE(view, nullptr);
        const auto contents = mesh.contents();
        // One draw per group, which makes the index `i` valid for draws, groups and `withIndices`
        // alike.
        ASSERT_EQ(view->draws.size(), c.withIndices.size());
        for (size_t i = 0; i < view->draws.size(); ++i) {
            const kit::RecordedDraw& d = view->draws[i];
            const MeshGroup& g = contents->groups[i];
            EXPECT_EQ(d.state, c.expectedState) << i;
            EXPECT_EQ(d.program.idx, program.idx);
            EXPECT_EQ(d.instanceBuffer.idx, instances.idx);
            EXPECT_EQ(d.instanceStart, 3u);
            EXPECT_EQ(d.instanceCount, 5u);
            ASSERT_EQ(d.vertexStreams.size(), 1u);
            // The vertex buffer tells which group a draw belongs to, so this also checks that the
            // groups are drawn in file order.
            EXPECT_EQ(d.vertexStreams[0].handle, g.vertexBuffer.idx) << i;
            if (c.withIndices[i]) {
                EXPECT_EQ(d.indexBuffer.kind, kit::RecordedStream::Kind::Static) << i;
                EXPECT_EQ(d.indexBuffer.handle, g.indexBuffer.idx) << i;
            } else {
                EXPECT_EQ(d.indexBuffer.kind, kit::RecordedStream::Kind::None) << i << ": drawn without indices";
            }
        }
    }
    kit::destroy(instances);
    kit::destroy(program);
}

// Each part is a submit of its own index range, after the caller was told its material; a group that
// has no parts, or no indices, is drawn whole under the group's material.
TEST_F(MeshTest, DrawPartsSubmitsEachPartsIndexRangeAfterNamingItsMaterial) {
    const kit::ProgramHandle program = testsupport::makeProgram();
    kit::VertexLayout instanceLayout;
    instanceLayout.begin().add(kit::Attrib::TexCoord7, 4, kit::AttribType::Float).end();
    const kit::DynamicVertexBufferHandle instances = kit::createDynamicVertexBuffer(16, instanceLayout);
    const kit::UniformHandle partUniform = kit::createUniform("u_part", kit::UniformType::Vec4);

    MeshFileBuilder b;
    // Nine indices shared by two parts: 0 to 2 for the first and 3 to 8 for the second. The two
    // groups after it have no parts, and the last one has no indices either.
    b.vertices(kTriangle).indices({0, 1, 2, 2, 1, 0, 0, 2, 1});
    b.primitives("bark", {{"bark", 0, 3, 0, 3}, {"leaves", 3, 6, 0, 3}});
    b.vertices(kTriangle).indices(kTriangleIndices).primitives("whole", {});
    b.vertices(kTriangle).primitives("unindexed", {});
    Mesh mesh(false);
    ASSERT_TRUE(mesh.loadFromMemory(b.bytes().data(), b.bytes().size()));
    kit::frame();

    std::vector<std::string> named;
    // Called before each submit. It numbers the calls and puts the number in a uniform, so the
    // recorded draws show which call came before which submit.
    mesh.drawParts(2, program, instances, 3, 5, kMeshStateDefault, [&](const std::string& material) {
        named.push_back(material);
        const float part[4] = {float(named.size()), 0, 0, 0};
        kit::setUniform(partUniform, part);
    });
    kit::frame();
    EXPECT_EQ(named, (std::vector<std::string>{"bark", "leaves", "whole", "unindexed"}));
    const kit::RecordedView* view = kit::lastRecordedFrame()->findView(2);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->draws.size(), 4u);
    const auto contents = mesh.contents();
    struct Expected {
        size_t group;
        bool indexed;
        uint32_t start, count;
    };
    // The first group gives two draws from one index buffer, the others one each. For the
    // unindexed group the range is not compared.
    const Expected expected[] = {{0, true, 0, 3}, {0, true, 3, 6}, {1, true, 0, 3}, {2, false, 0, 0}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const kit::RecordedDraw& d = view->draws[i];
        const MeshGroup& g = contents->groups[expected[i].group];
        EXPECT_EQ(d.state, kMeshDefaultState);
        EXPECT_EQ(d.program.idx, program.idx);
        EXPECT_EQ(d.instanceBuffer.idx, instances.idx);
        EXPECT_EQ(d.instanceStart, 3u);
        EXPECT_EQ(d.instanceCount, 5u);
        ASSERT_EQ(d.vertexStreams.size(), 1u);
        EXPECT_EQ(d.vertexStreams[0].handle, g.vertexBuffer.idx);
        if (expected[i].indexed) {
            EXPECT_EQ(d.indexBuffer.handle, g.indexBuffer.idx);
            EXPECT_EQ(d.indexBuffer.start, expected[i].start);
            // A draw may ask for more indices than are left, so the recorded number is limited to
            // what remains after the start. In the second part that is at most 9 − 3 = 6.
            EXPECT_EQ(std::min(d.indexBuffer.num, g.indexCount - expected[i].start), expected[i].count);
        } else {
            EXPECT_EQ(d.indexBuffer.kind, kit::RecordedStream::Kind::None) << "drawn without indices";
        }
        // The uniform the caller set for this part, and only it, reaches this draw.
        ASSERT_EQ(d.uniforms.size(), 1u);
        // The callback set 1 for the first draw up to 4 for the last. A value that lags by one
        // would mean that the material was named after the submit.
        EXPECT_EQ(d.uniforms[0].values.at(0), float(i + 1));
    }
    kit::destroy(partUniform);
    kit::destroy(instances);
    kit::destroy(program);
}

TEST_F(MeshTest, AnEmptyMeshDrawsNothing) {
    Mesh mesh(true);
    // Nothing was loaded, so the invalid instance buffer handle must not matter: with no groups
    // there is nothing to submit.
    mesh.draw(2, testsupport::makeProgram(), kit::DynamicVertexBufferHandle{}, 0, 1);
    kit::frame();
    const kit::RecordedView* view = kit::lastRecordedFrame()->findView(2);
    // A view without draws may be absent from the frame or recorded as empty; both are accepted.
    EXPECT_TRUE(view == nullptr || view->draws.empty());
    EXPECT_EQ(mesh.bounds(), (MeshBounds{0, 0, 0, 0, 0, 0}));
}

}  // namespace
