// A game recorded as it is played, then played again from its replay in another game: every recorded
// hash agrees and the last is the game's own; seeking to a tick, back or forth, from a snapshot or from
// the mission's start, gives the hash that playing straight to it gives; a replay with one command
// changed diverges at that command's tick; a game loaded from a save starts a replay of its own that
// checks out, and a save made while playing (F5) is a point the replay makes the game again at too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/GameOnNullKit.h"
#include "game/SoldiersMission.h"
#include "halvo/game/GameSave.h"
#include "halvo/game/GameWorld.h"
#include "halvo/game/Unit.h"
#include "halvo/replay/ReplayCheck.h"
#include "halvo/replay/ReplayPlayer.h"
#include "halvo/replay/ReplayRecorder.h"
#include "halvo/sim/Command.h"
#include "halvo/sim/Simulation.h"

using testsupport::GameOnNullKit;
using testsupport::PlacedSoldier;
using namespace halvo;
namespace fs = std::filesystem;

namespace {

// Past two periodic snapshots; the player saves between them.
constexpr uint64_t kTicks = 2 * ReplayRecorder::kSnapshotTicks + 150;
constexpr uint64_t kSaveTick = ReplayRecorder::kSnapshotTicks + 100;
constexpr const char* kVersion = "test (save format 3)";

std::string battleMission() {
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

ReplayRecorderSettings settingsFor(const fs::path& folder, const fs::path& file = {}) {
    return {.gameVersion = kVersion,
            .missionFile = [](const std::string& mission) { return fs::path("missions") / (mission + ".as"); },
            .folder = folder,
            .file = file};
}

// Every kind of command, from the GoodGuys' and the BadGuys' sides.
void giveOrders(GameOnNullKit& game, uint64_t from) {
    std::vector<EntityId> good, bad;
    for (Unit* unit : game.units()) (unit->faction() == GoodGuys ? good : bad).push_back(unit->entityId());
    Simulation& simulation = game.simulation();
    simulation.give({.tick = from + 5,
                     .side = GoodGuys,
                     .kind = CommandKind::SquadMove,
                     .units = good,
                     .point = {0.0f, 0.5f, -2.0f}});
    simulation.give({.tick = from + 40,
                     .side = GoodGuys,
                     .kind = CommandKind::Move,
                     .units = {good[0]},
                     .point = {-3.0f, 0.5f, 1.0f}});
    simulation.give({.tick = from + 41,
                     .side = GoodGuys,
                     .kind = CommandKind::QueuedMove,
                     .units = {good[0]},
                     .point = {-1.0f, 0.5f, 4.0f}});
    simulation.give(
        {.tick = from + 60, .side = BadGuys, .kind = CommandKind::Attack, .units = bad, .target = good.back()});
    simulation.give({.tick = from + 300, .side = GoodGuys, .kind = CommandKind::Stop, .units = {good[1]}});
    simulation.give({.tick = from + 320, .side = GoodGuys, .kind = CommandKind::Hold, .units = {good[2]}});
    simulation.give({.tick = from + 1000,
                     .side = GoodGuys,
                     .kind = CommandKind::QueuedSquadMove,
                     .units = good,
                     .point = {10.0f, 0.5f, 8.0f}});
}

struct Recorded {
    // The hash after each number of ticks run.
    std::map<uint64_t, uint64_t> hashes;
    Replay replay;
    fs::path file;
};

// Plays the battle for kTicks, saving at kSaveTick, recorded into `file` of a folder of its own.
Recorded recordBattle(bool loadAfterSave = false) {
    Recorded recorded;
    GameOnNullKit game(battleMission());
    EXPECT_TRUE(game.ok());
    recorded.file = game.sandbox().gameDir() / ".." / "battle.replay";
    {
        ReplayRecorder recorder(game.game(), settingsFor(game.sandbox().gameDir() / "replays"));
        game.game().world().setSeed(11);
        game.game().loadMission(GameContext::kDefaultMission);
        EXPECT_TRUE(game.runUntil([&] { return game.simulation().ready(); }));
        game.simulation().runTick();
        giveOrders(game, game.simulation().tick());
        const fs::path save = game.sandbox().gameDir() / "saves" / "battle.sav";
        while (game.simulation().tick() < kTicks) {
            if (game.simulation().tick() == kSaveTick) {
                EXPECT_TRUE(saveGame(game.game(), save));
                if (loadAfterSave) {
                    // Played on a little, then the save loaded: the replay from here starts at the save.
                    for (int i = 0; i < 45; ++i) game.simulation().runTick();
                    EXPECT_TRUE(loadGame(game.game(), save));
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
    EXPECT_TRUE(readReplay(recorded.file, recorded.replay, why)) << why;
    return recorded;
}

uint64_t hashNow(GameOnNullKit& game) { return game.simulation().stateHash().value_or(0); }

}  // namespace

TEST(ReplayPlay, APlayedGameChecksOutTickForTickAndSeeksToTheHashOfPlayingStraight) {
    const Recorded recorded = recordBattle();
    ASSERT_FALSE(recorded.replay.cut);
    ASSERT_TRUE(recorded.replay.end);
    EXPECT_EQ(recorded.replay.end->ticksRun, kTicks);
    EXPECT_EQ(recorded.replay.end->hash, recorded.hashes.at(kTicks)) << "the end is the game's last hash";
    std::vector<SnapshotKind> kinds;
    for (const ReplaySnapshot& snapshot : recorded.replay.snapshots) kinds.push_back(snapshot.kind);
    EXPECT_EQ(kinds, (std::vector<SnapshotKind>{SnapshotKind::Periodic, SnapshotKind::Saved, SnapshotKind::Periodic,
                                                SnapshotKind::Final}));

    GameOnNullKit game(battleMission());
    ASSERT_TRUE(game.ok());
    ReplayPlayer player(game.game(), recorded.replay);
    std::string why;
    ASSERT_TRUE(player.start(why)) << why;
    player.runTo(kTicks);
    EXPECT_FALSE(player.divergence()) << "diverged at tick " << player.divergence()->tick;
    EXPECT_EQ(hashNow(game), recorded.hashes.at(kTicks));
    EXPECT_GT(player.hashesCompared(), kTicks / ReplayRecorder::kHashTicks);

    // Back to before the first snapshot (the mission again), back to after the save, on past a periodic
    // snapshot, and a little forward from where it is.
    for (uint64_t tick :
         {uint64_t(400), kSaveTick + 60, uint64_t(2 * ReplayRecorder::kSnapshotTicks + 20),
          uint64_t(2 * ReplayRecorder::kSnapshotTicks + 90), uint64_t(ReplayRecorder::kSnapshotTicks)}) {
        ASSERT_TRUE(player.seek(tick, why)) << why;
        EXPECT_EQ(game.simulation().tick(), tick);
        EXPECT_EQ(hashNow(game), recorded.hashes.at(tick)) << "seeking to " << tick;
    }
    EXPECT_FALSE(player.divergence());
}

TEST(ReplayPlay, AReplayWithOneCommandChangedDivergesAtThatCommandsTick) {
    Recorded recorded = recordBattle();
    ASSERT_GE(recorded.replay.ticks.size(), 3u);
    ReplayTick& changed = recorded.replay.ticks[2];
    changed.commands.front().point.x += 0.5f;

    GameOnNullKit game(battleMission());
    ASSERT_TRUE(game.ok());
    ReplayPlayer player(game.game(), recorded.replay);
    std::string why;
    ASSERT_TRUE(player.start(why)) << why;
    player.runTo(kTicks);
    ASSERT_TRUE(player.divergence());
    EXPECT_EQ(player.divergence()->tick, changed.tick);
    EXPECT_EQ(player.divergence()->recorded, recorded.hashes.at(changed.tick + 1));

    // The report names the soldier that walks elsewhere, compared at the first snapshot after.
    const ReplaySnapshot* snapshot = snapshotAtOrAfter(recorded.replay, changed.tick + 1);
    ASSERT_NE(snapshot, nullptr);
    ASSERT_TRUE(player.seek(snapshot->tick, why)) << why;
    const std::string report = divergenceReport("battle.replay", *player.divergence(), snapshot, game.game());
    EXPECT_NE(report.find("position recorded"), std::string::npos) << report;
    EXPECT_EQ(report.find("0 of 8 units differ"), std::string::npos) << report;
}

TEST(ReplayPlay, ALoadedSaveStartsAReplayOfItsOwnThatChecksOut) {
    const Recorded recorded = recordBattle(true);
    EXPECT_TRUE(recorded.replay.header.fromSnapshot);
    EXPECT_EQ(recorded.replay.header.startTick, kSaveTick);
    ASSERT_FALSE(recorded.replay.snapshots.empty());
    EXPECT_EQ(recorded.replay.snapshots.front().kind, SnapshotKind::Start);

    GameOnNullKit game(battleMission());
    ASSERT_TRUE(game.ok());
    ReplayPlayer player(game.game(), recorded.replay);
    std::string why;
    ASSERT_TRUE(player.start(why)) << why;
    EXPECT_EQ(game.simulation().tick(), kSaveTick);
    player.runTo(kTicks);
    EXPECT_FALSE(player.divergence()) << "diverged at tick " << player.divergence()->tick;
    EXPECT_EQ(hashNow(game), recorded.hashes.at(kTicks));
}
