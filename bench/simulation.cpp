// The simulation's tick on the null backend: one tick of two armies of 1,000 soldiers in a battle
// (commands, mission, the crowd's step beside the fights, steering, two physics steps), without drawing.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>
#include <sstream>
#include <vector>

#include "game/GameOnNullKit.h"
#include "halvo/game/GameWorld.h"
#include "halvo/game/Unit.h"
#include "halvo/sim/Simulation.h"

using testsupport::GameOnNullKit;

namespace {

// Each army: 20 columns by 50 rows of soldiers 0.8 apart across the middle of the field, 11 units apart
// (out of range) as made.
constexpr int kColumns = 20, kRows = 50, kArmy = kColumns * kRows;
constexpr float kSpacing = 0.8f, kMadeApart = 11.0f;

std::string armiesMission() {
    std::ostringstream s;
    s << "void LoadMission() {\n"
      << "    for (int i = 0; i < " << 2 * kArmy << "; ++i) {\n"
      << "        bool good = i < " << kArmy << ";\n"
      << "        int k = i % " << kArmy << ";\n"
      << "        float x = " << kMadeApart * 0.5f << " + float(k % " << kColumns << ") * " << kSpacing << ";\n"
      << "        float z = -20.0 + float(k / " << kColumns << ") * " << kSpacing << ";\n"
      << "        Human@ h = Human(good ? UnitFaction::GoodGuys : UnitFaction::BadGuys);\n"
      << "        h.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, good ? -x : x, 1.0, z, 1));\n"
      << "    }\n"
      << "}\n";
    return s.str();
}

}  // namespace

// The armies stand, then each soldier is ordered (a command of its side) to attack the enemy facing
// it: they walk into range and fire. The ticks timed are the battle's, walking and firing together.
static void TickOf2000SoldiersInABattle(benchmark::State& state) {
    GameOnNullKit game(armiesMission());
    halvo::GameWorld& world = game.game().world();
    halvo::Simulation& simulation = game.simulation();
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
}
BENCHMARK(TickOf2000SoldiersInABattle)->Unit(benchmark::kMillisecond)->MinTime(2.0);
