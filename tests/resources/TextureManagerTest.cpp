// The texture manager: the file it chooses for a name, sharing, reloads; and the texture it makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "halvo/resources/TextureManager.h"
#include "kit/KitTestSupport.h"
#include "orvel/assets/Texture.h"
#include "orvel/core/TaskScheduler.h"
#include "support/TempDir.h"
#include "tests/assets/DdsBuilder.h"
#include "tests/assets/ImageFiles.h"

namespace fs = std::filesystem;
using namespace orvel;
using kit::TextureFormat;
using testsupport::DdsDescription;
using testsupport::fourCc;
using testsupport::fourCcDds;
using testsupport::jpeg;
using testsupport::makeDds;
using testsupport::pattern;
using testsupport::png;
using testsupport::writeFile;

namespace {

// Runs each test with a fresh kit, two search folders ("first" is tried before "textures") and one
// loader thread. Tests write small image files, ask the manager for a name and wait on the
// scheduler before they read the value.
class TextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.ok);
        manager->addSearchPath(directory.path() / "first");
        manager->addSearchPath(directory.path() / "textures");
    }
    void TearDown() override { scheduler->wait(); }

    fs::path file(const char* folder, const char* name) const { return directory.path() / folder / name; }

    // 2 x 2 pixels with 4 bytes each make the 16 bytes of pattern.
    static std::vector<uint8_t> smallPng() { return png(2, 2, 4, pattern(16)); }
    static std::vector<uint8_t> smallDds() {
        // DXT1 stores each 4 x 4 block in 8 bytes. The 8 x 8 level has four blocks, 32 bytes, and
        // the 4 x 4, 2 x 2 and 1 x 1 levels take one block each, 56 bytes in all.
        return makeDds(fourCcDds(8, 8, fourCc("DXT1"), 4), pattern(32 + 8 + 8 + 8));
    }

    // Declared first and so destroyed last, after the manager and the textures it holds.
    testsupport::NullKit kit;
    testsupport::TempDir directory;
    std::shared_ptr<TaskScheduler> scheduler = std::make_shared<TaskScheduler>(1);
    std::shared_ptr<halvo::TextureManager> manager = std::make_shared<halvo::TextureManager>(scheduler);
};

TEST_F(TextureTest, TextureMakesAKitTextureOrStaysInvalid) {
    DdsDescription cube = fourCcDds(8, 8, fourCc("DXT1"), 4);
    cube.caps2 = testsupport::kCubeAllFaces;
    // A cube map stores the full mip chain for each of its six faces: 6 x 56 = 336 bytes.
    writeFile(file("textures", "sky.dds"), makeDds(cube, pattern(6 * (32 + 8 + 8 + 8))));
    Texture sky(file("textures", "sky.dds"), 0x140);
    ASSERT_TRUE(sky.isValid());
    EXPECT_EQ(sky.flags(), 0x140u);
    EXPECT_TRUE(sky.info().cubeMap);
    EXPECT_EQ(sky.info().numMips, 4);
    EXPECT_EQ(sky.info().format, TextureFormat::BC1);
    EXPECT_EQ(sky.info().storageSize, 6u * (32 + 8 + 8 + 8));
    EXPECT_EQ(kit::getTextureInfo(sky.handle()).storageSize, sky.info().storageSize);

    writeFile(file("textures", "cursor.png"), smallPng());
    Texture cursor(file("textures", "cursor.png"), 0);
    ASSERT_TRUE(cursor.isValid());
    EXPECT_EQ(cursor.info().format, TextureFormat::RGBA8);
    EXPECT_EQ(cursor.info().width, 2);
    EXPECT_FALSE(cursor.info().cubeMap);

    writeFile(file("textures", "junk.png"), pattern(100));
    EXPECT_FALSE(Texture(file("textures", "junk.png"), 0).isValid());
    EXPECT_FALSE(Texture(file("textures", "missing.png"), 0).isValid());
    EXPECT_FALSE(Texture(fs::path(), 0).isValid());
    kit::frame();
    // Only sky and cursor count; the three failed textures above leave nothing behind in kit.
    EXPECT_EQ(kit::getStats()->numTextures, 2u);
}

TEST_F(TextureTest, AutomaticChoiceLoadsThePngAndReusesIt) {
    writeFile(file("textures", "gui/mouseCursor.png"), smallPng());
    // Format 0 lets the manager choose among the files that exist. It does so inside get, so the
    // chosen path can be checked before the load has run.
    auto cursor = manager->get("gui/mouseCursor", 0, 0);
    EXPECT_EQ(manager->loadDataOf(cursor->handle).path, fs::path("gui/mouseCursor.png"));
    scheduler->wait();
    const auto texture = cursor->value();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->info().format, TextureFormat::RGBA8);

    // A DDS file appearing later does not matter: the loaded PNG is found by its key first.
    writeFile(file("first", "gui/mouseCursor.dds"), smallDds());
    EXPECT_EQ(manager->get("gui/mouseCursor", 0, 0), cursor);
    EXPECT_EQ(manager->get("gui/mouseCursor", 2, 0), cursor) << "the same file by its explicit format";
}

TEST_F(TextureTest, ADdsInTheLastFolderBeatsAPngInTheFirst) {
    // The file type outweighs the folder order: a DDS in the last folder wins over a PNG in the
    // first, and a PNG over a JPEG in the same way.
    writeFile(file("first", "grass.png"), smallPng());
    writeFile(file("textures", "grass.dds"), smallDds());
    writeFile(file("first", "rock.jpg"), jpeg(8, 8, pattern(8 * 8 * 3)));
    writeFile(file("textures", "rock.png"), smallPng());
    auto grass = manager->get("grass", 0, 0);
    auto rock = manager->get("rock", 0, 0);
    EXPECT_EQ(manager->loadDataOf(grass->handle).path, fs::path("grass.dds"));
    EXPECT_EQ(manager->loadDataOf(rock->handle).path, fs::path("rock.png"));
    scheduler->wait();
    ASSERT_NE(grass->value(), nullptr);
    EXPECT_EQ(grass->value()->info().format, TextureFormat::BC1);
    EXPECT_EQ(grass->value()->info().numMips, 4);
    ASSERT_NE(rock->value(), nullptr);
    // The PNG is 2 pixels wide and the JPEG 8, so the width tells which file was read.
    EXPECT_EQ(rock->value()->info().width, 2);
}

TEST_F(TextureTest, AnExplicitFormatTakesOnlyThatFile) {
    writeFile(file("textures", "bark.dds"), smallDds());
    // Format 2 asks for the PNG and 1 for the DDS. The path is set without looking for the file,
    // so the missing PNG shows only as a null value after the load.
    auto png = manager->get("bark", 2, 0x0A);
    auto dds = manager->get("bark", 1, 0x0A);
    EXPECT_NE(png, dds);
    EXPECT_EQ(manager->loadDataOf(png->handle).path, fs::path("bark.png"));
    scheduler->wait();
    EXPECT_EQ(png->value(), nullptr) << "no PNG file, even though a DDS file exists";
    ASSERT_NE(dds->value(), nullptr);
    EXPECT_EQ(dds->value()->flags(), 0x0Au);
}

TEST_F(TextureTest, NamesThatResolveToNothingShareOneEmptyResource) {
    auto a = manager->get("missing/one", 0, 0);
    auto b = manager->get("missing/two", 0, 0);
    // Format 7 matches no file type, so this name ends up with the same empty path as the two
    // names without a file.
    auto c = manager->get("anything", 7, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_TRUE(manager->containsKey(kFnv1aOffsetBasis)) << "the key of the empty name";
    EXPECT_TRUE(manager->loadDataOf(a->handle).path.empty());
    scheduler->wait();
    EXPECT_EQ(a->value(), nullptr);
    manager->reloadAll();
    scheduler->wait();
    EXPECT_EQ(a->value(), nullptr);
}

TEST_F(TextureTest, ReloadSwapsTheValueAndKeepsTheOldOneOnFailure) {
    writeFile(file("textures", "wall.png"), smallPng());
    auto wall = manager->get("wall", 0, 0);
    scheduler->wait();
    // This copy keeps the first texture alive through both reloads.
    const auto first = wall->value();
    ASSERT_NE(first, nullptr);

    writeFile(file("textures", "wall.png"), pattern(64));  // no longer an image
    manager->reloadAll();
    scheduler->wait();
    EXPECT_EQ(wall->value(), first) << "the old texture stays";

    // Now a valid image again, 4 pixels wide instead of 2, so the new texture can be told from the
    // old one.
    writeFile(file("textures", "wall.png"), png(4, 4, 4, pattern(64)));
    manager->reloadAll();
    scheduler->wait();
    const auto second = wall->value();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->info().width, 4);
    // The count of two is made up of the new texture held by the resource and the old one held by
    // first.
    kit::frame();
    EXPECT_EQ(kit::getStats()->numTextures, 2u) << "a user that copied the old value still draws with it";
    EXPECT_EQ(kit::getTextureInfo(first->handle()).width, 2);
}

}  // namespace
