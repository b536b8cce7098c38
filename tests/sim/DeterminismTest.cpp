// The same battle, with the same seed and the same commands from both sides, gives the same state hash
// at every one of its 1,800 ticks (60 s of game time) whatever the frame rate, with frames or back to
// back without any, with one worker or several, and however long the loader takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/HeadlessRun.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/TickPartTimes.h"
#include "halvo/sim/Unit.h"
#include "support/GameOnNullKit.h"

using testsupport::GameOnNullKit;
using testsupport::NullKitMachine;
using namespace halvo;

namespace {

constexpr uint64_t kTicks = 1800;
constexpr uint64_t kSeed = 20240611;

// Two squads of four, a field apart, that the commands send at each other. Every few seconds the
// mission sends a BadGuy it draws from the generator towards a point it draws too, so the generator's
// state, and orders scripts give, are part of the battle.
constexpr const char* kBattle = R"(
array<Human@> bad;
float clock = 0;
void LoadMission() {
    clock = 0;
    bad.resize(0);
    for (int i = 0; i < 4; ++i) {
        Human(UnitFaction::GoodGuys).setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                                                               -7.7 + 1.1 * i, 0.55, -4.3 - 1.1 * i, 1));
    }
    for (int i = 0; i < 4; ++i) {
        Human@ h = Human(UnitFaction::BadGuys);
        h.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7.7 - 1.1 * i, 0.5, 4.3 + 1.1 * i, 1));
        bad.insertLast(h);
    }
}
void UpdateMission(float seconds) {
    clock += seconds;
    if (clock < 7) return;
    clock = 0;
    Human@ sent = bad[RandomInt(0, 3)];
    if (sent.isAlive) sent.moveTo(fvec3(Random(-3, 3), 0.5, Random(-3, 3)));
}
)";

// The soldiers' ids, by side, in the order they were made.
struct Sides {
    std::vector<EntityId> good, bad;
};

Sides sidesOf(GameOnNullKit& game) {
    Sides sides;
    for (Unit* unit : game.units()) (unit->faction() == GoodGuys ? sides.good : sides.bad).push_back(unit->entityId());
    std::sort(sides.good.begin(), sides.good.end());
    std::sort(sides.bad.begin(), sides.bad.end());
    return sides;
}

// Commands of both sides over the battle: moves, squad moves, attacks, stop, hold and queued moves.
std::vector<Command> battleCommands(const Sides& s) {
    const auto& g = s.good;
    const auto& b = s.bad;
    using K = CommandKind;
    return {
        {.tick = 30, .side = GoodGuys, .kind = K::SquadMove, .units = g, .point = {-1.0f, 0.5f, -2.0f}},
        {.tick = 31, .side = BadGuys, .kind = K::Move, .units = {b[0]}, .point = {3.0f, 0.5f, 1.0f}},
        {.tick = 45, .side = BadGuys, .kind = K::SquadMove, .units = {b[1], b[2], b[3]}, .point = {2.0f, 0.5f, 3.0f}},
        {.tick = 200, .side = GoodGuys, .kind = K::Attack, .units = {g[0], g[1]}, .target = b[0]},
        {.tick = 240, .side = GoodGuys, .kind = K::Hold, .units = {g[2]}},
        {.tick = 300, .side = BadGuys, .kind = K::Attack, .units = {b[1], b[2], b[3]}, .target = g[3]},
        {.tick = 420, .side = GoodGuys, .kind = K::Stop, .units = {g[1]}},
        {.tick = 450, .side = GoodGuys, .kind = K::QueuedMove, .units = {g[3]}, .point = {-4.0f, 0.5f, 2.0f}},
        {.tick = 450, .side = GoodGuys, .kind = K::QueuedMove, .units = {g[3]}, .point = {0.0f, 0.5f, 5.0f}},
        {.tick = 600, .side = GoodGuys, .kind = K::QueuedSquadMove, .units = {g[0], g[1]}, .point = {4.0f, 0.5f, 4.0f}},
        {.tick = 900, .side = BadGuys, .kind = K::Stop, .units = b},
        {.tick = 901, .side = BadGuys, .kind = K::SquadMove, .units = b, .point = {-3.0f, 0.5f, -3.0f}},
        {.tick = 1200, .side = GoodGuys, .kind = K::Move, .units = g, .point = {-2.0f, 0.5f, -1.0f}},
        {.tick = 1500, .side = BadGuys, .kind = K::Hold, .units = {b[0], b[1]}},
    };
}

struct Battle {
    // The hash after each tick, the first tick's first.
    std::vector<uint64_t> hashes;
    // The health each side lost over the battle, to see that it was one.
    int goodLost = 0, badLost = 0;
};

// How a case runs its game: frames of 1/fps seconds, or none (fps 0: ticks back to back).
struct Pacing {
    const char* name;
    double fps;
    NullKitMachine machine;
    // The ticks' parts and the crowd's steps are timed, as the benchmarks time them.
    bool timed = false;
};

Battle play(const Pacing& pacing) {
    Battle run;
    GameOnNullKit game(kBattle, {}, pacing.machine);
    EXPECT_TRUE(game.ok());
    Simulation& simulation = game.simulation();
    game.game().world().setSeed(kSeed);
    game.game().loadMission(GameContext::kDefaultMission);
    simulation.setTickObserver([&](uint64_t, uint64_t hash) { run.hashes.push_back(hash); });
    simulation.stopAt(kTicks);
    TickPartTimes times;
    if (pacing.timed) {
        simulation.setPartTimes(&times);
        game.game().world().crowd().timeSteps(true);
    }
    // The soldiers exist from the first tick on; the commands are given then, long before their ticks.
    const bool backToBack = pacing.fps == 0.0;
    if (backToBack) {
        EXPECT_TRUE(waitUntilReady(simulation, *game.engine().loaderScheduler()));
        simulation.runTick();
    } else {
        game.setFrameSeconds(1.0 / pacing.fps);
        EXPECT_TRUE(game.runUntil([&] { return simulation.tick() > 0; }));
    }
    const Sides sides = sidesOf(game);
    EXPECT_EQ(sides.good.size(), 4u);
    EXPECT_EQ(sides.bad.size(), 4u);
    if (sides.good.size() != 4 || sides.bad.size() != 4) return run;
    for (Command& command : battleCommands(sides)) simulation.give(std::move(command));
    if (backToBack) {
        runTicksBackToBack(simulation, game.game().world(), kTicks);
    } else {
        while (simulation.tick() < kTicks) game.frame();
    }
    if (pacing.timed) {
        EXPECT_EQ(times.ticks, kTicks) << "every tick was timed";
        EXPECT_GT(game.game().world().crowd().stepTime().count(), 0) << "and the crowd's steps";
        simulation.setPartTimes(nullptr);
    }
    // The dead have left the world by the end: what is lost is what the living no longer have.
    run.goodLost = int(sides.good.size()) * Unit::kMaxHealth;
    run.badLost = int(sides.bad.size()) * Unit::kMaxHealth;
    for (Unit* unit : game.units()) (unit->faction() == GoodGuys ? run.goodLost : run.badLost) -= unit->health();
    return run;
}

// Back to back on the machine's own threads.
const Pacing kReference{"Reference", 0.0, {}};

class Determinism : public testing::TestWithParam<Pacing> {};

TEST_P(Determinism, GivesTheReferencesHashAtEveryTick) {
    const Battle reference = play(kReference);
    ASSERT_EQ(reference.hashes.size(), kTicks);
    ASSERT_GT(reference.goodLost, 0) << "a battle, with losses on both sides";
    ASSERT_GT(reference.badLost, 0);
    const Battle run = play(GetParam());
    ASSERT_EQ(run.hashes.size(), kTicks);
    const auto differs = std::mismatch(reference.hashes.begin(), reference.hashes.end(), run.hashes.begin());
    EXPECT_EQ(differs.first, reference.hashes.end())
        << "first differs after tick " << (differs.first - reference.hashes.begin()) + 1;
    EXPECT_EQ(run.goodLost, reference.goodLost);
    EXPECT_EQ(run.badLost, reference.badLost);
}

constexpr int kOneWorker = 2;  // hardware threads: the main scheduler keeps one for the application
constexpr int kSeveralWorkers = 5;
constexpr std::chrono::milliseconds kSlowLoader{1500};

INSTANTIATE_TEST_SUITE_P(Cases, Determinism,
                         testing::Values(Pacing{"Frames15FpsOneWorker", 15.0, {kOneWorker}},
                                         Pacing{"Frames60FpsSeveralWorkers", 60.0, {kSeveralWorkers}},
                                         Pacing{"Frames240FpsOneWorker", 240.0, {kOneWorker}},
                                         Pacing{"Frames60FpsSlowLoader", 60.0, {kSeveralWorkers, kSlowLoader}},
                                         Pacing{"HeadlessOneWorker", 0.0, {kOneWorker}},
                                         Pacing{"HeadlessSeveralWorkers", 0.0, {kSeveralWorkers}},
                                         Pacing{"HeadlessSlowLoader", 0.0, {kOneWorker, kSlowLoader}},
                                         Pacing{"HeadlessTimedParts", 0.0, {kSeveralWorkers}, true}),
                         [](const testing::TestParamInfo<Pacing>& pacing) { return std::string(pacing.param.name); });

}  // namespace
