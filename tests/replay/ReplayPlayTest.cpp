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

#include "RecordedBattle.h"
#include "halvo/replay/ReplayCheck.h"
#include "halvo/replay/ReplayPlayer.h"
#include "halvo/replay/ReplayRecorder.h"
#include "halvo/save/GameSave.h"
#include "halvo/sim/Command.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/Unit.h"
#include "support/GameOnNullKit.h"
#include "support/SoldiersMission.h"

using testsupport::GameOnNullKit;
using testsupport::PlacedSoldier;
using namespace halvo;
namespace fs = std::filesystem;

namespace {

using namespace testsupport;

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
