// Replays of a battle of two armies of 1,000 soldiers, played for HALVO_BENCH_REPLAY_MINUTES minutes of
// game time (default 10), recorded once on the null backend: checking the whole replay (every tick
// replayed and every recorded hash compared; counter "ticks/s"), and seeking from its start to its
// middle tick (from the snapshot before it, then ticks). The replay's size goes into the counters, with
// and without its snapshots, per minute of play.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "halvo/replay/ReplayCheck.h"
#include "halvo/replay/ReplayFormat.h"
#include "halvo/replay/ReplayPlayer.h"
#include "halvo/replay/ReplayRecorder.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/TickClock.h"
#include "halvo/sim/Unit.h"
#include "orvel/core/FileIO.h"
#include "support/GameOnNullKit.h"
#include "support/SoldiersMission.h"

using testsupport::GameOnNullKit;

namespace {

constexpr testsupport::Armies kArmies;
constexpr int kArmy = kArmies.soldiersEach();
constexpr uint64_t kDefaultMinutes = 10;
// Ticks in a minute of game time; recorded() multiplies it by minutes() to get the tick at which
// the battle stops.
constexpr uint64_t kTicksPerMinute = 60 * halvo::TickClock::kTicksPerSecond;

// Unset, non-numeric, zero and negative values all fall back to the default, since strtol returns
// 0 when it finds no number. Digits before other text still count, so "5x" gives 5.
uint64_t minutes() {
    const char* value = std::getenv("HALVO_BENCH_REPLAY_MINUTES");
    const long asked = value != nullptr ? std::strtol(value, nullptr, 10) : 0;
    return asked > 0 ? uint64_t(asked) : kDefaultMinutes;
}

// The result of one recording. The other fields are meaningful only while `ok` is true.
struct Recorded {
    halvo::Replay replay;
    uint64_t bytes = 0;
    uint64_t snapshotBytes = 0;
    bool ok = false;
};

// The battle: the armies stand a second, then every soldier attacks the enemy facing it.
const Recorded& recorded() {
    // A function-local static runs the lambda on the first call only, so both benchmarks share one
    // battle. A failed recording is kept as well, and then each of them skips.
    static const Recorded once = [] {
        Recorded result;
        GameOnNullKit game(testsupport::armiesMission(kArmies));
        const std::filesystem::path file = game.sandbox().gameDir() / "battle.replay";
        {
            // The recorder exists before the mission loads and is destroyed at the end of this
            // block, before the file is read back.
            halvo::ReplayRecorder recorder(
                game.game(),
                {.gameVersion = "bench",
                 .missionFile =
                     [](const std::string& name) { return std::filesystem::path("missions") / (name + ".as"); },
                 .folder = {},
                 .file = file});
            game.game().loadMission(halvo::GameContext::kDefaultMission);
            halvo::GameWorld& world = game.game().world();
            halvo::Simulation& simulation = game.simulation();
            // Loading takes a while, so the game runs until both armies are there. Leaving early
            // returns a result whose `ok` is still false.
            if (!game.ok() || !game.runUntil([&] { return world.objectCount() == 2 * kArmy; })) return result;
            for (int i = 0; i < halvo::TickClock::kTicksPerSecond; ++i) simulation.runTick();
            std::vector<halvo::EntityId> good, bad;
            for (const halvo::Unit* unit : game.units()) {
                (unit->faction() == halvo::GoodGuys ? good : bad).push_back(unit->entityId());
            }
            // Soldiers are paired by index, and each pair gets two commands, one from each side.
            // If one list is longer, its surplus soldiers get no order.
            for (size_t i = 0; i < good.size() && i < bad.size(); ++i) {
                simulation.give({.tick = simulation.tick(),
                                 .side = halvo::GoodGuys,
                                 .kind = halvo::CommandKind::Attack,
                                 .units = {good[i]},
                                 .target = bad[i]});
                simulation.give({.tick = simulation.tick(),
                                 .side = halvo::BadGuys,
                                 .kind = halvo::CommandKind::Attack,
                                 .units = {bad[i]},
                                 .target = good[i]});
            }
            while (simulation.tick() < minutes() * kTicksPerMinute) simulation.runTick();
        }
        std::string why;
        if (!halvo::readReplay(file, result.replay, why)) return result;
        result.bytes = std::filesystem::file_size(file);
        for (const halvo::ReplaySnapshot& snapshot : result.replay.snapshots) {
            result.snapshotBytes += snapshot.save.size() + halvo::kReplayRecordHeaderBytes + 9;
        }
        // Set last, so that every earlier return reports failure.
        result.ok = true;
        return result;
    }();
    return once;
}

// Averages the sizes over the minutes played: 5,000,000 bytes over 10 minutes, 2,000,000 of them
// snapshots, show as 500,000 and 300,000.
void sizeCounters(benchmark::State& state, const Recorded& replay) {
    const double perMinute = 1.0 / double(minutes());
    state.counters["bytes/min"] = double(replay.bytes) * perMinute;
    // The subtraction is unsigned, so the snapshot share must not exceed the file size.
    state.counters["bytes/min without snapshots"] = double(replay.bytes - replay.snapshotBytes) * perMinute;
    state.counters["snapshots"] = double(replay.replay.snapshots.size());
}

}  // namespace

static void CheckReplayOf2000SoldierBattle(benchmark::State& state) {
    // The first call plays the whole battle; made here, before the loop, it stays out of the
    // measured time.
    const Recorded& replay = recorded();
    if (!replay.ok) {
        state.SkipWithError("the battle was not recorded");
        return;
    }
    uint64_t ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a new game of the recorded mission. Holding it by pointer lets it
        // be torn down while timing is paused.
        auto game = std::make_unique<GameOnNullKit>(testsupport::armiesMission(kArmies));
        auto player = std::make_unique<halvo::ReplayPlayer>(game->game(), replay.replay);
        std::string why;
        if (!player->start(why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        // Read after start(), so only the ticks that runTo() plays are counted.
        const uint64_t first = game->simulation().tick();
        state.ResumeTiming();
        player->runTo(player->lastTick());
        state.PauseTiming();
        ticks += game->simulation().tick() - first;
        if (player->divergence()) state.SkipWithError("the replay diverged");
        // The player was built on the game, so it goes first.
        player.reset();
        game.reset();
        state.ResumeTiming();
    }
    // kIsRate divides the total by the measured time: 18,000 ticks in 6 s show as 3,000.
    state.counters["ticks/s"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
    sizeCounters(state, replay);
}
// Real time makes the result wall-clock time, which includes waiting for work on other threads.
BENCHMARK(CheckReplayOf2000SoldierBattle)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

static void SeekToTheMiddleOf2000SoldierBattle(benchmark::State& state) {
    const Recorded& replay = recorded();
    if (!replay.ok) {
        state.SkipWithError("the battle was not recorded");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto game = std::make_unique<GameOnNullKit>(testsupport::armiesMission(kArmies));
        auto player = std::make_unique<halvo::ReplayPlayer>(game->game(), replay.replay);
        std::string why;
        if (!player->start(why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        state.ResumeTiming();
        // Integer division rounds down, so a last tick of 18,001 seeks to 9,000. The player has
        // only just started, so no iteration gains from an earlier seek.
        if (!player->seek(player->lastTick() / 2, why)) state.SkipWithError(why.c_str());
        state.PauseTiming();
        player.reset();
        game.reset();
        state.ResumeTiming();
    }
    sizeCounters(state, replay);
}
BENCHMARK(SeekToTheMiddleOf2000SoldierBattle)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
