// Navigation mesh build over the terrain's 46 by 46 height grid (target: at most 50 ms) and a path
// query across it from corner to corner (target: at most 1 ms).
#include <benchmark/benchmark.h>

#include "halvo/game/NavigationRebuild.h"
#include "orvel/navigation/NavigationMeshGeometry.h"
#include "tests/navigation/HeightGridSoup.h"

namespace {

void BM_NavigationBuildGentleHills(benchmark::State& state) {
    const testsupport::TriangleSoup soup = testsupport::gentleHills();
    orvel::NavigationMeshGeometry geometry;
    for (auto _ : state) {
        const bool built = geometry.build(halvo::kHumanNavigationParameters, soup.bounds, soup.vertices.data(),
                                          soup.vertexCount(), soup.indices.data(), soup.indexCount());
        if (!built) {
            state.SkipWithError("build failed");
            break;
        }
        benchmark::DoNotOptimize(geometry.data());
    }
}
BENCHMARK(BM_NavigationBuildGentleHills)->Unit(benchmark::kMillisecond);

void BM_NavigationFindPathCornerToCorner(benchmark::State& state) {
    const testsupport::TriangleSoup soup = testsupport::gentleHills();
    orvel::NavigationMeshGeometry geometry;
    if (!geometry.build(halvo::kHumanNavigationParameters, soup.bounds, soup.vertices.data(), soup.vertexCount(),
                        soup.indices.data(), soup.indexCount())) {
        state.SkipWithError("build failed");
        return;
    }
    orvel::NavigationPath path;
    // The walkable corners: one agent radius in from the terrain's edge.
    const glm::vec3 start(-21.0f, 1.0f, -21.0f);
    const glm::vec3 end(21.0f, 1.0f, 21.0f);
    for (auto _ : state) {
        orvel::findPath(path, geometry, start, end);
        benchmark::DoNotOptimize(path.pointCount);
    }
    if (path.pointCount < 2) {
        state.SkipWithError("no path");
    }
    state.counters["points"] = double(path.pointCount);
    state.counters["polygons"] = double(path.corridorCount);
}
BENCHMARK(BM_NavigationFindPathCornerToCorner)->Unit(benchmark::kMicrosecond);

}  // namespace
