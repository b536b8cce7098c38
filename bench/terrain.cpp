// The terrain: loading the default height file with its textures and collision shapes, the navigation
// mesh rebuild from it (target: at most 50 ms), and building the navigation mesh's two debug batches;
// the battlefield (1,025 × 1,025 samples): its load, the rebuild of its whole navigation mesh, and
// choosing and submitting the tiles a camera sees; its whole tiled mesh built on one thread and on
// the game's thread count, and two changed tiles of it built again.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "halvo/sim/NavigationRebuild.h"
#include "halvo/sim/Terrain.h"
#include "halvo/view/TerrainDrawing.h"
#include "kit/KitTestSupport.h"
#include "orvel/core/FileIO.h"
#include "orvel/navigation/NavigationDebugDraw.h"
#include "orvel/navigation/NavigationMeshGeometry.h"
#include "orvel/physics/PhysicsWorld.h"
#include "support/TempDir.h"

namespace {

const std::filesystem::path kDefaultTerrain =
    std::filesystem::path(HALVO_GAME_DIR) / "terrains" / "default" / "default.hff";
const std::filesystem::path kBattlefield =
    std::filesystem::path(HALVO_GAME_DIR) / "terrains" / "battlefield" / "battlefield.hff";

std::unique_ptr<halvo::Terrain> makeTerrain(std::shared_ptr<orvel::PhysicsWorld> physics) {
    return std::make_unique<halvo::Terrain>(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight,
                                            std::move(physics));
}

// Loads `file` again and again; the texture uploads are carried out by the frame, outside the measurement.
void loadTerrainRepeatedly(benchmark::State& state, const std::filesystem::path& file, const char* what) {
    testsupport::NullKit kit;
    auto physics = std::make_shared<orvel::PhysicsWorld>(nullptr, nullptr);
    auto terrain = makeTerrain(physics);
    orvel::FileReader reader;
    for (auto _ : state) {
        if (!terrain->load(reader, file)) {
            state.SkipWithError((std::string(what) + " did not load").c_str());
            break;
        }
        state.PauseTiming();
        kit::frame();
        state.ResumeTiming();
    }
}

// Rebuilds the navigation mesh of `file`'s terrain again and again, saving it in a folder of its own.
void rebuildNavigationRepeatedly(benchmark::State& state, const std::filesystem::path& file, const char* what) {
    auto terrain = makeTerrain(nullptr);
    orvel::FileReader reader;
    if (!terrain->load(reader, file)) {
        state.SkipWithError((std::string(what) + " did not load").c_str());
        return;
    }
    testsupport::TempDir folder;
    const std::filesystem::path saved = folder.path() / "humans.navmesh";
    orvel::NavigationMeshGeometry geometry;
    for (auto _ : state) {
        if (!halvo::rebuildNavigationMesh(*terrain, geometry, saved)) {
            state.SkipWithError("rebuild failed");
            break;
        }
    }
}

void BM_TerrainLoadDefault(benchmark::State& state) {
    loadTerrainRepeatedly(state, kDefaultTerrain, "the default terrain");
}
BENCHMARK(BM_TerrainLoadDefault)->Unit(benchmark::kMicrosecond);

void BM_NavigationRebuildFromDefaultTerrain(benchmark::State& state) {
    rebuildNavigationRepeatedly(state, kDefaultTerrain, "the default terrain");
}
BENCHMARK(BM_NavigationRebuildFromDefaultTerrain)->Unit(benchmark::kMillisecond);

void BM_NavigationDebugBatchesOfDefaultMesh(benchmark::State& state) {
    testsupport::NullKit kit;
    auto terrain = makeTerrain(nullptr);
    orvel::FileReader reader;
    orvel::NavigationMeshGeometry geometry;
    // A different name from the rebuild benchmark's file, so neither touches the other's.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "orvel-bench-batches.navmesh";
    // The order matters: || stops at a failed load, so the rebuild only ever runs on a loaded
    // terrain.
    if (!terrain->load(reader, kDefaultTerrain) || !halvo::rebuildNavigationMesh(*terrain, geometry, file)) {
        state.SkipWithError("no mesh of the default terrain");
        return;
    }
    // The batches are drawn from the mesh data held in memory, so the file can go before the loop
    // starts.
    std::filesystem::remove(file);
    orvel::DebugLineRenderer lines(3);
    const std::shared_ptr<const orvel::NavigationMeshData> data = geometry.data();
    for (auto _ : state) {
        // A fresh cache builds both batches on its first draw.
        orvel::NavigationDebugBatches batches;
        // Only this draw and the making and destroying of the cache are timed. `batches` lives
        // until the end of the iteration, so it still exists during the untimed kit frame, and its
        // destructor runs after timing has resumed.
        batches.draw(*data, lines, 1);
        state.PauseTiming();
        kit::frame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NavigationDebugBatchesOfDefaultMesh)->Unit(benchmark::kMicrosecond);

void BM_TerrainLoadBattlefield(benchmark::State& state) {
    loadTerrainRepeatedly(state, kBattlefield, "the battlefield");
}
BENCHMARK(BM_TerrainLoadBattlefield)->Unit(benchmark::kMillisecond);

void BM_NavigationRebuildFromBattlefield(benchmark::State& state) {
    rebuildNavigationRepeatedly(state, kBattlefield, "the battlefield");
}
BENCHMARK(BM_NavigationRebuildFromBattlefield)->Unit(benchmark::kMillisecond)->Iterations(1);

// The battlefield's terrain and the triangles its navigation mesh is built from.
struct BattlefieldTriangles {
    std::unique_ptr<halvo::Terrain> terrain;
    std::array<float, 6> bounds{};
    halvo::TerrainNavigationGeometry soup;
    std::vector<uint32_t> indices;

    // Null, with the benchmark's error set, when the battlefield does not load.
    static std::unique_ptr<BattlefieldTriangles> load(benchmark::State& state) {
        auto field = std::make_unique<BattlefieldTriangles>();
        field->terrain = makeTerrain(nullptr);
        orvel::FileReader reader;
        if (!field->terrain->load(reader, kBattlefield)) {
            state.SkipWithError("the battlefield did not load");
            return nullptr;
        }
        field->bounds = field->terrain->bounds();
        field->soup = field->terrain->navigationGeometry();
        field->indices.assign(field->soup.indices, field->soup.indices + field->soup.indexCount);
        return field;
    }
};

// The battlefield's whole tiled mesh built from its triangles on one thread and on the game's thread
// count (navigationBuildThreads), and after two tiles' heights changed, those two built again from the
// mesh built before (what "Rebuild navigation mesh" does after "Reload terrain").
void BM_NavigationBuildBattlefield(benchmark::State& state) {
    const std::unique_ptr<BattlefieldTriangles> field = BattlefieldTriangles::load(state);
    if (!field) return;
    const std::array<float, 6>& bounds = field->bounds;
    const halvo::TerrainNavigationGeometry& soup = field->soup;
    const std::vector<uint32_t>& indices = field->indices;
    const int threads = state.range(0) == 0 ? halvo::navigationBuildThreads() : int(state.range(0));
    orvel::NavigationMeshGeometry geometry;
    for (auto _ : state) {
        if (!geometry.buildTiled(halvo::kHumanNavigationParameters, bounds.data(), soup.vertices, soup.vertexCount,
                                 indices.data(), int(indices.size()), {}, threads)) {
            state.SkipWithError("the build failed");
            break;
        }
    }
    state.counters["threads"] = threads;
}
BENCHMARK(BM_NavigationBuildBattlefield)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_NavigationRebuildTwoChangedTilesOfBattlefield(benchmark::State& state) {
    const std::unique_ptr<BattlefieldTriangles> field = BattlefieldTriangles::load(state);
    if (!field) return;
    const std::array<float, 6>& bounds = field->bounds;
    const halvo::TerrainNavigationGeometry& soup = field->soup;
    const std::vector<uint32_t>& indices = field->indices;
    orvel::NavigationMeshGeometry geometry;
    if (!geometry.buildTiled(halvo::kHumanNavigationParameters, bounds.data(), soup.vertices, soup.vertexCount,
                             indices.data(), int(indices.size()), {}, halvo::navigationBuildThreads())) {
        state.SkipWithError("the build failed");
        return;
    }
    // Blocks well inside two tiles far apart, as the terrain notes them.
    const halvo::TerrainHeightChange changes[] = {{2, 3, -360.0f, -300.0f, -340.0f, -280.0f},
                                                  {12, 11, 280.0f, 200.0f, 300.0f, 220.0f}};
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "orvel-bench-battlefield-tiles.navmesh";
    int built = 0;
    for (auto _ : state) {
        built = halvo::rebuildNavigationFrom(bounds, soup, changes, geometry, file);
        if (built < 0) {
            state.SkipWithError("the rebuild failed");
            break;
        }
    }
    state.counters["tiles"] = built;
    std::filesystem::remove(file);
}
BENCHMARK(BM_NavigationRebuildTwoChangedTilesOfBattlefield)->Unit(benchmark::kMillisecond)->UseRealTime();

// The game's start camera over the battlefield: which tiles are in view and at which level (what each
// frame's terrain draw works out before it submits); the counter is how many of the 256 are drawn.
void BM_TerrainTilesChosenAtStartCamera(benchmark::State& state) {
    auto terrain = makeTerrain(nullptr);
    orvel::FileReader reader;
    if (!terrain->load(reader, kBattlefield)) {
        state.SkipWithError("the battlefield did not load");
        return;
    }
    const glm::vec3 eye(40.0f, 20.0f, -40.0f);
    const glm::mat4 view = glm::lookAtLH(eye, glm::vec3(0.0f, -5.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 projection = glm::perspectiveLH_NO(glm::radians(60.0f), 16.0f / 9.0f, 0.1f, 2000.0f);
    const halvo::TerrainView camera{projection * view, eye};
    size_t drawn = 0;
    for (auto _ : state) {
        const std::vector<int> levels = halvo::terrainDetailLevels(*terrain, camera);
        drawn = size_t(std::count_if(levels.begin(), levels.end(), [](int level) { return level >= 0; }));
        benchmark::DoNotOptimize(drawn);
    }
    state.counters["tiles"] = double(drawn);
}
BENCHMARK(BM_TerrainTilesChosenAtStartCamera)->Unit(benchmark::kMicrosecond);

}  // namespace
