// A file that cannot be read leaves its resource empty (or its old value in place, on a reload) and
// says so: one error line with the manager, the file and the reader's reason.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "halvo/resources/CollisionShapeManager.h"
#include "halvo/resources/MaterialManager.h"
#include "halvo/resources/MeshManager.h"
#include "halvo/resources/NavigationMeshManager.h"
#include "halvo/resources/TextureManager.h"
#include "kit/KitTestSupport.h"
#include "orvel/core/LoadStatus.h"
#include "support/CapturedLog.h"
#include "support/TempDir.h"
#include "tests/assets/DdsBuilder.h"
#include "tests/assets/MeshFileBuilder.h"
#include "tests/navigation/NavigationTestSupport.h"

namespace fs = std::filesystem;
using orvel::LoadFailure;

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Creates the folders on the way, which "default/humans.navmesh" needs, and replaces an existing
// file whole, which the reload test needs. The stream is a temporary, so it is closed at the end
// of the statement and the bytes are in the file before a manager reads it.
void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A mesh whose index chunk comes before any vertex chunk.
std::vector<uint8_t> indicesWithoutVertices() {
    std::vector<uint8_t> bytes;
    // The last two words pack three 16-bit indices, low half first: 0x00010000 gives 0 and 1,
    // 0x00000002 gives 2 and a zero that fills the word. The chunk is whole, so it is its place
    // before any vertices that makes the file malformed.
    const uint32_t words[] = {orvel::kMeshChunkIndexBuffer, 3, 0x00010000, 0x00000002};
    bytes.resize(sizeof(words));
    std::memcpy(bytes.data(), words, sizeof(words));
    return bytes;
}

// A mesh of one group cut off inside its primitive list.
std::vector<uint8_t> cutMesh() {
    std::vector<testsupport::Vertex> vertices;
    std::vector<uint16_t> indices;
    testsupport::grid(2, 2, -1, 1, 1.0f, vertices, indices);
    testsupport::MeshFileBuilder b;
    b.vertices(vertices).indices(indices).primitives("one", {{"p", 0, 6}});
    std::vector<uint8_t> file = b.bytes();
    // The primitive list was added last, so the vertices and indices before it stay whole and the
    // reader gets as far as the group before it runs out.
    file.resize(file.size() - 10);
    return file;
}

// A DDS file cut off half-way through its texels.
std::vector<uint8_t> truncatedDds() {
    std::vector<uint8_t> file =
        testsupport::makeDds(testsupport::fourCcDds(8, 8, testsupport::fourCc("DXT1"), 4), testsupport::pattern(56));
    // DXT1 takes 8 bytes for each 4x4 block, so the four levels of an 8x8 texture need 32 + 8 + 8
    // + 8 = 56 bytes. Dropping 28 leaves 28, too few even for the first level.
    file.resize(file.size() - 28);
    return file;
}

// A navigation mesh whose Detour tile carries another version number.
std::vector<uint8_t> navigationMeshOfAnotherVersion() {
    orvel::NavigationMeshGeometry flat;
    EXPECT_TRUE(testsupport::build(flat, testsupport::flatSquare()));
    std::vector<uint8_t> file = flat.saveToMemory();
    // A Detour tile begins with two ints, its magic number and then its version, so the version
    // lies one int past this file's own header.
    const size_t versionAt = orvel::NavigationMeshGeometry::kHeaderSize + sizeof(int);
    int version = 0;
    std::memcpy(&version, file.data() + versionAt, sizeof(version));
    // Counting up from the version just written gives a wrong one whichever version the Detour
    // library in use has. The copies through memcpy avoid reading an int from a byte address that
    // may not be aligned for it.
    ++version;
    std::memcpy(file.data() + versionAt, &version, sizeof(version));
    return file;
}

// One broken file and what must come of it. The manager, file and reason together make up the
// expected log line, and each load function creates a manager of its own, so no case finds a
// resource that an earlier one left behind.
struct Case {
    const char* manager;  // as the log names it
    std::string file;     // relative to the search folder
    std::vector<uint8_t> bytes;
    LoadFailure reason;
    // Asks the manager (searching `folder`, loading at once) for the file's resource; whether it holds a
    // value.
    std::function<bool(const fs::path& folder)> load;
};

TEST(LoadFailureLog, ABrokenFileGivesAnEmptyResourceAndOneLineWithTheFileAndTheReason) {
    testsupport::NullKit kit;
    ASSERT_TRUE(kit.ok);
    const Case cases[] = {
        {"Mesh", "broken.bin", indicesWithoutVertices(), LoadFailure::Malformed,
         [](const fs::path& folder) {
             auto manager = std::make_shared<halvo::MeshManager>(nullptr);
             manager->addSearchPath(folder);
             // The name is given without its extension, and the manager has to find "broken.bin"
             // from it. The value is looked at straight after get(), which works only because the
             // load is done by then.
             return manager->get("broken")->value() != nullptr;
         }},
        {"Mesh", "cut.bin", cutMesh(), LoadFailure::Truncated,
         [](const fs::path& folder) {
             auto manager = std::make_shared<halvo::MeshManager>(nullptr);
             manager->addSearchPath(folder);
             return manager->get("cut")->value() != nullptr;
         }},
        {"Mesh",
         "missing.bin",
         {},
         LoadFailure::NoFile,
         [](const fs::path& folder) {
             // No bytes are written for this case: the search folder exists but is empty.
             auto manager = std::make_shared<halvo::MeshManager>(nullptr);
             manager->addSearchPath(folder);
             return manager->get("missing")->value() != nullptr;
         }},
        {"Texture", "cut.dds", truncatedDds(), LoadFailure::Truncated,
         [](const fs::path& folder) {
             auto manager = std::make_shared<halvo::TextureManager>(nullptr);
             manager->addSearchPath(folder);
             return manager->get("cut", halvo::kTextureFormatDds, 0)->value() != nullptr;
         }},
        {"Material", "broken.xml", bytesOf("<material><type>MetallicRoughness</type>"), LoadFailure::Malformed,
         [](const fs::path& folder) {
             // The type element is complete but the material element around it is never closed, so
             // the text is not well-formed XML.
             auto manager = std::make_shared<halvo::MaterialManager>(nullptr);
             manager->addSearchPath(folder);
             return manager->get("broken")->value() != nullptr;
         }},
        {"NavigationMesh", "default/humans.navmesh", navigationMeshOfAnotherVersion(), LoadFailure::WrongVersion,
         [](const fs::path& folder) {
             auto manager = std::make_shared<halvo::NavigationMeshManager>(nullptr);
             manager->addSearchPath(folder);
             return manager->get("default/humans")->value() != nullptr;
         }},
        {"CollisionShape", "cut.bullet", bytesOf("BULLETf_v281 garbage"), LoadFailure::Truncated,
         [](const fs::path& folder) {
             // Unlike the other managers this one gets no search folder: the request carries the
             // full path and the kind of shape. The file has Bullet's twelve-character header and
             // then eight bytes of text, so its data runs out.
             auto manager = std::make_shared<halvo::CollisionShapeManager>();
             halvo::CollisionShapeLoadData request;
             request.kind = int32_t(halvo::CollisionShapeKind::BulletFile);
             request.path = (folder / "cut.bullet").string();
             return manager->getShape(request)->value() != nullptr;
         }},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so "cut" or "broken" can match only this case's file.
        testsupport::TempDir directory;
        const fs::path file = directory.path() / c.file;
        if (c.reason != LoadFailure::NoFile) write(file, c.bytes);
        // Captures only after the file is written and just before the load, so the lines counted
        // below belong to this load.
        testsupport::CapturedLog log;
        EXPECT_FALSE(c.load(directory.path())) << c.file;
        // A missing file is named as it was asked for; a found one by its path.
        const std::string named = c.reason == LoadFailure::NoFile ? c.file : file.string();
        // For the first case this gives "Mesh: loading", the path of broken.bin, then "failed:
        // malformed".
        const std::string line =
            std::string(c.manager) + ": loading " + named + " failed: " + orvel::loadFailureText(c.reason);
        // The two counts work together: one error line in all, and one with the expected text, so
        // the expected line is the only error.
        EXPECT_EQ(log.linesWith({"error"}).size(), 1u) << c.file << "\n" << log.text();
        EXPECT_EQ(log.linesWith({"error", line}).size(), 1u) << line << "\n" << log.text();
    }
}

TEST(LoadFailureLog, AReloadOfABrokenFileKeepsTheValueAndSaysWhy) {
    testsupport::NullKit kit;
    ASSERT_TRUE(kit.ok);
    testsupport::TempDir directory;
    const fs::path file = directory.path() / "unit.bin";
    std::vector<testsupport::Vertex> vertices;
    std::vector<uint16_t> indices;
    testsupport::grid(2, 2, -1, 1, 1.0f, vertices, indices);
    testsupport::MeshFileBuilder good;
    // A good mesh with one group and no primitives in it, enough for the first load to give a
    // value that the reload could lose.
    good.vertices(vertices).indices(indices).primitives("one", {});
    write(file, good.bytes());
    auto manager = std::make_shared<halvo::MeshManager>(nullptr);
    manager->addSearchPath(directory.path());
    auto resource = manager->get("unit");
    const std::shared_ptr<orvel::Mesh> mesh = resource->value();
    ASSERT_NE(mesh, nullptr);
    const auto contents = mesh->contents();

    // Puts the malformed mesh at the same path, so the reload finds a file but cannot read it.
    write(file, indicesWithoutVertices());
    // Starts after the first load, so only the reload's lines are counted.
    testsupport::CapturedLog log;
    manager->reloadAll();
    // The very same object, not an equal one: whoever already holds the mesh goes on using what
    // the manager gives out.
    EXPECT_EQ(resource->value(), mesh);
    // The pointer alone would not show a reload that emptied the mesh in place, so its contents
    // are compared as well.
    EXPECT_EQ(mesh->contents(), contents) << "the old groups stay";
    // The line says "reloading" where a first load says "loading", and names the file by its path.
    const std::string line = "Mesh: reloading " + file.string() + " failed: malformed";
    EXPECT_EQ(log.linesWith({"error"}).size(), 1u) << log.text();
    EXPECT_EQ(log.linesWith({"error", line}).size(), 1u) << line << "\n" << log.text();
}

}  // namespace
