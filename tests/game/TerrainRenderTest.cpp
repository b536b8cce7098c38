// The terrain on screen: the draws it records, and the default terrain through the real shaders on a
// virtual display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "halvo/game/Terrain.h"
#include "halvo/resources/ShaderProgramManager.h"
#include "kit/KitTestSupport.h"
#include "kit/Recording.h"
#include "orvel/core/FileIO.h"
#include "support/GlKitTest.h"
#include "support/TempDir.h"

using halvo::Terrain;

namespace {

const std::filesystem::path kGameDir = HALVO_GAME_DIR;
const std::filesystem::path kDefaultTerrain = kGameDir / "terrains" / "default" / "default.hff";
constexpr kit::ViewId kTerrainView = 0;

std::shared_ptr<halvo::ShaderProgramManager> programsFromBinaries() {
    // No scheduler: the program loads at once, from the compiled binaries in the working directory.
    return std::make_shared<halvo::ShaderProgramManager>(nullptr, std::filesystem::path());
}

TEST(TerrainRender, NineTilesWithTheirTransformHeightTextureAndParameters) {
    testsupport::NullKit kit;
    ASSERT_TRUE(kit.ok);
    // The null renderer reads shader binaries from the working directory itself.
    testsupport::TempDir directory(true);
    for (const char* name : {"vs_terrain.bin", "fs_terrain.bin"}) {
        std::filesystem::copy_file(kGameDir / "shaders" / "glsl" / name, directory.path() / name);
    }
    Terrain terrain(programsFromBinaries(), halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
    terrain.render(kTerrainView);
    kit::frame();
    const kit::RecordedView* view = kit::lastRecordedFrame()->findView(kTerrainView);
    ASSERT_NE(view, nullptr) << "the terrain program did not load";
    ASSERT_EQ(view->draws.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        const kit::RecordedDraw& draw = view->draws[i];
        const uint32_t c = uint32_t(i % 3), r = uint32_t(i / 3);
        EXPECT_EQ(draw.state, kit::kStateDefault) << "no state is set: the kit's default applies";
        ASSERT_EQ(draw.transform.size(), 16u);
        EXPECT_FLOAT_EQ(draw.transform[12], (float(c) - 1.5f) * 15.0f);
        EXPECT_FLOAT_EQ(draw.transform[13], 0.0f);
        EXPECT_FLOAT_EQ(draw.transform[14], (float(r) - 1.5f) * 15.0f);
        ASSERT_EQ(draw.textures.size(), 1u);
        EXPECT_EQ(draw.textures[0].stage, 0);
        EXPECT_EQ(draw.textures[0].sampler, "s_heightTexture");
        EXPECT_EQ(draw.textures[0].texture, terrain.tile(c, r).texture);
        EXPECT_EQ(draw.textures[0].flags, 0x140u);
        ASSERT_EQ(draw.vertexStreams.size(), 1u);
        EXPECT_EQ(draw.vertexStreams[0].kind, kit::RecordedStream::Kind::Static);
        EXPECT_EQ(draw.indexBuffer.kind, kit::RecordedStream::Kind::Static);
        const auto params = std::find_if(draw.uniforms.begin(), draw.uniforms.end(),
                                         [](const kit::RecordedUniform& u) { return u.name == "u_heightmapParams"; });
        ASSERT_NE(params, draw.uniforms.end());
        EXPECT_FLOAT_EQ(params->values.at(0), 2.0f);
        EXPECT_FLOAT_EQ(params->values.at(1), 0.0f);
    }
    const kit::TextureInfo info = kit::getTextureInfo(terrain.tile(0, 0).texture);
    EXPECT_EQ(info.format, kit::TextureFormat::R8);
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.height, 16);
    EXPECT_EQ(info.numMips, 1);
}

TEST(TerrainRender, NothingIsDrawnUntilTheProgramHasLoaded) {
    testsupport::NullKit kit;
    ASSERT_TRUE(kit.ok);
    testsupport::TempDir directory(true);  // no shader binaries here
    Terrain terrain(programsFromBinaries(), halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
    terrain.render(kTerrainView);
    kit::frame();
    EXPECT_EQ(kit::lastRecordedFrame()->findView(kTerrainView), nullptr);
}

// The default terrain drawn by the real shaders through a camera like the game's.
class TerrainOnScreen : public testsupport::GlKitTest<320, 180> {
protected:
    static constexpr uint32_t kClearColor = 0x7F7F7FFF;

    void SetUp() override {
        GlKitTest::SetUp();
        if (HasFatalFailure()) return;
        previousDirectory_ = std::filesystem::current_path();
        std::filesystem::current_path(kGameDir);
    }

    void TearDown() override {
        if (!previousDirectory_.empty()) std::filesystem::current_path(previousDirectory_);
        GlKitTest::TearDown();
    }

    // One frame of the terrain seen from above its near edge, looking across it; RGBA8, rows top to bottom.
    std::vector<uint8_t> drawFrame(const Terrain& terrain) {
        const glm::mat4 view =
            glm::lookAtLH(glm::vec3(0.0f, 12.0f, -22.0f), glm::vec3(0.0f, 0.0f, 8.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        const glm::mat4 projection =
            glm::perspectiveLH_NO(glm::radians(60.0f), float(kWidth) / float(kHeight), 0.1f, 1000.0f);
        kit::setViewClear(kTerrainView, kit::kClearColor | kit::kClearDepth, kClearColor, 1.0f, 0);
        kit::setViewRect(kTerrainView, 0, 0, kWidth, kHeight);
        kit::setViewTransform(kTerrainView, glm::value_ptr(view), glm::value_ptr(projection));
        kit::touch(kTerrainView);
        terrain.render(kTerrainView);
        return readBackFrame();
    }

    static bool isClear(const uint8_t* p) { return p[0] == 0x7F && p[1] == 0x7F && p[2] == 0x7F; }

    // How far apart the brightest and the darkest 8 × 8 block of the lower third of the screen are
    // (mean of red + green + blue over the block): block means smooth out the sample grid's lines, so
    // what is left is light and tint.
    static float blockSpread(const std::vector<uint8_t>& pixels) {
        constexpr int kBlock = 8;
        float low = 1e9f, high = -1e9f;
        for (int by = kHeight * 2 / 3; by + kBlock <= kHeight; by += kBlock) {
            for (int bx = 0; bx + kBlock <= kWidth; bx += kBlock) {
                float sum = 0.0f;
                for (int y = by; y < by + kBlock; ++y) {
                    for (int x = bx; x < bx + kBlock; ++x) {
                        const uint8_t* p = pixel(pixels, x, y);
                        sum += float(p[0]) + float(p[1]) + float(p[2]);
                    }
                }
                const float mean = sum / float(kBlock * kBlock);
                low = std::min(low, mean);
                high = std::max(high, mean);
            }
        }
        return high - low;
    }

    std::filesystem::path previousDirectory_;
};

TEST_F(TerrainOnScreen, TheDefaultTerrainCoversTheLowerScreenAndItsHillsShadeDifferently) {
    Terrain terrain(programsFromBinaries(), halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
    const std::vector<uint8_t> flat = drawFrame(terrain);
    orvel::FileReader reader;
    ASSERT_TRUE(terrain.load(reader, kDefaultTerrain));
    const std::vector<uint8_t> hills = drawFrame(terrain);

    // Sky above, ground over the lower third.
    for (int x = 0; x < kWidth; x += 4) {
        EXPECT_TRUE(isClear(pixel(hills, x, 2))) << "top row, x " << x;
    }
    for (int y = kHeight * 2 / 3; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            ASSERT_FALSE(isClear(pixel(hills, x, y))) << "no ground at " << x << "," << y;
        }
    }
    // Flat ground is lit evenly; the hills are not.
    const float flatSpread = blockSpread(flat);
    const float hillSpread = blockSpread(hills);
    EXPECT_FALSE(isClear(pixel(flat, kWidth / 2, kHeight - 1))) << "the flat terrain is drawn too";
    EXPECT_LT(flatSpread, 20.0f);
    EXPECT_GT(hillSpread, flatSpread + 30.0f) << "flat " << flatSpread << ", hills " << hillSpread;
}

}  // namespace
