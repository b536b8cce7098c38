// A save brings back the terrain its mission chose, whenever it was taken and whenever it is loaded: a
// game that loads a save before its own first tick never runs the "LoadMission" that chose it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "halvo/save/GameSave.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Mission.h"
#include "halvo/sim/Terrain.h"
#include "orvel/assets/HeightFile.h"
#include "support/GameOnNullKit.h"

namespace {

using testsupport::GameOnNullKit;
using testsupport::GameSandbox;

constexpr const char* kTerrainName = "plateau";
// Every sample of the test terrain: a flat plateau, unlike anywhere on the default terrain's hills.
constexpr uint8_t kPlateauSample = 200;
constexpr float kPlateauHeight = halvo::kWorldTerrainMaxHeight * float(kPlateauSample) / 255.0f;
constexpr uint16_t kHffDataOffset = 64;

constexpr const char* kMission =
    "void LoadMission() {\n"
    "    SetTerrain(\"plateau\");\n"
    "    Human(UnitFaction::GoodGuys).setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2.2, 0, 1));\n"
    "}\n";

void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

// The plateau terrain, of the default terrain's size; it walks on the default terrain's navigation mesh,
// which is as wide.
void writePlateau(const GameSandbox& sandbox) {
    namespace fs = std::filesystem;
    const fs::path folder = sandbox.gameDir() / "terrains" / kTerrainName;
    fs::create_directories(folder);
    constexpr uint32_t side = halvo::Terrain::kSamplesPerSide;
    std::vector<uint8_t> file(kHffDataOffset + side * side, kPlateauSample);
    std::fill(file.begin(), file.begin() + kHffDataOffset, uint8_t(0));
    file[14] = uint8_t(kHffDataOffset);
    put32(file, 16, side);
    put32(file, 20, side);
    file[24] = orvel::kHffRequiredByte24;
    file[25] = orvel::kHffRequiredByte25;
    std::ofstream(folder / (std::string(kTerrainName) + ".hff"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    fs::copy_file(sandbox.gameDir() / "terrains" / "default" / "humans.navmesh", folder / "humans.navmesh");
}

void press(GameOnNullKit& game, orvel::Key key) {
    game.state().keyboard->update(key, true, 0);
    game.state().keyboard->update(key, false, 0);
    game.frame();
}

bool onThePlateau(const halvo::GameWorld& world) {
    return world.chosenTerrain() == kTerrainName &&
           std::abs(world.terrain().heightAt(0.0f, 0.0f) - kPlateauHeight) < 1e-3f;
}

// The mission started, its script loaded, and (with `ticks` 0) not one tick run yet.
void startMission(GameOnNullKit& game, uint64_t ticks) {
    game.simulation().stopAt(ticks);
    game.game().loadMission(halvo::GameContext::kDefaultMission);
    ASSERT_TRUE(game.runUntil([&] {
        return game.game().mission()->module() != nullptr && game.simulation().tick() == ticks &&
               game.simulation().ready();
    }));
    game.simulation().stopAt(std::nullopt);
}

struct Moment {
    const char* name;
    // Ticks the game that saves runs first (0: before its first).
    uint64_t savedAfter;
};

class SavedTerrain : public testing::TestWithParam<Moment> {};

TEST_P(SavedTerrain, ComesBackInAGameThatLoadsTheSaveBeforeItsFirstTick) {
    // The quick save's bytes: each game has a folder of its own.
    std::vector<char> saved;
    {
        GameOnNullKit saving(kMission, writePlateau);
        ASSERT_TRUE(saving.ok());
        startMission(saving, GetParam().savedAfter);
        if (GetParam().savedAfter > 0) {
            ASSERT_TRUE(onThePlateau(saving.game().world()));
        }
        saving.simulation().stopAt(GetParam().savedAfter);
        press(saving, orvel::Key::F5);
        ASSERT_EQ(saving.game().notice(), "Game saved.");
        std::ifstream file(halvo::quickSavePath(), std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        ASSERT_FALSE(saved.empty());
    }

    GameOnNullKit loading(kMission, writePlateau);
    ASSERT_TRUE(loading.ok());
    startMission(loading, 0);
    std::filesystem::create_directories(halvo::quickSavePath().parent_path());
    std::ofstream(halvo::quickSavePath(), std::ios::binary).write(saved.data(), std::streamsize(saved.size()));
    press(loading, orvel::Key::F9);
    ASSERT_EQ(loading.game().notice(), "Game loaded.");
    const halvo::GameWorld& world = loading.game().world();
    ASSERT_TRUE(loading.runUntil([&] { return loading.simulation().tick() >= GetParam().savedAfter + 3; }));
    EXPECT_TRUE(onThePlateau(world)) << "on " << world.chosenTerrain() << ", " << world.terrain().heightAt(0.0f, 0.0f)
                                     << " high";
    EXPECT_EQ(world.objectCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Saves, SavedTerrain,
                         testing::Values(Moment{"BeforeTheFirstTick", 0}, Moment{"AfterTenTicks", 10}),
                         [](const testing::TestParamInfo<Moment>& moment) { return std::string(moment.param.name); });

}  // namespace
