// Navigation mesh build over the terrain's 46 by 46 height grid (target: at most 50 ms), a path query
// across it from corner to corner (target: at most 1 ms), the straight path walkers use instead, and
// the crowd's steering of thousands of walking agents, without physics.
#include <benchmark/benchmark.h>

#include <cmath>
#include <span>
#include <vector>

#include "halvo/game/NavigationRebuild.h"
#include "halvo/game/UnitWalk.h"
#include "orvel/navigation/NavigationCrowd.h"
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

// One query of the gentle hills' mesh from one walkable corner (one agent radius in from the terrain's
// edge) to the opposite one, into `path`.
template <class Query>
void queryCornerToCorner(benchmark::State& state, orvel::NavigationPath& path, Query query) {
    const testsupport::TriangleSoup soup = testsupport::gentleHills();
    orvel::NavigationMeshGeometry geometry;
    if (!geometry.build(halvo::kHumanNavigationParameters, soup.bounds, soup.vertices.data(), soup.vertexCount(),
                        soup.indices.data(), soup.indexCount())) {
        state.SkipWithError("build failed");
        return;
    }
    const glm::vec3 start(-21.0f, 1.0f, -21.0f);
    const glm::vec3 end(21.0f, 1.0f, 21.0f);
    for (auto _ : state) {
        query(path, geometry, start, end);
        benchmark::DoNotOptimize(path.pointCount);
    }
    if (path.pointCount < 2) {
        state.SkipWithError("no path");
    }
    state.counters["points"] = double(path.pointCount);
    state.counters["polygons"] = double(path.corridorCount);
}

void BM_NavigationFindPathCornerToCorner(benchmark::State& state) {
    orvel::NavigationPath path;
    queryCornerToCorner(state, path,
                        [](orvel::NavigationPath& p, const orvel::NavigationMeshGeometry& g, const glm::vec3& a,
                           const glm::vec3& b) { orvel::findPath(p, g, a, b); });
}
BENCHMARK(BM_NavigationFindPathCornerToCorner)->Unit(benchmark::kMicrosecond);

void BM_NavigationFindStraightPathCornerToCorner(benchmark::State& state) {
    orvel::NavigationPath path(orvel::NavigationPath::kDefaultPolygons, orvel::NavigationPath::kDefaultPolygons + 1);
    queryCornerToCorner(state, path,
                        [](orvel::NavigationPath& p, const orvel::NavigationMeshGeometry& g, const glm::vec3& a,
                           const glm::vec3& b) { orvel::findStraightPath(p, g, a, b); });
}
BENCHMARK(BM_NavigationFindStraightPathCornerToCorner)->Unit(benchmark::kMicrosecond);

// One frame of the crowd for `state.range(0)` soldier-sized agents on a flat field, one unit apart in a
// square block, every one walking to its place mirrored through the field's middle: the bodies are
// moved by the velocities the crowd gave them (no physics), then the crowd steps.
void BM_NavigationCrowdFrameOfWalkingAgents(benchmark::State& state) {
    const int agents = int(state.range(0));
    const int block = int(std::ceil(std::sqrt(float(agents))));
    constexpr int kMargin = 10;
    const testsupport::TriangleSoup soup =
        testsupport::heightGridSoup(block + 2 * kMargin, [](float, float) { return 0.0f; });
    orvel::NavigationMeshGeometry geometry;
    if (!geometry.build(halvo::kHumanNavigationParameters, soup.bounds, soup.vertices.data(), soup.vertexCount(),
                        soup.indices.data(), soup.indexCount())) {
        state.SkipWithError("build failed");
        return;
    }
    orvel::NavigationCrowd crowd;
    crowd.bind(geometry.data());
    std::vector<glm::vec3> positions;
    for (int i = 0; i < agents; ++i) {
        positions.emplace_back(float(i % block) - float(block - 1) * 0.5f, 0.0f,
                               float(i / block) - float(block - 1) * 0.5f);
    }
    std::vector<orvel::NavigationAgent> handles;
    for (const glm::vec3& p : positions) handles.push_back(crowd.add(p, halvo::kUnitAgentShape));
    // A crowd that grows starts over: those who joined before join again, until a round grows it no more.
    for (int grown = 0; grown != crowd.capacity();) {
        grown = crowd.capacity();
        for (size_t i = 0; i < positions.size(); ++i) {
            if (!crowd.alive(handles[i])) handles[i] = crowd.add(positions[i], halvo::kUnitAgentShape);
        }
    }
    orvel::NavigationPath path(orvel::NavigationPath::kDefaultPolygons, orvel::NavigationPath::kDefaultPolygons + 1);
    int walking = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        const glm::vec3 target(-positions[i].x, 0.0f, -positions[i].z);
        orvel::findStraightPath(path, geometry, positions[i], target);
        if (path.pointCount < 1) continue;
        const std::span<const dtPolyRef> corridor(path.corridor.data(), size_t(path.corridorCount));
        walking += crowd.walk(handles[i], path.points[size_t(path.pointCount - 1)], corridor) ? 1 : 0;
    }
    if (walking < agents * 9 / 10) {
        state.SkipWithError("the agents found no paths");
        return;
    }
    constexpr float kFrameSeconds = 1.0f / 60.0f;
    for (auto _ : state) {
        for (size_t i = 0; i < positions.size(); ++i) {
            positions[i] += crowd.velocity(handles[i]) * kFrameSeconds;
            crowd.place(handles[i], positions[i]);
        }
        crowd.update(kFrameSeconds);
    }
    state.counters["walking"] = double(walking);
}
BENCHMARK(BM_NavigationCrowdFrameOfWalkingAgents)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
