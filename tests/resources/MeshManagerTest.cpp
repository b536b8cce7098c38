/*
 * Tests the path of a mesh from a file on disk to a loaded resource. The first part drives the
 * manager through a one-thread scheduler: get and reloadAll queue work, and the tests call wait
 * before they look at the result. The second part runs the mesh compiler as a child process on a
 * small model and compares its plain and compressed output, read back straight into Mesh objects.
 * The last part loads meshes of the game itself, if they were built, and checks that a shortened
 * copy is refused.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "halvo/resources/MeshManager.h"
#include "halvo/resources/TextureManager.h"
#include "kit/KitTestSupport.h"
#include "orvel/core/FileIO.h"
#include "orvel/core/ReplacingFile.h"
#include "orvel/core/TaskScheduler.h"
#include "support/TempDir.h"
#include "tests/assets/MeshFileBuilder.h"

namespace fs = std::filesystem;
using namespace orvel;
using halvo::MeshManager;
using testsupport::MeshFileBuilder;
using testsupport::Vertex;

namespace {

// Each material gets a group of its own with the same 9-vertex grid, so groups differ only in
// name. The height comes back as bounds[4], the largest y, which lets a test tell one file's
// contents from another's.
std::vector<uint8_t> meshWithGroups(const std::vector<std::string>& materials, float height = 1.0f) {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    testsupport::grid(2, 2, -1, 1, height, vertices, indices);
    MeshFileBuilder b;
    for (const std::string& material : materials) {
        b.vertices(vertices).indices(indices).primitives(material, {});
    }
    return b.bytes();
}

// Creates the folder on demand, because the fixture only registers its search paths.
void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    // Replaced whole, so that a reader on another thread never sees half a file.
    ASSERT_TRUE(orvel::writeFileReplacing(path, bytes, orvel::FileSync::Lazy)) << path;
}

// Names come in group order with repeats kept, so comparing the list checks the number and order
// of groups as well.
std::vector<std::string> materialsOf(const Mesh& mesh) {
    std::vector<std::string> names;
    for (const MeshGroup& g : mesh.contents()->groups) names.push_back(g.materialName);
    return names;
}

// Members are destroyed in reverse order: the manager and the scheduler go first, then the folder
// their jobs read from, and the kit last.
class MeshManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.ok);
        // Nothing is ever written to this folder. The tests put their files in the second one, so
        // a manager that tried just the path added first would find none of them.
        manager->addSearchPath(directory.path() / "first");
        manager->addSearchPath(directory.path() / "meshes");
    }
    // Lets queued loads finish while the manager, the folder and the kit still exist.
    void TearDown() override { scheduler->wait(); }

    fs::path meshFile(const char* name) const { return directory.path() / "meshes" / name; }

    testsupport::NullKit kit;
    testsupport::TempDir directory;
    std::shared_ptr<TaskScheduler> scheduler = std::make_shared<TaskScheduler>(1);
    std::shared_ptr<MeshManager> manager = std::make_shared<MeshManager>(scheduler);
};

TEST_F(MeshManagerTest, GetLoadsTheNamedFileWithCpuCopies) {
    writeFile(meshFile("Soldier.bin"), meshWithGroups({"body", "gear"}));
    auto resource = manager->get("Soldier");
    // Asking again for the same name gives the same resource, whether or not its load has
    // finished.
    EXPECT_EQ(manager->get("Soldier"), resource);
    const halvo::MeshLoadData request = manager->loadDataOf(resource->handle);
    // The request holds the name with ".bin" added and no search folder in front.
    EXPECT_EQ(request.path, fs::path("Soldier.bin"));
    EXPECT_TRUE(request.keepCpuCopy);
    scheduler->wait();
    auto mesh = resource->value();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(materialsOf(*mesh), (std::vector<std::string>{"body", "gear"}));
    EXPECT_NE(mesh->contents()->groups[0].vertexCopy, nullptr);
    EXPECT_TRUE(mesh->keepCpuCopy());
}

TEST_F(MeshManagerTest, MissingOrBrokenFilesLeaveTheResourceEmpty) {
    auto missing = manager->get("Nothing");
    MeshFileBuilder broken;
    // A primitives entry with no vertices or indices before it: the file exists and can be opened,
    // but makes no mesh.
    broken.primitives("x", {});
    writeFile(meshFile("Broken.bin"), broken.bytes());
    auto brokenResource = manager->get("Broken");
    scheduler->wait();
    EXPECT_EQ(missing->value(), nullptr);
    EXPECT_EQ(brokenResource->value(), nullptr);

    // A reload that finds a good file gives the resource its first value.
    writeFile(meshFile("Nothing.bin"), meshWithGroups({"late"}));
    // Retries both resources. Only "Nothing" has a good file by now; "Broken" is read again and
    // stays empty.
    manager->reloadAll();
    scheduler->wait();
    ASSERT_NE(missing->value(), nullptr);
    EXPECT_EQ(materialsOf(*missing->value()), std::vector<std::string>{"late"});
    EXPECT_EQ(brokenResource->value(), nullptr);
}

// Users hold on to the Mesh pointer, so a reload must change the contents inside that object and
// not put another object in the resource. A reload that finds no file must leave the contents as
// they were.
TEST_F(MeshManagerTest, ReloadReplacesTheContentsOfTheSameMesh) {
    writeFile(meshFile("Tree.bin"), meshWithGroups({"bark", "leaves"}));
    auto resource = manager->get("Tree");
    scheduler->wait();
    const auto mesh = resource->value();
    ASSERT_NE(mesh, nullptr);
    // A frame is run before each look at the statistics, so that buffer creation and destruction
    // requested earlier is counted. Two groups make two vertex buffers.
    kit::frame();
    EXPECT_EQ(kit::getStats()->numVertexBuffers, 2u);

    fs::remove(meshFile("Tree.bin"));
    manager->reloadAll();
    scheduler->wait();
    EXPECT_EQ(resource->value(), mesh);
    EXPECT_EQ(materialsOf(*mesh), (std::vector<std::string>{"bark", "leaves"})) << "deleted: the old groups stay";

    writeFile(meshFile("Tree.bin"), meshWithGroups({"stump"}, 3.0f));
    manager->reloadAll();
    scheduler->wait();
    EXPECT_EQ(resource->value(), mesh) << "the same mesh object";
    EXPECT_EQ(materialsOf(*mesh), std::vector<std::string>{"stump"});
    EXPECT_EQ(mesh->bounds()[4], 3.0f);
    kit::frame();
    // One buffer for the single new group; 3 would mean that the two old ones were still alive.
    EXPECT_EQ(kit::getStats()->numVertexBuffers, 1u) << "the old buffers are destroyed";
}

// ---- The mesh compiler's output ----------------------------------------------------------------------

// A small model: a box of two materials plus a fan, with positions, normals and texture coordinates.
constexpr const char* kObj = R"(# test model
v -1 0 -1
v 1 0 -1
v 1 0 1
v -1 0 1
v -1 2 -1
v 1 2 -1
v 1 2 1
v -1 2 1
v 0 3 0
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 0 -1 0
vn 0 1 0
vn 1 0 0
vn -1 0 0
vn 0 0 1
vn 0 0 -1
usemtl stone
f 1/1/1 2/2/1 3/3/1 4/4/1
f 5/1/2 8/4/2 7/3/2 6/2/2
f 2/1/3 6/2/3 7/3/3 3/4/3
usemtl wood
f 1/1/4 4/2/4 8/3/4 5/4/4
f 4/1/5 3/2/5 7/3/5 8/4/5
f 1/1/6 5/2/6 6/3/6 2/4/6
f 5/1/2 6/2/2 9/3/2
f 6/1/2 7/2/2 9/3/2
)";

// Returns what std::system gives, which is 0 when the compiler succeeds. The paths are in single
// quotes so that spaces survive the shell, while the options are left bare so that "--max-vertices
// 12" splits into two arguments. The variable in front turns leak detection off for this child
// process only.
int runMeshCompiler(const fs::path& input, const fs::path& output, const std::string& options) {
    const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") + ORVEL_MESHC_PATH + "' -f '" +
                                input.string() + "' -o '" + output.string() + "' " + options;
    return std::system(command.c_str());
}

// The triangles of a group, each rotated to start at its smallest index: the index codec may rotate
// triangles, which changes nothing that is drawn.
std::vector<std::array<uint16_t, 3>> trianglesOf(const MeshGroup& g) {
    std::vector<std::array<uint16_t, 3>> triangles;
    const auto* indices = reinterpret_cast<const uint16_t*>(g.indexCopy->data());
    // The copy is counted in bytes, so half its size is the number of 16-bit indices. The bound t
    // + 2 leaves out an incomplete triangle at the end.
    for (size_t t = 0; t + 2 < g.indexCopy->size() / 2; t += 3) {
        // Rotation keeps the winding: 7 3 5 becomes 3 5 7, while the mirrored 7 5 3 becomes 3 7 5
        // and still compares as different.
        std::array<uint16_t, 3> tri{indices[t], indices[t + 1], indices[t + 2]};
        while (tri[0] > tri[1] || tri[0] > tri[2]) tri = {tri[1], tri[2], tri[0]};
        triangles.push_back(tri);
    }
    return triangles;
}

// Vertices must match byte for byte and triangles must come in the same order; only the rotation
// within a triangle may differ. The sizes are asserted before the loops because both sides are
// indexed together.
void expectSameMesh(const MeshContents& a, const MeshContents& b) {
    ASSERT_EQ(a.groups.size(), b.groups.size());
    EXPECT_EQ(a.bounds, b.bounds);
    EXPECT_EQ(a.box, b.box);
    EXPECT_EQ(a.layout.hash(), b.layout.hash());
    for (size_t i = 0; i < a.groups.size(); ++i) {
        SCOPED_TRACE(i);
        const MeshGroup& x = a.groups[i];
        const MeshGroup& y = b.groups[i];
        EXPECT_EQ(x.materialName, y.materialName);
        EXPECT_EQ(x.vertexCount, y.vertexCount);
        EXPECT_EQ(x.indexCount, y.indexCount);
        EXPECT_EQ(x.bounds, y.bounds);
        EXPECT_EQ(x.sphere, y.sphere);
        EXPECT_EQ(x.box, y.box);
        // The comparisons below dereference the copies, so both meshes must have been made to keep
        // them.
        ASSERT_TRUE(x.vertexCopy && y.vertexCopy && x.indexCopy && y.indexCopy);
        EXPECT_EQ(*x.vertexCopy, *y.vertexCopy);
        EXPECT_EQ(trianglesOf(x), trianglesOf(y));
        ASSERT_EQ(x.primitives.size(), y.primitives.size());
        for (size_t p = 0; p < x.primitives.size(); ++p) {
            EXPECT_EQ(x.primitives[p].startIndex, y.primitives[p].startIndex);
            EXPECT_EQ(x.primitives[p].indexCount, y.primitives[p].indexCount);
            EXPECT_EQ(x.primitives[p].startVertex, y.primitives[p].startVertex);
            EXPECT_EQ(x.primitives[p].vertexCount, y.primitives[p].vertexCount);
            EXPECT_EQ(x.primitives[p].bounds, y.primitives[p].bounds);
            EXPECT_EQ(x.primitives[p].sphere, y.primitives[p].sphere);
        }
    }
}

TEST(MeshCompilerOutput, PlainAndCompressedReadBackTheSame) {
    testsupport::TempDir directory;
    const fs::path obj = directory.path() / "model.obj";
    // The stream is a temporary that closes at the end of this statement, so the model is wholly
    // written before the compiler opens it.
    std::ofstream(obj) << kObj;
    // The whole model in one group, and split into groups of at most 12 vertices.
    for (const char* split : {"", "--max-vertices 12"}) {
        SCOPED_TRACE(split);
        const fs::path plainFile = directory.path() / "plain.bin";
        const fs::path compressedFile = directory.path() / "compressed.bin";
        ASSERT_EQ(runMeshCompiler(obj, plainFile, split), 0);
        // Uses the same split as the plain file, since the groups are compared one by one.
        ASSERT_EQ(runMeshCompiler(obj, compressedFile, std::string(split) + " --compress"), 0);
        Mesh plain(true), compressed(true);
        ASSERT_TRUE(plain.loadFromFile(plainFile));
        ASSERT_TRUE(compressed.loadFromFile(compressedFile));
        expectSameMesh(*plain.contents(), *compressed.contents());

        const MeshContents& c = *plain.contents();
        ASSERT_FALSE(c.groups.empty());
        // z is mirrored into the engine's left-handed world; the origin is inside already.
        EXPECT_EQ(c.bounds, (MeshBounds{-1, 0, -1, 1, 3, 1}));
        EXPECT_TRUE(c.layout.has(kit::Attrib::Position));
        EXPECT_TRUE(c.layout.has(kit::Attrib::Normal));
        EXPECT_TRUE(c.layout.has(kit::Attrib::TexCoord0));
        uint32_t triangles = 0;
        std::vector<std::string> materials;
        for (const MeshGroup& g : c.groups) {
            EXPECT_LE(g.vertexCount, std::string(split).empty() ? 65535u : 12u);
            triangles += g.indexCount / 3;
            for (const MeshPrimitive& p : g.primitives) {
                EXPECT_LE(p.startIndex + p.indexCount, g.indexCount);
            }
            // Records a material only when it changes from the group before, so one spread over
            // several neighbouring groups is listed once.
            if (materials.empty() || materials.back() != g.materialName) materials.push_back(g.materialName);
        }
        // Six box sides of two triangles each and the two triangles of the fan: 14.
        EXPECT_EQ(triangles, 6u * 2 + 2);
        EXPECT_EQ(materials.front(), "stone");
        if (std::string(split).empty()) {
            ASSERT_EQ(c.groups.size(), 1u);
            ASSERT_EQ(c.groups[0].primitives.size(), 2u) << "one primitive per material";
            // Three quads of two triangles give 18 indices for stone. Wood has three quads and the
            // fan, 18 + 6 = 24, and together they make the 42 indices of 14 triangles.
            EXPECT_EQ(c.groups[0].primitives[0].indexCount, 3u * 2 * 3);
            EXPECT_EQ(c.groups[0].primitives[1].indexCount, 3u * 2 * 3 + 6);
        } else {
            // The faces use 27 distinct combinations of position, texture coordinate and normal.
            // Two groups of 12 hold only 24 vertices, so at least three groups are needed.
            EXPECT_GT(c.groups.size(), 2u);
        }
    }
}

TEST(GameMeshes, SoldierAndTreeLoad) {
    struct Case {
        const char* file;
        float minHeight, maxHeight;
    };
    // Heights are given as ranges, not exact values, so the models can change a little without
    // breaking the test.
    for (Case c : {Case{"Soldier.bin", 1.5f, 1.9f}, Case{"CartoonTree1Blend.bin", 4.0f, 6.0f}}) {
        SCOPED_TRACE(c.file);
        const fs::path path = fs::path(HALVO_GAME_DIR) / "meshes" / c.file;
        if (!fs::exists(path)) GTEST_SKIP() << "the game's data was not built";
        Mesh mesh(true);
        ASSERT_TRUE(mesh.loadFromFile(path));
        const auto contents = mesh.contents();
        ASSERT_FALSE(contents->groups.empty());
        EXPECT_NEAR(contents->bounds[1], 0.0f, 0.05f) << "standing on y = 0";
        EXPECT_GE(contents->bounds[4], c.minHeight);
        EXPECT_LE(contents->bounds[4], c.maxHeight);
        for (const MeshGroup& g : contents->groups) {
            EXPECT_GT(g.vertexCount, 0u);
            EXPECT_GT(g.indexCount, 0u);
            EXPECT_FALSE(g.primitives.empty());
        }
        // A copy cut short, as a download or a full disk leaves it, is refused rather than read as
        // the groups it still holds.
        const std::optional<std::vector<uint8_t>> bytes = orvel::readFile(path, Mesh::kMaxFileSize);
        ASSERT_TRUE(bytes.has_value());
        constexpr size_t kCutAt = 1000;
        // The file must be longer than the cut, or the shortened copy would be the whole file.
        ASSERT_GT(bytes->size(), kCutAt);
        Mesh cut(true);
        EXPECT_EQ(cut.loadFromMemory(bytes->data(), kCutAt).failure(), orvel::LoadFailure::Truncated);
        // The refused load must leave no groups behind, not even ones that were complete before
        // the cut.
        EXPECT_EQ(cut.groupCount(), 0u);
    }
}

}  // namespace
