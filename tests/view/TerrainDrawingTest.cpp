// The terrain on screen: the draws it records, and the default terrain through the real shaders on a
// virtual display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "halvo/resources/ShaderProgramManager.h"
#include "halvo/sim/Terrain.h"
#include "halvo/view/GameShaders.h"
#include "halvo/view/TerrainDrawing.h"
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

halvo::ShaderProgramManager::ResourcePtr terrainProgramFromBinaries() {
    // No scheduler: the program loads at once, from the compiled binaries in the working directory.
    return std::make_shared<halvo::ShaderProgramManager>(nullptr, std::filesystem::path())
        ->get(halvo::kTerrainProgram.vertex, halvo::kTerrainProgram.fragment);
}

TEST(TerrainDrawing, NineTilesWithTheirTransformHeightTextureAndParameters) {
    testsupport::NullKit kit;
    ASSERT_TRUE(kit.ok);
    // The null renderer reads shader binaries from the working directory itself.
    testsupport::TempDir directory(true);
    for (const char* name : {"vs_terrain.bin", "fs_terrain.bin"}) {
        std::filesystem::copy_file(kGameDir / "shaders" / "glsl" / name, directory.path() / name);
    }
    Terrain terrain(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
    halvo::TerrainDrawing drawing(terrain, terrainProgramFromBinaries());
    drawing.render(kTerrainView);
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
        EXPECT_EQ(draw.textures[0].texture, drawing.tileTexture(c, r));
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
    const kit::TextureInfo info = kit::getTextureInfo(drawing.tileTexture(0, 0));
    EXPECT_EQ(info.format, kit::TextureFormat::R8);
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.height, 16);
    EXPECT_EQ(info.numMips, 1);
}

// Writes a ".raw" height file of the whole field, sample (x, z) = height(x, z).
template <typename Height>
std::filesystem::path writeHeightFile(const std::filesystem::path& directory, Height height) {
    std::string bytes(Terrain::kSampleCount, '\0');
    for (uint32_t z = 0; z < Terrain::kSamplesPerSide; ++z) {
        for (uint32_t x = 0; x < Terrain::kSamplesPerSide; ++x) {
            bytes[z * Terrain::kSamplesPerSide + x] = char(height(int(x), int(z)));
        }
    }
    const std::filesystem::path path = directory / "heights.raw";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(TerrainDrawing, EachTileDrawsWithTheSamplesPastItsEdgesFromItsNeighbours) {
    testsupport::NullKit kit;
    ASSERT_TRUE(kit.ok);
    testsupport::TempDir directory(true);
    for (const char* name : {"vs_terrain.bin", "fs_terrain.bin"}) {
        std::filesystem::copy_file(kGameDir / "shaders" / "glsl" / name, directory.path() / name);
    }
    // Every sample of the field differs from its neighbours.
    const auto height = [](int x, int z) { return uint8_t((x * 5 + z * 47) % 251); };
    Terrain terrain(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
    halvo::TerrainDrawing drawing(terrain, terrainProgramFromBinaries());
    orvel::FileReader reader;
    ASSERT_TRUE(terrain.load(reader, writeHeightFile(directory.path(), height)));
    drawing.render(kTerrainView);
    kit::frame();
    const kit::RecordedView* view = kit::lastRecordedFrame()->findView(kTerrainView);
    ASSERT_NE(view, nullptr) << "the terrain program did not load";
    ASSERT_EQ(view->draws.size(), 9u);

    // The field's sample as the tile hands it over, or none past the field's edge.
    const auto expected = [&](int x, int z) {
        const int last = int(Terrain::kSamplesPerSide) - 1;
        return x < 0 || z < 0 || x > last || z > last ? -1.0f : float(height(x, z)) / 255.0f;
    };
    struct Edge {
        const char* name;
        int x, z;            // the first sample past the edge, relative to the tile's sample (0, 0)
        int alongX, alongZ;  // the step to the next
    };
    const Edge edges[] = {{"left", -1, 0, 0, 1}, {"right", 16, 0, 0, 1}, {"near", 0, -1, 1, 0}, {"far", 0, 16, 1, 0}};
    for (size_t i = 0; i < 9; ++i) {
        const int c = int(i % 3), r = int(i / 3);
        const auto border = std::find_if(view->draws[i].uniforms.begin(), view->draws[i].uniforms.end(),
                                         [](const kit::RecordedUniform& u) { return u.name == "u_heightmapBorder"; });
        ASSERT_NE(border, view->draws[i].uniforms.end()) << "tile " << c << "," << r;
        ASSERT_EQ(border->values.size(), 64u);
        for (size_t e = 0; e < 4; ++e) {
            for (int n = 0; n < 16; ++n) {
                const int x = c * 15 + edges[e].x + n * edges[e].alongX;
                const int z = r * 15 + edges[e].z + n * edges[e].alongZ;
                ASSERT_NEAR(border->values[e * 16 + size_t(n)], expected(x, z), 1e-6f)
                    << "tile " << c << "," << r << ", " << edges[e].name << " edge, sample " << n;
            }
        }
    }
}

TEST(TerrainDrawing, LargeTilesDrawWithTheirSizeSpacingAndTheSamplesPastTheirEdges) {
    testsupport::NullKit kit;
    ASSERT_TRUE(kit.ok);
    testsupport::TempDir directory(true);
    for (const char* name : {"vs_terrain.bin", "fs_terrain.bin"}) {
        std::filesystem::copy_file(kGameDir / "shaders" / "glsl" / name, directory.path() / name);
    }
    // Two by two tiles of 65 samples; every sample differs from its neighbours.
    constexpr int kSide = 129, kTile = 65;
    const auto height = [](int x, int z) { return uint8_t((x * 5 + z * 47) % 251); };
    std::string bytes(size_t(kSide) * kSide, '\0');
    for (int z = 0; z < kSide; ++z) {
        for (int x = 0; x < kSide; ++x) bytes[size_t(z) * kSide + size_t(x)] = char(height(x, z));
    }
    const std::filesystem::path path = directory.path() / "large.raw";
    std::ofstream(path, std::ios::binary) << bytes;
    Terrain terrain(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
    halvo::TerrainDrawing drawing(terrain, terrainProgramFromBinaries());
    orvel::FileReader reader;
    ASSERT_TRUE(terrain.load(reader, path));
    drawing.render(kTerrainView);
    kit::frame();
    const kit::RecordedView* view = kit::lastRecordedFrame()->findView(kTerrainView);
    ASSERT_NE(view, nullptr) << "the terrain program did not load";
    ASSERT_EQ(view->draws.size(), 4u);
    const auto uniform = [](const kit::RecordedDraw& draw, const char* name) {
        return std::find_if(draw.uniforms.begin(), draw.uniforms.end(),
                            [&](const kit::RecordedUniform& u) { return u.name == name; });
    };
    const auto expected = [&](int x, int z) {
        return x < 0 || z < 0 || x >= kSide || z >= kSide ? -1.0f : float(height(x, z)) / 255.0f;
    };
    for (size_t i = 0; i < 4; ++i) {
        const kit::RecordedDraw& draw = view->draws[i];
        const int c = int(i % 2), r = int(i / 2);
        EXPECT_FLOAT_EQ(draw.transform[12], float(c * (kTile - 1)) - 64.0f);
        EXPECT_FLOAT_EQ(draw.transform[14], float(r * (kTile - 1)) - 64.0f);
        const auto params = uniform(draw, "u_heightmapParams");
        ASSERT_NE(params, draw.uniforms.end());
        EXPECT_FLOAT_EQ(params->values.at(2), float(kTile)) << "samples along a side";
        EXPECT_FLOAT_EQ(params->values.at(3), 1.0f) << "units per sample";
        const auto border = uniform(draw, "u_heightmapBorder");
        ASSERT_NE(border, draw.uniforms.end());
        ASSERT_EQ(border->values.size(), size_t(4 * kTile));
        const int x0 = c * (kTile - 1), z0 = r * (kTile - 1);
        for (int n = 0; n < kTile; ++n) {
            ASSERT_NEAR(border->values[size_t(n)], expected(x0 - 1, z0 + n), 1e-6f) << i << " left " << n;
            ASSERT_NEAR(border->values[size_t(kTile + n)], expected(x0 + kTile, z0 + n), 1e-6f) << i << " right " << n;
            ASSERT_NEAR(border->values[size_t(2 * kTile + n)], expected(x0 + n, z0 - 1), 1e-6f) << i << " near " << n;
            ASSERT_NEAR(border->values[size_t(3 * kTile + n)], expected(x0 + n, z0 + kTile), 1e-6f)
                << i << " far " << n;
        }
    }
    const kit::TextureInfo info = kit::getTextureInfo(drawing.tileTexture(1, 1));
    EXPECT_EQ(info.width, kTile);
    EXPECT_EQ(info.height, kTile);
}

TEST(TerrainDrawing, NothingIsDrawnUntilTheProgramHasLoaded) {
    testsupport::NullKit kit;
    ASSERT_TRUE(kit.ok);
    testsupport::TempDir directory(true);  // no shader binaries here
    Terrain terrain(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
    halvo::TerrainDrawing drawing(terrain, terrainProgramFromBinaries());
    drawing.render(kTerrainView);
    kit::frame();
    EXPECT_EQ(kit::lastRecordedFrame()->findView(kTerrainView), nullptr);
}

TEST(TerrainDrawing, TilesOutOfViewAreLeftOutAndFarOnesDrawnCoarserOneLevelAtATime) {
    // A 1,025-sample field: 16 × 16 tiles of 65, whose heights do not matter here.
    const auto terrain =
        std::make_unique<Terrain>(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
    testsupport::TempDir directory;
    const std::filesystem::path path = directory.path() / "field.raw";
    const std::vector<uint8_t> flat(size_t(1025) * 1025, 0);
    ASSERT_TRUE(orvel::writeFile(path, flat.data(), flat.size()));
    orvel::FileReader reader;
    ASSERT_TRUE(terrain->load(reader, path));
    // From above the map's middle, looking along +z.
    const glm::vec3 eye(0.0f, 20.0f, 0.0f);
    const glm::mat4 view = glm::lookAtLH(eye, glm::vec3(0.0f, 0.0f, 100.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 projection = glm::perspectiveLH_NO(glm::radians(60.0f), 16.0f / 9.0f, 0.1f, 2000.0f);
    const std::vector<int> levels = halvo::terrainDetailLevels(*terrain, halvo::TerrainView{projection * view, eye});
    const int side = int(terrain->tilesPerSide());
    ASSERT_EQ(levels.size(), size_t(side * side));
    const auto level = [&](int c, int r) { return levels[size_t(r * side + c)]; };
    int seen = 0;
    bool coarsest = false;
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            const halvo::TerrainTile& tile = terrain->tile(uint32_t(c), uint32_t(r));
            if (tile.boundsMax.z < -1.0f) {
                EXPECT_EQ(level(c, r), -1) << "behind the camera: " << c << "," << r;
            }
            if (level(c, r) < 0) continue;
            ++seen;
            coarsest = coarsest || level(c, r) == int(halvo::kTerrainDetailLevels) - 1;
            const float distance = glm::length(glm::clamp(eye, tile.boundsMin, tile.boundsMax) - eye);
            if (distance < halvo::kTerrainDetailDistance) {
                EXPECT_EQ(level(c, r), 0) << c << "," << r;
            }
            for (const auto& [dc, dr] : {std::pair{1, 0}, std::pair{0, 1}}) {
                if (c + dc >= side || r + dr >= side || level(c + dc, r + dr) < 0) continue;
                EXPECT_LE(std::abs(level(c, r) - level(c + dc, r + dr)), 1) << c << "," << r << " and its neighbour";
            }
        }
    }
    EXPECT_GT(seen, 0);
    EXPECT_LT(seen, side * side / 2 + side) << "about the half of the map ahead is in view";
    EXPECT_TRUE(coarsest) << "the far tiles are drawn at the coarsest level";
    EXPECT_EQ(level(side / 2, side / 2), 0) << "the tile under the camera";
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
    std::vector<uint8_t> drawFrame(halvo::TerrainDrawing& drawing) {
        const glm::mat4 view =
            glm::lookAtLH(glm::vec3(0.0f, 12.0f, -22.0f), glm::vec3(0.0f, 0.0f, 8.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        const glm::mat4 projection =
            glm::perspectiveLH_NO(glm::radians(60.0f), float(kWidth) / float(kHeight), 0.1f, 1000.0f);
        kit::setViewClear(kTerrainView, kit::kClearColor | kit::kClearDepth, kClearColor, 1.0f, 0);
        kit::setViewRect(kTerrainView, 0, 0, kWidth, kHeight);
        kit::setViewTransform(kTerrainView, glm::value_ptr(view), glm::value_ptr(projection));
        kit::touch(kTerrainView);
        drawing.render(kTerrainView);
        return readBackFrame();
    }

    // One frame through `view` and `projection`, with the tiles' detail chosen as seen from `detailEye`.
    std::vector<uint8_t> drawFrame(halvo::TerrainDrawing& drawing, const glm::mat4& view, const glm::mat4& projection,
                                   const glm::vec3& detailEye) {
        kit::setViewClear(kTerrainView, kit::kClearColor | kit::kClearDepth, kClearColor, 1.0f, 0);
        kit::setViewRect(kTerrainView, 0, 0, kWidth, kHeight);
        kit::setViewTransform(kTerrainView, glm::value_ptr(view), glm::value_ptr(projection));
        kit::touch(kTerrainView);
        drawing.render(kTerrainView, halvo::TerrainView{projection * view, detailEye});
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

    // One frame of the terrain seen straight from above, the whole field's width across the screen.
    std::vector<uint8_t> drawFrameFromAbove(halvo::TerrainDrawing& drawing) {
        kit::setViewClear(kTerrainView, kit::kClearColor | kit::kClearDepth, kClearColor, 1.0f, 0);
        kit::setViewRect(kTerrainView, 0, 0, kWidth, kHeight);
        kit::setViewTransform(kTerrainView, glm::value_ptr(aboveView_), glm::value_ptr(aboveProjection_));
        kit::touch(kTerrainView);
        drawing.render(kTerrainView);
        return readBackFrame();
    }

    // The pixel (column, row from the top) that shows a world point in a frame from above.
    glm::ivec2 pixelFromAbove(const glm::vec3& point) const {
        const glm::vec3 window =
            glm::project(point, aboveView_, aboveProjection_, glm::vec4(0.0f, 0.0f, float(kWidth), float(kHeight)));
        return glm::ivec2(int(window.x), kHeight - 1 - int(window.y));
    }

    static float brightness(const std::vector<uint8_t>& pixels, int x, int y) {
        const uint8_t* p = pixel(pixels, x, y);
        return float(p[0]) + float(p[1]) + float(p[2]);
    }

    static constexpr float kHalfWidth = 22.5f;
    const glm::mat4 aboveView_ =
        glm::lookAtLH(glm::vec3(0.0f, 10.0f, 0.0f), glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::mat4 aboveProjection_ = glm::orthoLH_NO(-kHalfWidth, kHalfWidth, -kHalfWidth* kHeight / kWidth,
                                                       kHalfWidth* kHeight / kWidth, 0.1f, 100.0f);
    std::filesystem::path previousDirectory_;
};

TEST_F(TerrainOnScreen, TheDefaultTerrainCoversTheLowerScreenAndItsHillsShadeDifferently) {
    Terrain terrain(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
    halvo::TerrainDrawing drawing(terrain, terrainProgramFromBinaries());
    const std::vector<uint8_t> flat = drawFrame(drawing);
    orvel::FileReader reader;
    ASSERT_TRUE(terrain.load(reader, kDefaultTerrain));
    const std::vector<uint8_t> hills = drawFrame(drawing);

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

TEST_F(TerrainOnScreen, ShadingIsAsContinuousAcrossATileBorderAsInsideATile) {
    // Two equal ridges: one whose crest is the row or column of samples shared by tiles 1 and 2, one
    // whose crest runs through the middle of tile 1. A crest's slopes on either side are opposite, so a
    // normal taken from one side only lights the two sides of a border crest differently.
    constexpr int kBorderCrest = 30, kInnerCrest = 22;
    constexpr int kFallPerSample = 20;
    const auto ridges = [](int across) {
        const auto ridge = [across](int crest) { return std::max(0, 255 - kFallPerSample * std::abs(across - crest)); };
        return uint8_t(std::max(ridge(kBorderCrest), ridge(kInnerCrest)));
    };
    struct Case {
        const char* name;
        bool acrossX;  // the ridges run along z and the row of pixels crosses them, or the other way round
    };
    for (const Case& c : {Case{"ridges across x", true}, Case{"ridges across z", false}}) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir directory;
        Terrain terrain(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
        halvo::TerrainDrawing drawing(terrain, terrainProgramFromBinaries());
        orvel::FileReader reader;
        const auto height = [&](int x, int z) { return ridges(c.acrossX ? x : z); };
        ASSERT_TRUE(terrain.load(reader, writeHeightFile(directory.path(), height)));
        const std::vector<uint8_t> pixels = drawFrameFromAbove(drawing);

        // The largest step in brightness between neighbouring pixels near a crest, and how much
        // brighter the slope facing the sun is than the one facing away.
        constexpr int kNearCrest = 3, kOnSlope = 10;
        struct Crest {
            float largestStep = 0.0f;
            float sunSideContrast = 0.0f;
        };
        const auto measure = [&](int crest) {
            const float across = float(crest) - kHalfWidth;
            const glm::ivec2 centre =
                pixelFromAbove(c.acrossX ? glm::vec3(across, 0.0f, 0.0f) : glm::vec3(0.0f, 0.0f, across));
            const glm::ivec2 step = c.acrossX ? glm::ivec2(1, 0) : glm::ivec2(0, 1);
            const auto at = [&](int n) {
                const glm::ivec2 p = centre + n * step;
                return brightness(pixels, p.x, p.y);
            };
            Crest result;
            for (int n = -kNearCrest; n < kNearCrest; ++n) {
                const glm::ivec2 p = centre + n * step;
                EXPECT_FALSE(isClear(pixel(pixels, p.x, p.y))) << "no ground at " << p.x << "," << p.y;
                result.largestStep = std::max(result.largestStep, std::abs(at(n + 1) - at(n)));
            }
            result.sunSideContrast = std::abs(at(-kOnSlope) - at(kOnSlope));
            return result;
        };
        const Crest border = measure(kBorderCrest);
        const Crest inner = measure(kInnerCrest);
        // The ridges are lit: their two slopes differ clearly, and alike.
        EXPECT_GT(inner.sunSideContrast, 100.0f);
        EXPECT_NEAR(border.sunSideContrast, inner.sunSideContrast, 0.2f * inner.sunSideContrast);
        // Across the crest the light turns as smoothly on the tile border as inside the tile.
        EXPECT_LT(inner.largestStep, 0.25f * inner.sunSideContrast) << "the inner crest has no edge of its own";
        EXPECT_LE(border.largestStep, 1.5f * inner.largestStep + 10.0f)
            << "seam on the tile border: step " << border.largestStep << ", inside a tile " << inner.largestStep;
    }
}

TEST_F(TerrainOnScreen, NoCrackOpensWhereNeighbouringTilesAreDrawnAtDifferentDetail) {
    // Four by four tiles of 65 samples whose heights wave from sample to sample: a tile drawn with every
    // second vertex stands off its finer neighbour's edge there unless that edge is stitched to it.
    constexpr uint32_t kSide = 257;
    constexpr float kHeightRange = 3.0f;
    std::string bytes(size_t(kSide) * kSide, '\0');
    for (uint32_t z = 0; z < kSide; ++z) {
        for (uint32_t x = 0; x < kSide; ++x) {
            bytes[size_t(z) * kSide + x] =
                char(uint8_t(127.5f + 127.0f * std::sin(0.9f * float(x)) * std::cos(0.8f * float(z))));
        }
    }
    testsupport::TempDir directory;
    const std::filesystem::path path = directory.path() / "waves.raw";
    std::ofstream(path, std::ios::binary) << bytes;
    Terrain terrain(0.0f, kHeightRange, nullptr);
    halvo::TerrainDrawing drawing(terrain, terrainProgramFromBinaries());
    orvel::FileReader reader;
    ASSERT_TRUE(terrain.load(reader, path));

    // Detail as seen from far off the corner of tile (1, 1): that tile is drawn at full detail, its
    // neighbours (2, 1), (1, 2) and (2, 2), which meet it at the map's middle, at half.
    const glm::vec3 detailEye(-130.0f, 1.0f, -130.0f);
    const glm::mat4 projection = glm::orthoLH_NO(-40.0f, 40.0f, -22.5f, 22.5f, 0.1f, 1000.0f);
    const auto frame = [&](const glm::vec3& from) {
        const glm::mat4 view = glm::lookAtLH(from, glm::vec3(0.0f, 1.5f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        const std::vector<int> levels =
            halvo::terrainDetailLevels(terrain, halvo::TerrainView{projection * view, detailEye});
        EXPECT_EQ(levels[1 * 4 + 1], 0);
        for (int tile : {1 * 4 + 2, 2 * 4 + 1, 2 * 4 + 2}) EXPECT_EQ(levels[size_t(tile)], 1) << tile;
        return drawFrame(drawing, view, projection, detailEye);
    };
    // The middle of the map, from above at 65 degrees, from two sides: every pixel is ground.
    constexpr float kElevation = glm::radians(65.0f);
    for (const glm::vec3& from : {glm::vec3(0.0f, 100.0f * std::sin(kElevation), -100.0f * std::cos(kElevation)),
                                  glm::vec3(-100.0f * std::cos(kElevation), 100.0f * std::sin(kElevation), 0.0f)}) {
        const std::vector<uint8_t> pixels = frame(from);
        int cracks = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) cracks += isClear(pixel(pixels, x, y)) ? 1 : 0;
        }
        EXPECT_EQ(cracks, 0) << "pixels through the ground, seen from " << from.x << "," << from.y << "," << from.z;
    }
}

}  // namespace
