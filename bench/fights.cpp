// Fights on the null backend: every soldier of two armies of 1,000 picking its target (the weakest
// enemy in range that it can see over the terrain, the nearest of equally weak ones) in one frame, and
// the default mission's frame while its battle goes on.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>
#include <sstream>
#include <vector>

#include "halvo/sim/Fights.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"
#include "support/GameOnNullKit.h"
#include "support/SoldiersMission.h"

using testsupport::GameOnNullKit;

namespace {

// Each army: 20 columns by 50 rows of soldiers 0.8 apart, the two armies across the middle of the
// field. They are made 11 units apart (out of range) and moved 6 units closer for the measurement.
constexpr testsupport::Armies kArmies;
constexpr int kArmy = kArmies.soldiersEach();
constexpr float kMovedCloser = 6.0f;

// Moves the unit's feet onto the ground `dx` along x and `dz` along z from where it stands.
void shift(halvo::GameWorld& world, halvo::Unit& unit, float dx, float dz = 0.0f) {
    glm::vec3 at = unit.position();
    at.x += dx;
    at.z += dz;
    at.y = world.terrain().heightAt(at.x, at.z);
    unit.transform()->setWorldMatrix(glm::translate(glm::mat4(1.0f), at));
}

}  // namespace

// One frame's aiming of 2,000 soldiers whose weapons are all ready: each looks for the weakest enemy
// in range (`weakest` 1) or the nearest (0) and checks its line of sight; every tenth soldier is
// wounded, each a little more than the one before. Nothing fires, so every iteration does the same
// work.
static void TargetSelection1000Against1000(benchmark::State& state) {
    GameOnNullKit game(testsupport::armiesMission(kArmies));
    halvo::GameWorld& world = game.game().world();
    game.game().loadMission(halvo::GameContext::kDefaultMission);
    if (!game.ok() || !game.runUntil([&] { return world.objectCount() == 2 * kArmy; })) {
        state.SkipWithError("the armies did not load");
        return;
    }
    for (halvo::Unit* unit : game.units()) {
        shift(world, *unit, unit->faction() == halvo::GoodGuys ? kMovedCloser * 0.5f : -kMovedCloser * 0.5f);
    }
    constexpr int kWoundedEvery = 10;
    int wounded = 0;
    for (halvo::Unit* unit : game.units()) {
        if (++wounded % kWoundedEvery == 0) unit->setHealth(unit->maxHealth() - 1 - (wounded / kWoundedEvery) % 90);
    }
    halvo::Fights::setWeakestFirst(state.range(0) != 0);
    size_t shots = 0;
    for (auto _ : state) shots = world.fights().aim(0.0f);
    halvo::Fights::setWeakestFirst(true);
    state.counters["shooters"] = double(shots);
}
BENCHMARK(TargetSelection1000Against1000)
    ->ArgName("weakest")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// Whole frames of the default mission while the player's squad attacks the patrol: the GoodGuys
// squad moved up within range of the BadGuys, each of its soldiers ordered to attack one of them.
static void DefaultMissionBattleFrame(benchmark::State& state) {
    GameOnNullKit game;
    halvo::GameWorld& world = game.game().world();
    game.game().loadMission(halvo::GameContext::kDefaultMission);
    if (!game.ok() || !game.runUntil([&] { return world.objectCount() == 31; })) {
        state.SkipWithError("the default mission did not load");
        return;
    }
    game.settle();
    std::vector<halvo::Unit*> good, bad;
    for (halvo::Unit* unit : game.units()) (unit->faction() == halvo::GoodGuys ? good : bad).push_back(unit);
    constexpr float kMoveUp = 8.0f;
    for (halvo::Unit* unit : good) shift(world, *unit, kMoveUp, kMoveUp);
    for (size_t i = 0; i < good.size() && !bad.empty(); ++i) good[i]->attack(bad[i % bad.size()]);
    for (auto _ : state) game.frame();
    state.counters["shots"] = double(world.fights().shotsFired());
    state.counters["living"] = double(world.countLivingUnits(halvo::GoodGuys) + world.countLivingUnits(halvo::BadGuys));
}
BENCHMARK(DefaultMissionBattleFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
