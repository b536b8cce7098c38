// Navigation mesh build over the terrain's 46 by 46 height grid (target: at most 50 ms), a path query
// across it from corner to corner (target: at most 1 ms), the straight path walkers use instead, and
// the crowd's steering of thousands of walking agents, without physics, and with the physics of their
// capsules stepping meanwhile on a field made for the benchmark.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "halvo/sim/NavigationRebuild.h"
#include "halvo/sim/UnitWalk.h"
#include "orvel/navigation/NavigationCrowd.h"
#include "orvel/navigation/NavigationMeshGeometry.h"
#include "orvel/physics/PhysicsWorld.h"
#include "tests/navigation/HeightGridSoup.h"

namespace {

constexpr float kFrameSeconds = 1.0f / 60.0f;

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

// `agents` soldier-sized agents on a flat field made for them, one unit apart in a square block with a
// margin of ten units round it, every one walking to its place mirrored through the field's middle.
struct WalkingBlock {
    orvel::NavigationMeshGeometry geometry;
    orvel::NavigationCrowd crowd;
    std::vector<glm::vec3> positions;
    std::vector<orvel::NavigationAgent> handles;
    int walking = 0;

    bool start(int agents) {
        const int block = int(std::ceil(std::sqrt(float(agents))));
        constexpr int kMargin = 10;
        const testsupport::TriangleSoup soup =
            testsupport::heightGridSoup(block + 2 * kMargin, [](float, float) { return 0.0f; });
        if (!geometry.build(halvo::kHumanNavigationParameters, soup.bounds, soup.vertices.data(), soup.vertexCount(),
                            soup.indices.data(), soup.indexCount())) {
            return false;
        }
        crowd.bind(geometry.data());
        for (int i = 0; i < agents; ++i) {
            positions.emplace_back(float(i % block) - float(block - 1) * 0.5f, 0.0f,
                                   float(i / block) - float(block - 1) * 0.5f);
        }
        for (const glm::vec3& p : positions) handles.push_back(crowd.add(p, halvo::kUnitAgentShape));
        // A crowd that grows starts over: those who joined before join again, until a round grows it no more.
        for (int grown = 0; grown != crowd.capacity();) {
            grown = crowd.capacity();
            for (size_t i = 0; i < positions.size(); ++i) {
                if (!crowd.alive(handles[i])) handles[i] = crowd.add(positions[i], halvo::kUnitAgentShape);
            }
        }
        orvel::NavigationPath path(orvel::NavigationPath::kDefaultPolygons,
                                   orvel::NavigationPath::kDefaultPolygons + 1);
        for (size_t i = 0; i < positions.size(); ++i) {
            const glm::vec3 target(-positions[i].x, 0.0f, -positions[i].z);
            orvel::findStraightPath(path, geometry, positions[i], target);
            if (path.pointCount < 1) continue;
            const std::span<const dtPolyRef> corridor(path.corridor.data(), size_t(path.corridorCount));
            walking += crowd.walk(handles[i], path.points[size_t(path.pointCount - 1)], corridor) ? 1 : 0;
        }
        return walking >= agents * 9 / 10;
    }
};

// One frame of the crowd for `state.range(0)` walking agents: the bodies are moved by the velocities the
// crowd gave them (no physics), then the crowd steps.
void BM_NavigationCrowdFrameOfWalkingAgents(benchmark::State& state) {
    WalkingBlock block;
    if (!block.start(int(state.range(0)))) {
        state.SkipWithError("the agents found no mesh or no paths");
        return;
    }
    for (auto _ : state) {
        for (size_t i = 0; i < block.positions.size(); ++i) {
            block.positions[i] += block.crowd.velocity(block.handles[i]) * kFrameSeconds;
            block.crowd.place(block.handles[i], block.positions[i]);
        }
        block.crowd.update(kFrameSeconds);
    }
    state.counters["walking"] = double(block.walking);
}
BENCHMARK(BM_NavigationCrowdFrameOfWalkingAgents)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same walkers with bodies, as the game's frame moves them: each soldier's capsule (mass 1, turning
// about the vertical only) walks carried, without gravity and without the ground (as a walking
// soldier does), colliding with the others; it takes its agent's velocity, the crowd steps on its own
// thread while physics steps on this one, and the agents are placed where the bodies went. The game's
// field (46 by 46 units) cannot hold 10,000 soldiers, so this field is made for the benchmark, and the
// game's logic and drawing are left out.
void BM_NavigationCrowdAndPhysicsFrameOfWalkingSoldiers(benchmark::State& state) {
    WalkingBlock block;
    if (!block.start(int(state.range(0)))) {
        state.SkipWithError("the agents found no mesh or no paths");
        return;
    }
    constexpr float kCapsuleRadius = 0.25f, kCapsuleHeight = 1.2f;
    constexpr float kCentreHeight = kCapsuleRadius + 0.5f * kCapsuleHeight;
    orvel::PhysicsWorld physics(nullptr, nullptr);
    btDiscreteDynamicsWorld& world = *physics.dynamicsWorld();
    btCapsuleShape capsule(kCapsuleRadius, kCapsuleHeight);
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    capsule.calculateLocalInertia(1.0f, inertia);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (const glm::vec3& p : block.positions) {
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &capsule, inertia);
        info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y + kCentreHeight, p.z));
        auto body = std::make_unique<btRigidBody>(info);
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setAngularFactor(btVector3(0.0f, 1.0f, 0.0f));
        world.addRigidBody(body.get());
        body->setGravity(btVector3(0.0f, 0.0f, 0.0f));
        bodies.push_back(std::move(body));
    }
    for (auto _ : state) {
        for (size_t i = 0; i < bodies.size(); ++i) {
            const btVector3& at = bodies[i]->getWorldTransform().getOrigin();
            block.crowd.place(block.handles[i], glm::vec3(at.x(), at.y() - kCentreHeight, at.z()));
        }
        block.crowd.startUpdate(kFrameSeconds);
        physics.step(kFrameSeconds);
        block.crowd.waitForUpdate();
        for (size_t i = 0; i < bodies.size(); ++i) {
            const glm::vec3 v = block.crowd.velocity(block.handles[i]);
            bodies[i]->setLinearVelocity(btVector3(v.x, 0.0f, v.z));
            bodies[i]->activate(true);
        }
    }
    for (const auto& body : bodies) world.removeRigidBody(body.get());
    state.counters["walking"] = double(block.walking);
}
BENCHMARK(BM_NavigationCrowdAndPhysicsFrameOfWalkingSoldiers)
    ->Arg(2000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
