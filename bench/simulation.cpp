// The simulation's tick on the null backend: one tick of two armies of 1,000 soldiers in a battle
// (commands, mission, the crowd's step beside the fights and the physics steps, steering), without drawing.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <glm/gtc/matrix_transform.hpp>
#include <sstream>
#include <vector>

#include "halvo/game/EngineContext.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/Unit.h"
#include "orvel/navigation/NavigationCrowd.h"
#include "orvel/physics/PhysicsWorld.h"
#include "support/GameOnNullKit.h"
#include "support/SoldierOverlap.h"
#include "support/SoldiersMission.h"

using testsupport::GameOnNullKit;

namespace {

// Each army: 20 columns by 50 rows of soldiers 0.8 apart across the middle of the field, 11 units apart
// (out of range) as made.
constexpr testsupport::Armies kArmies;
constexpr int kArmy = kArmies.soldiersEach();
// The ticks timed: the same stretch of the battle for every row, from the orders to the first deaths.
constexpr int kBattleTicks = 300;

}  // namespace

// The armies stand, then each soldier is ordered (a command of its side) to attack the enemy facing
// it: they walk into range and fire. The ticks timed are the battle's, walking and firing together.
// The rows weigh, side by side in one process, standing soldiers carried (held on the ground, out of the
// terrain's contacts) against standing on the terrain under gravity, the crowd's step beside the
// physics steps against beside the fights only, and the crowd sparing what standing and lone agents
// need not do against stepping every agent in full, and carried soldiers out of each other's contacts
// (the crowd keeps them apart) against colliding with each other in physics too, and the broadphase
// as physics keeps it (bounds of sleeping bodies left as they are, moving ones reaching ahead the way they
// move) against as it was (every body's bounds updated every step, and only as large as the body).
static void TickOf2000SoldiersInABattle(benchmark::State& state) {
    halvo::UnitWalk::setStandCarried(state.range(0) != 0);
    halvo::UnitWalk::setCarriedContacts(state.range(3) != 0);
    orvel::NavigationCrowd::setSparing(state.range(2) != 0);
    GameOnNullKit game(testsupport::armiesMission(kArmies));
    halvo::GameWorld& world = game.game().world();
    halvo::Simulation& simulation = game.simulation();
    simulation.setCrowdBesidePhysics(state.range(1) != 0);
    if (state.range(4) != 0) {
        btDiscreteDynamicsWorld& physics = *game.engine().physicsWorld()->dynamicsWorld();
        physics.setForceUpdateAllAabbs(true);
        static_cast<btDbvtBroadphase*>(physics.getBroadphase())->setVelocityPrediction(0.0f);
    }

    game.game().loadMission(halvo::GameContext::kDefaultMission);
    if (!game.ok() || !game.runUntil([&] { return world.objectCount() == 2 * kArmy; })) {
        state.SkipWithError("the armies did not load");
        return;
    }
    for (int i = 0; i < 30; ++i) simulation.runTick();
    std::vector<halvo::EntityId> good, bad;
    for (const halvo::Unit* unit : game.units())
        (unit->faction() == halvo::GoodGuys ? good : bad).push_back(unit->entityId());
    for (size_t i = 0; i < good.size() && i < bad.size(); ++i) {
        simulation.give(halvo::Command{.tick = simulation.tick(),
                                       .side = halvo::GoodGuys,
                                       .kind = halvo::CommandKind::Attack,
                                       .units = {good[i]},
                                       .target = bad[i]});
        simulation.give(halvo::Command{.tick = simulation.tick(),
                                       .side = halvo::BadGuys,
                                       .kind = halvo::CommandKind::Attack,
                                       .units = {bad[i]},
                                       .target = good[i]});
    }
    const uint64_t shotsBefore = world.fights().shotsFired();
    for (auto _ : state) simulation.runTick();
    state.counters["shots"] = double(world.fights().shotsFired() - shotsBefore);
    state.counters["living"] = double(world.countLivingUnits(halvo::GoodGuys) + world.countLivingUnits(halvo::BadGuys));
    int walking = 0;
    for (const halvo::Unit* unit : game.units()) walking += unit->walk().walking() ? 1 : 0;
    state.counters["walking"] = walking;
    // Where Bullet's time goes: the pairs of bodies that may touch.
    state.counters["pairs"] = game.engine().physicsWorld()->dynamicsWorld()->getPairCache()->getNumOverlappingPairs();
    // Bodies physics still moves at the end (standing soldiers asleep are not among them).
    int awake = 0;
    for (const halvo::Unit* unit : game.units()) {
        const btRigidBody* body = unit->rigidBody() != nullptr ? unit->rigidBody()->body() : nullptr;
        awake += body != nullptr && body->isActive() ? 1 : 0;
    }
    state.counters["awake"] = awake;
    // Living soldiers inside each other at the end: their capsules overlap by more than a margin.
    state.counters["overlapping"] = double(testsupport::overlappingSoldiers(game.units()));
    orvel::NavigationCrowd::setSparing(true);
    halvo::UnitWalk::setCarriedContacts(false);
}
BENCHMARK(TickOf2000SoldiersInABattle)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kBattleTicks)
    ->ArgNames({"standCarried", "crowdBeside", "sparing", "carriedContacts", "oldBroadphase"})
    ->Args({0, 0, 1, 1, 0})
    ->Args({1, 0, 1, 1, 0})
    ->Args({0, 1, 1, 1, 0})
    ->Args({1, 1, 0, 1, 0})
    ->Args({1, 1, 1, 1, 1})
    ->Args({1, 1, 1, 1, 0})
    ->Args({1, 1, 1, 0, 1})
    ->Args({1, 1, 1, 0, 0});
