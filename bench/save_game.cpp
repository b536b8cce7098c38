// Saving and loading a large mission: 2,000 soldiers, half of them walking, and 2,000 trees. "Save"
// is what F5 costs (the game captured, encoded and written through a temporary file), "Load" what F9
// costs (the file read and checked, the world cleared and made again, the orders given anew), and
// "Rebuild" what a recorded game pays for each of its snapshots (every 30 s of game time): the game made
// again from a save of itself in memory, with no file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "halvo/save/GameSave.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"
#include "support/GameOnNullKit.h"

using testsupport::GameOnNullKit;

namespace {

constexpr int kSoldiers = 2000, kTrees = 2000;
constexpr size_t kObjects = kSoldiers + kTrees;

// Soldiers on a grid one unit apart, each in the mission's global list, trees between them; every
// other soldier is sent across the field.
std::string largeMission() {
    std::ostringstream s;
    s << "array<Human@> soldiers;\n"
      << "int frames = 0;\n"
      << "void LoadMission() {\n"
      << "    for (int i = 0; i < " << kSoldiers << "; ++i) {\n"
      << "        Human@ h = Human();\n"
      << "        h.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,\n"
      << "                                    float(i % 45) - 22, 2.2, float(i / 45) - 22, 1));\n"
      << "        soldiers.insertLast(h);\n"
      << "        if (i % 2 == 0) h.moveTo(fvec3(float(i % 45) - 22, 0.5, 21 - float(i / 45)));\n"
      << "    }\n"
      << "    for (int i = 0; i < " << kTrees << "; ++i) {\n"
      << "        Animal@ t = Animal();\n"
      << "        t.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,\n"
      << "                                    float(i % 45) - 21.5, 0.3, float(i / 45) - 21.5, 1));\n"
      << "    }\n"
      << "}\n"
      << "void UpdateMission(float seconds) { ++frames; }\n";
    return s.str();
}

// The mission loaded, its soldiers on their way.
bool start(GameOnNullKit& game) {
    game.game().loadMission(halvo::GameContext::kDefaultMission);
    if (!game.runUntil([&] { return game.game().world().objectCount() == kObjects; })) return false;
    game.settle();
    game.frames(10);
    return true;
}

}  // namespace

static void SaveLargeMission(benchmark::State& state) {
    GameOnNullKit game(largeMission());
    if (!game.ok() || !start(game)) {
        state.SkipWithError("the large mission did not load");
        return;
    }
    const std::filesystem::path path = game.sandbox().gameDir() / "saves" / "bench.sav";
    for (auto _ : state) {
        if (!halvo::saveGame(game.game(), path)) state.SkipWithError("the save failed");
    }
    state.counters["file_kib"] = double(std::filesystem::file_size(path)) / 1024.0;
}
BENCHMARK(SaveLargeMission)->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void LoadLargeMission(benchmark::State& state) {
    GameOnNullKit game(largeMission());
    if (!game.ok() || !start(game)) {
        state.SkipWithError("the large mission did not load");
        return;
    }
    const std::filesystem::path path = game.sandbox().gameDir() / "saves" / "bench.sav";
    if (!halvo::saveGame(game.game(), path)) {
        state.SkipWithError("the save failed");
        return;
    }
    for (auto _ : state) {
        if (!halvo::loadGame(game.game(), path)) state.SkipWithError("the load failed");
    }
}
BENCHMARK(LoadLargeMission)->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void RebuildLargeMissionFromItsSnapshot(benchmark::State& state) {
    GameOnNullKit game(largeMission());
    if (!game.ok() || !start(game)) {
        state.SkipWithError("the large mission did not load");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = halvo::rebuildFromSave(game.game()).size();
        if (bytes == 0) state.SkipWithError("the snapshot failed");
    }
    state.counters["snapshot_kib"] = double(bytes) / 1024.0;
}
BENCHMARK(RebuildLargeMissionFromItsSnapshot)->Unit(benchmark::kMillisecond)->MinTime(2.0);
