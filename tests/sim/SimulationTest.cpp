// The simulation in the whole game on the null backend: commands apply exactly at their tick and only
// to the units of the side that gives them, a soldier walks as fast in game time at 4 frames a second
// as at 60, a frame runs a bounded number of ticks, a paused game stops ticking but still draws and
// takes selections, and every tick takes its hash, shown on the statistics overlay.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <glm/geometric.hpp>
#include <vector>

#include "halvo/save/FullHash.h"
#include "halvo/save/GameSave.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Mission.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/StateHash.h"
#include "halvo/sim/Unit.h"
#include "halvo/sim/UnitWalk.h"
#include "kit/Recording.h"
#include "support/GameOnNullKit.h"
#include "support/SoldiersMission.h"

using testsupport::GameOnNullKit;
using testsupport::PlacedSoldier;
using namespace halvo;

namespace {

float horizontalDistance(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

// A soldier of each side on open ground out of each other's range; the path between the GoodGuy and
// kAcross is straight.
const glm::vec3 kGoodAt(-7.7f, 0.55f, -4.3f), kBadAt(12.0f, 0.5f, 12.0f), kAcross(7.0f, 0.45f, -3.0f);

class Simulating : public testing::Test {
protected:
    void SetUp() override {
        game_ = std::make_unique<GameOnNullKit>(
            testsupport::soldiersMission({PlacedSoldier{kGoodAt}, PlacedSoldier{kBadAt, "BadGuys"}}));
        ASSERT_TRUE(game_->ok());
        game_->game().loadMission(GameContext::kDefaultMission);
        ASSERT_TRUE(game_->runUntil([&] { return world().objectCount() == 2; }));
        units_ = game_->units();
        good_ = units_[0]->faction() == GoodGuys ? units_[0] : units_[1];
        bad_ = units_[0]->faction() == GoodGuys ? units_[1] : units_[0];
        // Standing on the ground.
        game_->frames(30);
    }
    GameWorld& world() { return game_->game().world(); }
    Simulation& simulation() { return game_->simulation(); }
    Command move(uint64_t tick, UnitFaction side, std::vector<EntityId> units, const glm::vec3& to) {
        return Command{.tick = tick, .side = side, .kind = CommandKind::Move, .units = std::move(units), .point = to};
    }

    std::unique_ptr<GameOnNullKit> game_;
    std::vector<Unit*> units_;
    Unit* good_ = nullptr;
    Unit* bad_ = nullptr;
};

TEST_F(Simulating, ACommandAppliesAtTheStartOfItsTickAndNotBefore) {
    const uint64_t at = simulation().tick() + 5;
    simulation().give(move(at, GoodGuys, {good_->entityId()}, kAcross));
    // Frames of two and a half ticks: the command's tick falls inside the second frame.
    game_->setFrameSeconds(2.5 * Simulation::kTickSeconds);
    while (simulation().tick() + 3 <= at) {
        game_->frame();
        EXPECT_FALSE(good_->walk().walking()) << "tick " << simulation().tick();
    }
    // One tick at a time up to the command's.
    while (simulation().tick() < at) {
        simulation().runTick();
        EXPECT_FALSE(good_->walk().walking()) << "tick " << simulation().tick();
    }
    simulation().runTick();
    EXPECT_TRUE(good_->walk().walking()) << "in the command's own tick";
    EXPECT_TRUE(simulation().pendingCommands().empty());
}

TEST_F(Simulating, CommandsOfOneTickApplyInTheOrderTheyWereGiven) {
    const uint64_t at = simulation().tick() + 2;
    // Given out of tick order: the later tick's stop must not come first.
    simulation().give(Command{.tick = at + 1, .kind = CommandKind::Stop, .units = {good_->entityId()}});
    simulation().give(move(at, GoodGuys, {good_->entityId()}, kAcross));
    simulation().give(move(at, GoodGuys, {good_->entityId()}, kGoodAt + glm::vec3(0.0f, 0.0f, -6.0f)));
    while (simulation().tick() <= at) simulation().runTick();
    EXPECT_TRUE(good_->walk().walking());
    EXPECT_EQ(good_->walk().target(), kGoodAt + glm::vec3(0.0f, 0.0f, -6.0f)) << "the one given last";
    simulation().runTick();
    EXPECT_FALSE(good_->walk().walking()) << "the next tick's stop";
}

// Commands for units of another side than the one giving them, or for dead or unknown ones, do
// nothing for those units; the rest of the command still applies.
TEST_F(Simulating, ACommandForTheOtherSidesUnitsOrForDeadOrUnknownOnesIsRefusedForThem) {
    const glm::vec3 badPlace = bad_->position();
    simulation().give(move(simulation().tick(), GoodGuys, {bad_->entityId()}, kAcross));
    simulation().give(Command{.tick = simulation().tick(),
                              .side = BadGuys,
                              .kind = CommandKind::Attack,
                              .units = {good_->entityId()},
                              .target = bad_->entityId()});
    simulation().runTick();
    EXPECT_FALSE(bad_->walk().walking()) << "the GoodGuys cannot order a BadGuy";
    EXPECT_EQ(good_->fight().target, 0u) << "nor the BadGuys a GoodGuy";

    constexpr EntityId kUnknown = 60000;
    simulation().give(move(simulation().tick(), GoodGuys, {kUnknown, good_->entityId(), bad_->entityId()}, kAcross));
    simulation().runTick();
    EXPECT_TRUE(good_->walk().walking()) << "its own unit still goes";
    EXPECT_FALSE(bad_->walk().walking());

    bad_->setHealth(0);
    simulation().give(move(simulation().tick(), BadGuys, {bad_->entityId()}, kAcross));
    simulation().runTick();
    EXPECT_FALSE(bad_->walk().walking()) << "the dead take no orders";
    EXPECT_LE(horizontalDistance(bad_->position(), badPlace), 0.5f);
}

// The walking speed in game time: the distance a soldier covers between two ticks, after it has got
// going, over the game time between them, with frames of a quarter second and of a sixtieth.
TEST(SimulatingPace, ASoldierWalksAsFastInGameTimeAtFourFramesASecondAsAtSixty) {
    std::vector<float> speeds;
    for (const double frameSeconds : {0.25, 1.0 / 60.0}) {
        GameOnNullKit game(testsupport::soldiersMission({kGoodAt}));
        ASSERT_TRUE(game.ok());
        game.game().loadMission(GameContext::kDefaultMission);
        ASSERT_TRUE(game.runUntil([&] { return game.game().world().objectCount() == 1; }));
        Unit& soldier = *game.units()[0];
        game.frames(30);
        soldier.moveTo(kAcross);
        ASSERT_TRUE(soldier.walk().walking());
        game.setFrameSeconds(frameSeconds);
        // Game time counted from the frames: each lasts `frameSeconds` of it.
        double gameSeconds = 0.0;
        const auto runUntil = [&](double until) {
            while (gameSeconds < until - 1e-9) {
                game.frame();
                gameSeconds += frameSeconds;
            }
        };
        runUntil(1.0);
        const glm::vec3 from = soldier.position();
        const double start = gameSeconds;
        runUntil(3.0);
        ASSERT_TRUE(soldier.walk().walking()) << "still on its way";
        speeds.push_back(horizontalDistance(from, soldier.position()) / float(gameSeconds - start));
    }
    EXPECT_NEAR(speeds[0], kWalkSpeed, 0.1f * kWalkSpeed) << "at 4 frames a second";
    EXPECT_NEAR(speeds[1], kWalkSpeed, 0.1f * kWalkSpeed) << "at 60 frames a second";
    EXPECT_NEAR(speeds[0], speeds[1], 0.02f * kWalkSpeed);
}

TEST_F(Simulating, AFrameRunsAtMostItsBoundOfTicks) {
    for (const double frameSeconds : {0.25, 1.0, 10.0}) {
        game_->setFrameSeconds(frameSeconds);
        const uint64_t before = simulation().tick();
        game_->frame();
        const uint64_t ran = simulation().tick() - before;
        EXPECT_EQ(ran, uint64_t(std::min<double>(std::floor(frameSeconds / Simulation::kTickSeconds + 1e-6),
                                                 TickClock::kMaxTicksPerFrame)))
            << frameSeconds << " s a frame";
    }
}

TEST_F(Simulating, APausedGameStopsTickingYetDrawsAndTakesSelections) {
    game_->state().keyboard->update(orvel::Key::KeyP, true, 0);
    game_->state().keyboard->update(orvel::Key::KeyP, false, 0);
    game_->frame();
    ASSERT_TRUE(simulation().clock().paused());
    const uint64_t pausedAt = simulation().tick();
    const double missionSeconds = game_->game().mission()->seconds();

    // A Shift drag round the soldier selects it, and an order waits for the game to go on.
    const halvo::PixelPosition at = game_->pixelOf(good_->position());
    game_->state().keyboard->update(orvel::Key::LeftShift, true, orvel::Modifier::LeftShift);
    game_->mouseAt({at.x - 20, at.y - 20});
    game_->state().mouse->setButton(orvel::MouseButton::Left, true);
    game_->frame();
    game_->mouseAt({at.x + 20, at.y + 20});
    game_->state().mouse->setButton(orvel::MouseButton::Left, false);
    game_->frame();
    game_->state().keyboard->update(orvel::Key::LeftShift, false, 0);
    ASSERT_EQ(game_->game().squad(), std::vector<EntityId>{good_->entityId()}) << "the paused game still selects";
    game_->game().orderSelectionTo(kAcross);
    game_->frames(30);
    EXPECT_EQ(simulation().tick(), pausedAt);
    EXPECT_EQ(game_->game().mission()->seconds(), missionSeconds) << "missions see game time";
    EXPECT_FALSE(good_->walk().walking());
    const kit::RecordedFrame* frame = kit::lastRecordedFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_GT(frame->numDraws(), 0u) << "it still draws";

    game_->state().keyboard->update(orvel::Key::Pause, true, 0);
    game_->state().keyboard->update(orvel::Key::Pause, false, 0);
    game_->frame();
    EXPECT_FALSE(simulation().clock().paused()) << "the Pause key goes on too";
    EXPECT_EQ(simulation().tick(), pausedAt + 1);
    EXPECT_TRUE(good_->walk().walking()) << "the order given while paused applies in the first tick after";
}

TEST_F(Simulating, MinusAndPlusStepTheSpeedAndTheStatisticsShowTheTick) {
    const auto press = [&](orvel::Key key) {
        game_->state().keyboard->update(key, true, 0);
        game_->state().keyboard->update(key, false, 0);
        game_->frame();
    };
    press(orvel::Key::Plus);
    EXPECT_EQ(simulation().clock().speed(), 2.0f);
    uint64_t before = simulation().tick();
    game_->frame();
    EXPECT_EQ(simulation().tick() - before, 2u) << "two ticks a frame of one tick's time";
    press(orvel::Key::Minus);
    press(orvel::Key::Minus);
    EXPECT_EQ(simulation().clock().speed(), 0.5f);
    before = simulation().tick();
    game_->frames(4);
    EXPECT_EQ(simulation().tick() - before, 2u);

    const kit::RecordedFrame* frame = kit::lastRecordedFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(simulation().stateHash());
    char hash[17];
    std::snprintf(hash, sizeof(hash), "%016" PRIx64, *simulation().stateHash());
    EXPECT_EQ(frame->statsText, "tick " + std::to_string(simulation().tick()) + "\nhash " + hash);
}

// The hash kept after each tick is the one of the state that tick left, and the full hash of what a
// save holds is taken after every kFullHashTicks-th tick, not between.
TEST_F(Simulating, EveryTickTakesItsHashAndEveryThirtiethTheFullHash) {
    simulation().give(move(simulation().tick(), GoodGuys, {good_->entityId()}, kAcross));
    std::vector<uint64_t> observed;
    simulation().setTickObserver([&](uint64_t, uint64_t hash) { observed.push_back(hash); });
    for (int i = 0; i < int(Simulation::kFullHashTicks) + 5; ++i) {
        simulation().runTick();
        ASSERT_TRUE(simulation().stateHash()) << "tick " << simulation().tick();
        EXPECT_EQ(*simulation().stateHash(), tickHash(simulation().tick(), world())) << "tick " << simulation().tick();
        ASSERT_EQ(observed.back(), *simulation().stateHash());
        const uint64_t full = fullHash(simulation().tick(), world().random().state(), captureGame(game_->game()));
        if (simulation().tick() % Simulation::kFullHashTicks == 0) {
            ASSERT_TRUE(simulation().fullStateHash());
            EXPECT_EQ(simulation().fullHashTick(), simulation().tick());
            EXPECT_EQ(*simulation().fullStateHash(), full);
        } else if (simulation().fullStateHash()) {
            EXPECT_NE(simulation().fullHashTick(), simulation().tick());
        }
    }
    EXPECT_EQ(observed.size(), Simulation::kFullHashTicks + 5);
    EXPECT_NE(observed.front(), observed.back()) << "the walking soldier changes the state";
}

}  // namespace
