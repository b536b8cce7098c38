// The hashes of the simulated state at 2,000 soldiers, half of them walking: the tick's hash runs every
// tick (at most 0.1 ms wanted), the full hash of what a save holds every 30 ticks.
#include <benchmark/benchmark.h>

#include <sstream>

#include "halvo/save/FullHash.h"
#include "halvo/save/GameSave.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/StateHash.h"
#include "support/GameOnNullKit.h"

using testsupport::GameOnNullKit;

namespace {

constexpr int kSoldiers = 2000;

// Soldiers on a grid one unit apart, each in the mission's global list; every other one is sent across
// the field.
std::string soldiersMission() {
    std::ostringstream s;
    s << "array<Human@> soldiers;\n"
      << "void LoadMission() {\n"
      << "    for (int i = 0; i < " << kSoldiers << "; ++i) {\n"
      << "        Human@ h = Human(i % 2 == 0 ? UnitFaction::GoodGuys : UnitFaction::BadGuys);\n"
      << "        h.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,\n"
      << "                                    float(i % 45) - 22, 2.2, float(i / 45) - 22, 1));\n"
      << "        soldiers.insertLast(h);\n"
      << "        if (i % 2 == 0) h.moveTo(fvec3(float(i % 45) - 22, 0.5, 21 - float(i / 45)));\n"
      << "    }\n"
      << "}\n";
    return s.str();
}

bool start(GameOnNullKit& game) {
    game.game().loadMission(halvo::GameContext::kDefaultMission);
    if (!game.runUntil([&] { return game.game().world().objectCount() == kSoldiers; })) return false;
    game.settle();
    game.frames(10);
    return true;
}

}  // namespace

static void TickHash(benchmark::State& state) {
    GameOnNullKit game(soldiersMission());
    if (!game.ok() || !start(game)) {
        state.SkipWithError("the mission did not load");
        return;
    }
    uint64_t tick = 0;
    for (auto _ : state) benchmark::DoNotOptimize(halvo::tickHash(++tick, game.game().world()));
    state.counters["units"] = kSoldiers;
}
BENCHMARK(TickHash)->Unit(benchmark::kMicrosecond);

static void FullHash(benchmark::State& state) {
    GameOnNullKit game(soldiersMission());
    if (!game.ok() || !start(game)) {
        state.SkipWithError("the mission did not load");
        return;
    }
    uint64_t tick = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            halvo::fullHash(++tick, game.game().world().random().state(), halvo::captureGame(game.game())));
    }
    state.counters["units"] = kSoldiers;
}
BENCHMARK(FullHash)->Unit(benchmark::kMicrosecond);
