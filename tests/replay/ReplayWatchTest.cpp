// Watching a replay frame by frame on the null backend: at 1x a frame of one tick's time runs one tick
// and the status line says where and how fast; "as fast as possible" runs more ticks a frame than any
// speed's frame does; a seek asked for goes to its tick with the hash playing straight there had; and
// the replay stops at its end whatever the speed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RecordedBattle.h"
#include "halvo/replay/ReplayPlayer.h"
#include "halvo/replay/ReplayWatch.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/TickClock.h"
#include "support/GameOnNullKit.h"

using namespace testsupport;
using namespace halvo;

TEST(ReplayWatch, PlaysAtItsSpeedAsFastAsPossibleSeeksAndStopsAtItsEnd) {
    const Recorded recorded = recordBattle();
    GameOnNullKit game(battleMission());
    ASSERT_TRUE(game.ok());
    auto player = std::make_unique<ReplayPlayer>(game.game(), recorded.replay);
    std::string why;
    ASSERT_TRUE(player->start(why)) << why;
    ReplayWatch watch(game.game(), std::move(player));
    Simulation& simulation = game.simulation();
    const auto frame = [&] {
        watch.beforeFrame();
        game.frame();
    };

    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(simulation.tick(), 30u);
    EXPECT_EQ(watch.statusText(), "Tick 30 of " + std::to_string(kTicks) + "  |  game time 0:01.0  |  1x");

    // Every frame as fast as possible runs its due tick and at least one more.
    watch.setFastest(true);
    int frames = 0;
    while (!watch.player().atEnd() && frames < int(kTicks)) {
        frame();
        ++frames;
    }
    EXPECT_EQ(simulation.tick(), kTicks);
    EXPECT_LE(frames, int(kTicks - 30) / 2);
    EXPECT_NE(watch.statusText().find("as fast as possible"), std::string::npos) << watch.statusText();
    EXPECT_FALSE(watch.player().divergence());

    // Back to a tick between two snapshots, paused so that the frame runs no tick of its own.
    simulation.clock().setPaused(true);
    const uint64_t target = ReplayRecorder::kSnapshotTicks + 40;
    watch.seekTo(target);
    frame();
    EXPECT_EQ(simulation.tick(), target);
    EXPECT_EQ(simulation.stateHash().value_or(0), recorded.hashes.at(target));
    EXPECT_NE(watch.statusText().find("paused"), std::string::npos) << watch.statusText();

    // At 8x to the end, and no further.
    simulation.clock().setPaused(false);
    simulation.clock().setSpeedIndex(TickClock::kSpeeds.size() - 1);
    watch.setFastest(false);
    for (int i = 0; i < int(kTicks) && !watch.player().atEnd(); ++i) frame();
    frame();
    EXPECT_EQ(simulation.tick(), kTicks);
    EXPECT_EQ(simulation.stateHash().value_or(0), recorded.hashes.at(kTicks));
}
