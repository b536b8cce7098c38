// "Rebuild navigation mesh" while the game runs: it builds again only the tiles whose heights changed
// since the mesh was built (a terrain loaded again from an edited file), on the loader's thread while
// the game goes on ticking, and the new mesh comes in at the start of a tick, never within one.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <vector>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Mission.h"
#include "halvo/sim/NavigationRebuild.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/Terrain.h"
#include "orvel/core/FileIO.h"
#include "orvel/core/TaskScheduler.h"
#include "support/GameOnNullKit.h"
#include "tests/assets/HeightFileBuilder.h"

using namespace halvo;
using testsupport::GameOnNullKit;
using testsupport::GameSandbox;

namespace {

constexpr const char* kTerrainName = "three";
// Three tiles of 64 units a side.
constexpr uint32_t kSide = 3 * (Terrain::kLargeTileSamples - 1) + 1;
constexpr uint32_t kTileCells = Terrain::kLargeTileSamples - 1;
// A block of samples well inside a tile, away from the ground its neighbours' builds read.
constexpr uint32_t kBlockFrom = 24, kBlockTo = 40;

constexpr const char* kMission =
    "void LoadMission() {\n"
    "    SetTerrain(\"three\");\n"
    "    Human(UnitFaction::GoodGuys).setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2.2, 0, 1));\n"
    "}\n";

std::vector<uint8_t> gentleHills() {
    std::vector<uint8_t> samples(size_t(kSide) * kSide);
    for (uint32_t z = 0; z < kSide; ++z) {
        for (uint32_t x = 0; x < kSide; ++x) {
            samples[size_t(z) * kSide + x] = uint8_t(100.0 + 40.0 * std::sin(x / 11.0) * std::cos(z / 13.0));
        }
    }
    return samples;
}

std::filesystem::path heightsFile(const GameSandbox& sandbox) {
    return sandbox.gameDir() / "terrains" / kTerrainName / (std::string(kTerrainName) + ".hff");
}

void writeHeights(const GameSandbox& sandbox, const std::vector<uint8_t>& samples) {
    const std::vector<uint8_t> file = testsupport::hffFile(samples, kSide, kSide);
    std::ofstream(heightsFile(sandbox), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// The terrain and the mesh the game builds of it, as the build of the game's data makes them.
void writeTerrain(const GameSandbox& sandbox) {
    std::filesystem::create_directories(heightsFile(sandbox).parent_path());
    writeHeights(sandbox, gentleHills());
    Terrain terrain(kWorldTerrainMinHeight, kWorldTerrainMaxHeight, nullptr);
    orvel::FileReader reader;
    ASSERT_TRUE(terrain.load(reader, heightsFile(sandbox)));
    orvel::NavigationMeshGeometry geometry;
    ASSERT_TRUE(rebuildNavigationMesh(terrain, geometry, heightsFile(sandbox).parent_path() / "humans.navmesh"));
}

struct Tile {
    uint32_t column;
    uint32_t row;
};

// The hills with a block raised well inside each of `tiles`.
std::vector<uint8_t> raised(const std::vector<Tile>& tiles) {
    std::vector<uint8_t> samples = gentleHills();
    for (const Tile& tile : tiles) {
        for (uint32_t z = kBlockFrom; z <= kBlockTo; ++z) {
            for (uint32_t x = kBlockFrom; x <= kBlockTo; ++x) {
                samples[size_t(tile.row * kTileCells + z) * kSide + tile.column * kTileCells + x] = 250;
            }
        }
    }
    return samples;
}

class NavigationRebuildFixture : public testing::Test {
protected:
    void SetUp() override {
        game_ = std::make_unique<GameOnNullKit>(kMission, writeTerrain);
        ASSERT_TRUE(game_->ok());
        game_->game().loadMission(GameContext::kDefaultMission);
        ASSERT_TRUE(game_->runUntil([&] {
            return game_->game().mission()->state() == Mission::State::Loaded &&
                   world().terrain().samplesPerSide() == kSide && game_->simulation().ready();
        }));
        game_->frames(2);
    }

    GameWorld& world() { return game_->game().world(); }
    uint64_t meshGeneration() { return world().navigationMesh()->value()->data()->generation(); }
    orvel::TaskScheduler& loader() { return *game_->engine().loaderScheduler(); }
    // The heights of the file changed, and the game's terrain loaded again from it.
    void editHeights(const std::vector<Tile>& tiles) {
        writeHeights(game_->sandbox(), raised(tiles));
        ASSERT_TRUE(world().reloadTerrain());
    }

    std::unique_ptr<GameOnNullKit> game_;
};

class ChangedTilesRebuild : public NavigationRebuildFixture {};

TEST_F(ChangedTilesRebuild, AfterTwoTilesHeightsChangedBuildsThoseTwoAgain) {
    editHeights({{0, 0}, {2, 1}});
    const std::vector<TerrainHeightChange>& changes = world().terrain().heightChanges();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].column, 0u);
    EXPECT_EQ(changes[0].row, 0u);
    EXPECT_EQ(changes[1].column, 2u);
    EXPECT_EQ(changes[1].row, 1u);

    const uint64_t before = meshGeneration();
    ASSERT_TRUE(world().rebuildNavigationMesh());
    ASSERT_TRUE(game_->runUntil([&] { return !world().rebuildingNavigationMesh(); }));
    EXPECT_EQ(world().lastRebuiltTiles(), 2);
    EXPECT_NE(meshGeneration(), before);
    EXPECT_TRUE(world().terrain().heightChanges().empty()) << "the mesh is built from them now";
    // The raised block is the mesh's now: a path ends on top of it.
    const float top = world().terrain().heightAt(-96.0f + 32.0f, -96.0f + 32.0f);
    orvel::NavigationPath path;
    orvel::findStraightPath(path, *world().navigationMesh()->value(), glm::vec3(-96.0f + 32.0f, top, -96.0f + 32.0f),
                            glm::vec3(-96.0f + 32.0f, top, -96.0f + 32.0f));
    ASSERT_GT(path.pointCount, 0);
    EXPECT_NEAR(path.points[0].y, top, 0.5f);
}

// The loader is held up by a task of the test's until the test lets it go.
class NavigationRebuildConcurrent : public NavigationRebuildFixture {
protected:
    void holdLoader() {
        loader().submit([gate = gate_.get_future().share()] { gate.wait(); });
    }
    void releaseLoader() { gate_.set_value(); }

    std::promise<void> gate_;
};

TEST_F(NavigationRebuildConcurrent, TheGameKeepsTickingWhileTheMeshIsBuilt) {
    editHeights({{1, 1}});
    const uint64_t before = meshGeneration();
    holdLoader();
    ASSERT_TRUE(world().rebuildNavigationMesh());
    EXPECT_FALSE(world().rebuildNavigationMesh()) << "one rebuild at a time";
    const uint64_t started = game_->simulation().tick();
    ASSERT_TRUE(game_->runUntil([&] { return game_->simulation().tick() >= started + 30; }));
    EXPECT_TRUE(world().rebuildingNavigationMesh());
    EXPECT_EQ(meshGeneration(), before) << "the game walks on the mesh it had meanwhile";
    releaseLoader();
    ASSERT_TRUE(game_->runUntil([&] { return !world().rebuildingNavigationMesh(); }));
    EXPECT_NE(meshGeneration(), before);
    EXPECT_EQ(world().lastRebuiltTiles(), 1);
}

TEST_F(NavigationRebuildConcurrent, TheNewMeshComesInAtTheStartOfATick) {
    editHeights({{1, 1}});
    const uint64_t before = meshGeneration();
    holdLoader();
    ASSERT_TRUE(world().rebuildNavigationMesh());
    // In the first tick from here the build runs and ends while the tick is under way.
    struct TickMeshes {
        uint64_t atStart = 0;
        uint64_t atEnd = 0;
    };
    std::vector<TickMeshes> ticks;
    game_->simulation().setTickStartObserver([&](uint64_t) {
        ticks.push_back({meshGeneration(), 0});
        if (ticks.size() == 1) {
            releaseLoader();
            loader().wait();
        }
    });
    game_->simulation().setTickObserver([&](uint64_t, uint64_t) { ticks.back().atEnd = meshGeneration(); });
    ASSERT_TRUE(game_->runUntil([&] { return !world().rebuildingNavigationMesh() && ticks.size() >= 3; }));
    game_->simulation().setTickStartObserver({});
    game_->simulation().setTickObserver({});
    for (size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i].atStart, ticks[i].atEnd) << "the mesh changed within tick " << i;
    }
    EXPECT_EQ(ticks[0].atStart, before);
    EXPECT_NE(ticks[1].atStart, before) << "the next tick starts on the new mesh";
}

}  // namespace
