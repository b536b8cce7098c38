#pragma once

// A battle of four soldiers a side on the null backend, played with every kind of command and saved
// once (F5's save) between two periodic snapshots, recorded: the replay and the hash the game had after
// each tick. Header-only, for the replay tests that play it again.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "halvo/replay/ReplayCheck.h"
#include "halvo/replay/ReplayRecorder.h"
#include "halvo/save/GameSave.h"
#include "halvo/sim/Command.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/Unit.h"
#include "support/GameOnNullKit.h"
#include "support/SoldiersMission.h"

namespace testsupport {

// Past two periodic snapshots; the player saves between them.
inline constexpr uint64_t kTicks = 2 * halvo::ReplayRecorder::kSnapshotTicks + 150;
inline constexpr uint64_t kSaveTick = halvo::ReplayRecorder::kSnapshotTicks + 100;
inline constexpr const char* kVersion = "test (save format 3)";

inline std::string battleMission() {
    std::vector<PlacedSoldier> soldiers;
    for (int i = 0; i < 4; ++i) soldiers.push_back({{-14.0f + 1.5f * float(i), 0.5f, -10.0f}});
    for (int i = 0; i < 4; ++i) soldiers.push_back({{4.0f + 1.5f * float(i), 0.5f, 2.0f}, "BadGuys"});
    return testsupport::soldiersMission(soldiers, R"(
int deaths = 0;
void OnUnitKilled(Unit@ victim, Unit@ killer) {
    deaths += 1 + RandomInt(0, 3);
}
)");
}

inline halvo::ReplayRecorderSettings settingsFor(const std::filesystem::path& folder,
                                                 const std::filesystem::path& file = {}) {
    return {
        .gameVersion = kVersion,
        .missionFile = [](const std::string& mission) { return std::filesystem::path("missions") / (mission + ".as"); },
        .folder = folder,
        .file = file};
}

// Every kind of command, from the GoodGuys' and the BadGuys' sides.
inline void giveOrders(GameOnNullKit& game, uint64_t from) {
    std::vector<halvo::EntityId> good, bad;
    for (halvo::Unit* unit : game.units())
        (unit->faction() == halvo::GoodGuys ? good : bad).push_back(unit->entityId());
    halvo::Simulation& simulation = game.simulation();
    simulation.give({.tick = from + 5,
                     .side = halvo::GoodGuys,
                     .kind = halvo::CommandKind::SquadMove,
                     .units = good,
                     .point = {0.0f, 0.5f, -2.0f}});
    simulation.give({.tick = from + 40,
                     .side = halvo::GoodGuys,
                     .kind = halvo::CommandKind::Move,
                     .units = {good[0]},
                     .point = {-3.0f, 0.5f, 1.0f}});
    simulation.give({.tick = from + 41,
                     .side = halvo::GoodGuys,
                     .kind = halvo::CommandKind::QueuedMove,
                     .units = {good[0]},
                     .point = {-1.0f, 0.5f, 4.0f}});
    simulation.give({.tick = from + 60,
                     .side = halvo::BadGuys,
                     .kind = halvo::CommandKind::Attack,
                     .units = bad,
                     .target = good.back()});
    simulation.give(
        {.tick = from + 300, .side = halvo::GoodGuys, .kind = halvo::CommandKind::Stop, .units = {good[1]}});
    simulation.give(
        {.tick = from + 320, .side = halvo::GoodGuys, .kind = halvo::CommandKind::Hold, .units = {good[2]}});
    simulation.give({.tick = from + 1000,
                     .side = halvo::GoodGuys,
                     .kind = halvo::CommandKind::QueuedSquadMove,
                     .units = good,
                     .point = {10.0f, 0.5f, 8.0f}});
}

struct Recorded {
    // The hash after each number of ticks run.
    std::map<uint64_t, uint64_t> hashes;
    halvo::Replay replay;
    std::filesystem::path file;
};

// Plays the battle for kTicks, saving at kSaveTick, recorded into `file` of a folder of its own.
inline Recorded recordBattle(bool loadAfterSave = false) {
    Recorded recorded;
    GameOnNullKit game(battleMission());
    EXPECT_TRUE(game.ok());
    recorded.file = game.sandbox().gameDir() / ".." / "battle.replay";
    {
        halvo::ReplayRecorder recorder(game.game(), settingsFor(game.sandbox().gameDir() / "replays"));
        game.game().world().setSeed(11);
        game.game().loadMission(halvo::GameContext::kDefaultMission);
        EXPECT_TRUE(game.runUntil([&] { return game.simulation().ready(); }));
        game.simulation().runTick();
        giveOrders(game, game.simulation().tick());
        const std::filesystem::path save = game.sandbox().gameDir() / "saves" / "battle.sav";
        while (game.simulation().tick() < kTicks) {
            if (game.simulation().tick() == kSaveTick) {
                EXPECT_TRUE(halvo::saveGame(game.game(), save));
                if (loadAfterSave) {
                    // Played on a little, then the save loaded: the replay from here starts at the save.
                    for (int i = 0; i < 45; ++i) game.simulation().runTick();
                    EXPECT_TRUE(halvo::loadGame(game.game(), save));
                    recorded.hashes.clear();
                }
            }
            game.simulation().runTick();
            recorded.hashes[game.simulation().tick()] = *game.simulation().stateHash();
        }
        recorder.finish();
        recorded.file = recorder.file();
    }
    std::string why;
    EXPECT_TRUE(halvo::readReplay(recorded.file, recorded.replay, why)) << why;
    return recorded;
}

}  // namespace testsupport
