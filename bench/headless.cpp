// The default mission run headless: its ticks back to back on the null backend, as `halvo --headless`
// runs them (at least 1,000 ticks a second wanted, 33 times real time). Each iteration is one tick,
// the state's hash included; the mission goes on from tick to tick over the repetitions.
#include <benchmark/benchmark.h>

#include "halvo/sim/HeadlessRun.h"
#include "halvo/sim/Simulation.h"
#include "support/GameOnNullKit.h"

using testsupport::GameOnNullKit;

static void HeadlessDefaultMissionTick(benchmark::State& state) {
    GameOnNullKit game;
    halvo::Simulation& simulation = game.simulation();
    game.game().world().setSeed(1);
    game.game().loadMission(halvo::GameContext::kDefaultMission);
    if (!game.ok() || !halvo::waitUntilReady(simulation, *game.engine().loaderScheduler())) {
        state.SkipWithError("the mission did not load");
        return;
    }
    simulation.runTick();
    for (auto _ : state) simulation.runTick();
    state.counters["ticks_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(HeadlessDefaultMissionTick)->Unit(benchmark::kMicrosecond);
