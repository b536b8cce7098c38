// The saved game's reader on its own: what a load may allocate is bounded by the bytes of the file and
// by a total, whatever the file's counts claim; the retired objects that globals hold, and files of the
// version before them.

#include <gtest/gtest.h>

#include <cmath>

#include <cstdint>
#include <functional>
#include <vector>

#include "halvo/save/SaveGame.h"
#include "support/AllocationPeak.h"

namespace {

using halvo::SavedGame;
using halvo::SavedValue;
using orvel::SaveFileStatus;

// A game whose one global is an array of `count` nulls: a byte each in the file, a whole SavedValue
// each in memory, the most memory a writer's record asks for per byte.
std::vector<uint8_t> nullsFile(size_t count) {
    SavedGame game;
    game.mission = "nulls";
    halvo::SavedGlobal global{"nulls", "array<Human@>", SavedValue{}};
    global.value.kind = SavedValue::Kind::Array;
    global.value.elements.resize(count);
    game.globals.push_back(std::move(global));
    return halvo::encodeSavedGame(game);
}

// A game of `count` globals, each with an empty name and declaration and a null value: nine bytes in
// the file, a whole SavedGlobal in memory.
std::vector<uint8_t> emptyGlobalsFile(size_t count) {
    orvel::ByteWriter payload;
    payload.f64(0.0);
    payload.text("");
    for (int i = 0; i < 16; ++i) payload.f32(i % 5 == 0 ? 1.0f : 0.0f);
    payload.u32(0);  // selection
    payload.u32(0);  // squad
    payload.u32(0);  // objects
    payload.u32(uint32_t(count));
    for (size_t i = 0; i < count; ++i) {
        payload.text("");
        payload.text("");
        payload.u8(uint8_t(SavedValue::Kind::Null));
    }
    payload.u32(0);                              // retired objects
    payload.u64(0);                              // tick
    for (int i = 0; i < 4; ++i) payload.u64(0);  // generator
    payload.u32(0);                              // commands
    payload.u32(0);                              // deaths
    payload.text("");                            // objective
    return orvel::packSaveFile(halvo::kSaveFormatVersion, "globals", payload.bytes());
}

struct Bound {
    const char* name;
    std::function<std::vector<uint8_t>()> file;
    SaveFileStatus status;
};

const Bound kBounds[] = {
    // Read in full: room for exactly the elements the file holds, none for a doubling vector.
    Bound{"nulls_within_the_bound", [] { return nullsFile(100000); }, SaveFileStatus::Ok},
    // Twice the total: refused before the elements are made.
    Bound{"nulls_beyond_the_total", [] { return nullsFile(2 * halvo::kMaxDecodedSaveBytes / sizeof(SavedValue)); },
          SaveFileStatus::TooLarge},
    Bound{"globals_beyond_the_total",
          [] { return emptyGlobalsFile(2 * halvo::kMaxDecodedSaveBytes / sizeof(halvo::SavedGlobal)); },
          SaveFileStatus::TooLarge},
};

class DecodeBounds : public testing::TestWithParam<Bound> {};

TEST_P(DecodeBounds, ALoadAllocatesNoMoreThanItsFileAllowsAndNeverMoreThanTheTotal) {
    if (!testsupport::AllocationPeak::available()) GTEST_SKIP() << "allocations are counted under ASan only";
    const std::vector<uint8_t> file = GetParam().file();
    SavedGame game;
    SaveFileStatus status = SaveFileStatus::Ok;
    size_t peak = 0;
    {
        const testsupport::AllocationPeak measured;
        status = halvo::decodeSavedGame(file, game);
        peak = measured.bytes();
    }
    EXPECT_EQ(status, GetParam().status) << orvel::saveFileStatusText(status);
    // Besides the decoded game, the reader holds a copy of the payload.
    const size_t bound = std::min(halvo::kMaxDecodedBytesPerFileByte * file.size(), halvo::kMaxDecodedSaveBytes);
    EXPECT_LE(peak, bound + file.size()) << "a file of " << file.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Files, DecodeBounds, testing::ValuesIn(kBounds),
                         [](const testing::TestParamInfo<Bound>& param) { return std::string(param.param.name); });

// A small game with a soldier, a tree and one retired soldier that a global holds.
SavedGame smallGame() {
    SavedGame game;
    game.mission = "small";
    halvo::SavedObject soldier;
    soldier.id = 0x80000001u;
    soldier.kind = halvo::SavedObjectKind::Human;
    soldier.hasUnitSections = true;
    soldier.fight.health = 60;
    halvo::SavedObject tree;
    tree.id = 0x80000002u;
    game.objects = {soldier, tree};
    game.retired.push_back({0x80000003u, halvo::SavedObjectKind::Human, 1, 0});
    SavedValue handle;
    handle.kind = SavedValue::Kind::Object;
    handle.object = 0x80000003u;
    game.globals.push_back({"fallen", "Human@", handle});
    return game;
}

// The simulation's part of a file without commands or deaths: tick, generator, two counts.
constexpr size_t kBareSimulationBytes = 8 + 4 * 8 + 4 + 4;

// `game` as an older version wrote it: a version 2 file has no simulation, a version 1 file no
// retired objects either.
std::vector<uint8_t> olderFile(const SavedGame& game, uint32_t version) {
    orvel::SaveFileContents contents;
    EXPECT_EQ(orvel::unpackSaveFile(halvo::encodeSavedGame(game), halvo::kSaveFormatVersion, contents),
              SaveFileStatus::Ok);
    EXPECT_TRUE(game.commands.empty() && game.kills.empty());
    // The terrain's and the objective's texts: their lengths and bytes.
    size_t cut = version < halvo::kTerrainVersion ? sizeof(uint32_t) + game.terrain.size() : 0;
    if (version < halvo::kObjectiveVersion) cut += sizeof(uint32_t) + game.objective.size();
    if (version < halvo::kSimulationVersion) cut += kBareSimulationBytes;
    if (version < halvo::kRetiredObjectsVersion) {
        EXPECT_TRUE(game.retired.empty());
        cut += sizeof(uint32_t);
    }
    contents.payload.resize(contents.payload.size() - cut);
    return orvel::packSaveFile(version, game.mission, contents.payload);
}

std::vector<uint8_t> versionOneFile(const SavedGame& game) { return olderFile(game, 1); }

TEST(SaveGame, RetiredObjectsComeBackFromAFileAndAVersionOneFileHasNone) {
    const SavedGame game = smallGame();
    SavedGame read;
    ASSERT_EQ(halvo::decodeSavedGame(halvo::encodeSavedGame(game), read), SaveFileStatus::Ok);
    EXPECT_EQ(read.retired, game.retired);
    EXPECT_EQ(read.globals[0].value, game.globals[0].value);

    SavedGame old = game;
    old.retired.clear();
    SavedGame readOld;
    ASSERT_EQ(halvo::decodeSavedGame(versionOneFile(old), readOld), SaveFileStatus::Ok);
    EXPECT_TRUE(readOld.retired.empty());
    EXPECT_EQ(readOld.objects.size(), 2u);
    EXPECT_EQ(readOld.globals[0].value.object, 0x80000003u) << "an id of no object: a null handle";
}

TEST(SaveGame, TheTickTheGeneratorTheCommandsAndTheDeathsComeBackAndAVersionTwoFileHasNone) {
    SavedGame game = smallGame();
    const uint32_t first = game.objects[0].id, second = game.objects[1].id;
    game.tick = 1234;
    game.random = {1, 2, 3, 4};
    game.commands = {{.tick = 1240, .side = 1, .kind = 2, .units = {first, 0x80000077u}, .target = second},
                     {.tick = 1300, .side = 0, .kind = 5, .units = {second}, .point = {1, 2, 3}, .flags = 7}};
    game.kills = {{second, first}, {first, 0}};
    SavedGame read;
    ASSERT_EQ(halvo::decodeSavedGame(halvo::encodeSavedGame(game), read), SaveFileStatus::Ok);
    EXPECT_TRUE(read.hasSimulation);
    EXPECT_EQ(read.tick, game.tick);
    EXPECT_EQ(read.random, game.random);
    EXPECT_EQ(read.commands, game.commands);
    EXPECT_EQ(read.kills, game.kills);

    SavedGame spoilt = game;
    spoilt.commands[0].kind = halvo::kSavedCommandKinds;
    EXPECT_EQ(halvo::decodeSavedGame(halvo::encodeSavedGame(spoilt), read), SaveFileStatus::BadRecord) << "kind";
    spoilt = game;
    spoilt.commands[0].side = 2;
    EXPECT_EQ(halvo::decodeSavedGame(halvo::encodeSavedGame(spoilt), read), SaveFileStatus::BadRecord) << "side";
    spoilt = game;
    spoilt.kills[1].victim = 0x80000077u;
    EXPECT_EQ(halvo::decodeSavedGame(halvo::encodeSavedGame(spoilt), read), SaveFileStatus::BadRecord) << "victim";
    spoilt = game;
    spoilt.commands[1].point.y = INFINITY;
    EXPECT_EQ(halvo::decodeSavedGame(halvo::encodeSavedGame(spoilt), read), SaveFileStatus::NotFinite) << "point";

    SavedGame old = smallGame();
    SavedGame readOld;
    ASSERT_EQ(halvo::decodeSavedGame(olderFile(old, 2), readOld), SaveFileStatus::Ok);
    EXPECT_FALSE(readOld.hasSimulation);
    EXPECT_EQ(readOld.tick, 0u);
    EXPECT_TRUE(readOld.commands.empty());
    EXPECT_EQ(readOld.objects.size(), 2u);
}

TEST(SaveGame, TheObjectiveComesBackAndAVersionThreeFileHasNone) {
    SavedGame game = smallGame();
    game.objective = "Hold the ridge until dawn";
    SavedGame read;
    ASSERT_EQ(halvo::decodeSavedGame(halvo::encodeSavedGame(game), read), SaveFileStatus::Ok);
    EXPECT_EQ(read.objective, game.objective);

    SavedGame readOld;
    ASSERT_EQ(halvo::decodeSavedGame(olderFile(game, 3), readOld), SaveFileStatus::Ok);
    EXPECT_TRUE(readOld.objective.empty());
    EXPECT_TRUE(readOld.hasSimulation) << "the rest of a version 3 file is read as before";
    EXPECT_EQ(readOld.objects.size(), 2u);
}

TEST(SaveGame, TheTerrainComesBackAndAVersionFourFileHasNone) {
    SavedGame game = smallGame();
    game.objective = "Cross the pass";
    game.terrain = "battlefield";
    SavedGame read;
    ASSERT_EQ(halvo::decodeSavedGame(halvo::encodeSavedGame(game), read), SaveFileStatus::Ok);
    EXPECT_EQ(read.terrain, game.terrain);

    SavedGame readOld;
    ASSERT_EQ(halvo::decodeSavedGame(olderFile(game, 4), readOld), SaveFileStatus::Ok);
    EXPECT_TRUE(readOld.terrain.empty());
    EXPECT_EQ(readOld.objective, game.objective) << "the rest of a version 4 file is read as before";
}

// Files whose retired objects do not fit the rest of the file.
struct BadRetired {
    const char* name;
    std::function<void(SavedGame&)> spoil;
};

const BadRetired kBadRetired[] = {
    {"same_id_as_an_object", [](SavedGame& g) { g.retired[0].id = g.objects[0].id; }},
    {"same_id_twice", [](SavedGame& g) { g.retired.push_back(g.retired[0]); }},
    {"id_zero", [](SavedGame& g) { g.retired[0].id = 0; }},
    {"selected", [](SavedGame& g) { g.selected = g.retired[0].id; }},
    {"in_the_squad", [](SavedGame& g) { g.squad.push_back(g.retired[0].id); }},
    {"a_fight_target", [](SavedGame& g) { g.objects[0].fight.target = g.retired[0].id; }},
    {"no_side", [](SavedGame& g) { g.retired[0].faction = 2; }},
    {"a_tree_with_health",
     [](SavedGame& g) {
         g.retired.push_back({7, halvo::SavedObjectKind::Animal, 0, 5});
     }},
    {"more_than_a_load_makes",
     [](SavedGame& g) {
         g.retired.clear();
         for (uint32_t id = 1; id <= halvo::kMaxSavedRetiredObjects + 1; ++id) {
             g.retired.push_back({id, halvo::SavedObjectKind::Animal, 0, 0});
         }
     }},
};

class RetiredRecords : public testing::TestWithParam<BadRetired> {};

TEST_P(RetiredRecords, ThatDoNotFitAreRefused) {
    SavedGame game = smallGame();
    GetParam().spoil(game);
    SavedGame read;
    EXPECT_EQ(halvo::decodeSavedGame(halvo::encodeSavedGame(game), read), SaveFileStatus::BadRecord);
    EXPECT_TRUE(read.objects.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, RetiredRecords, testing::ValuesIn(kBadRetired),
                         [](const testing::TestParamInfo<BadRetired>& param) { return std::string(param.param.name); });

}  // namespace
