// A battlefield of 1,024 by 1,024 units made for the benchmark (gently rolling ground, its navigation
// mesh tiled as the game tiles a large map): the time to build that mesh, and the crowd's step for two
// armies of 500 to 5,000 soldiers each that walk at each other until the enemy is in range, then stand
// there and fight. The game's field of 46 by 46 units holds no such battle,
// so the soldiers are the crowd's agents alone: the crowd is the largest cost of such a tick.
// The last rows run the game's whole tick on the battlefield mission's own map instead, with each part's
// share of it.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "halvo/ecs/RigidBodyComponentManager.h"
#include "halvo/sim/BodySeparation.h"
#include "halvo/sim/Fights.h"
#include "halvo/sim/HeadlessRun.h"
#include "halvo/sim/MakingWay.h"
#include "halvo/sim/NavigationRebuild.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/TickPartTimes.h"
#include "halvo/sim/UnitWalk.h"
#include "orvel/navigation/NavigationCrowd.h"
#include "orvel/navigation/NavigationMeshGeometry.h"
#include "orvel/physics/PhysicsWorld.h"
#include "support/GameOnNullKit.h"
#include "tests/navigation/TiledSoup.h"

namespace {

constexpr float kTickSeconds = 1.0f / 30.0f;

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
// 1,025 samples a side, one unit apart.
constexpr int kMapSamples = 1025;
constexpr float kTileSize = 64.0f;

testsupport::WideTriangleSoup largeMap() {
    // Slopes of at most about 7 degrees: the whole field is walkable, hills and hollows alike.
    return testsupport::wideHeightGridSoup(kMapSamples, [](float x, float z) {
        return 1.5f * std::sin(x * 0.043f) * std::cos(z * 0.037f) + 0.6f * std::sin((x + z) * 0.11f);
    });
}

orvel::NavigationMeshBuildParameters largeMapParameters() {
    orvel::NavigationMeshBuildParameters parameters = halvo::kHumanNavigationParameters;
    parameters.tileSize = kTileSize;
    return parameters;
}

// The large map's mesh, built once for every row that walks on it.
const orvel::NavigationMeshGeometry& largeMapMesh() {
    static const std::unique_ptr<orvel::NavigationMeshGeometry> geometry = [] {
        auto built = std::make_unique<orvel::NavigationMeshGeometry>();
        const testsupport::WideTriangleSoup soup = largeMap();
        const orvel::NavigationMeshBuildParameters parameters = largeMapParameters();
        if (!built->buildTiled(parameters, soup.bounds, soup.vertices.data(), soup.vertexCount(), soup.indices.data(),
                               soup.indexCount(), {}, 2)) {
            built.reset();
        }
        return built;
    }();
    return *geometry;
}

void LargeMapNavigationMeshBuild(benchmark::State& state) {
    const testsupport::WideTriangleSoup soup = largeMap();
    const orvel::NavigationMeshBuildParameters parameters = largeMapParameters();
    orvel::NavigationMeshGeometry geometry;
    for (auto _ : state) {
        if (!geometry.buildTiled(parameters, soup.bounds, soup.vertices.data(), soup.vertexCount(), soup.indices.data(),
                                 soup.indexCount(), {}, int(state.range(0)))) {
            state.SkipWithError("the build failed");
            return;
        }
    }
    double polygons = 0, detailTriangles = 0;
    for (const dtMeshTile* tile : geometry.data()->tiles()) {
        polygons += tile->header->polyCount;
        detailTriangles += tile->header->detailTriCount;
    }
    state.counters["tiles"] = double(geometry.data()->tiles().size());
    state.counters["polygons"] = polygons;
    // What a height query on a polygon looks through: its share of the detail mesh.
    state.counters["trianglesPerPolygon"] = detailTriangles / std::max(polygons, 1.0);
}
BENCHMARK(LargeMapNavigationMeshBuild)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Two armies in blocks 100 soldiers wide, 1.2 units apart, 30 units from each other across the middle
// of the map; each soldier walks 10 units towards the enemy, a little aslant so that the files come
// close, and stands there, in range of the enemy's front.
struct Battle {
    orvel::NavigationCrowd crowd;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> places;
    std::vector<orvel::NavigationAgent> agents;
    std::vector<bool> standing;
    int walking = 0;

    static constexpr int kFiles = 100;
    static constexpr float kSpacing = 1.2f;
    static constexpr float kGap = 30.0f;
    static constexpr float kArrived = 0.4f;
    static constexpr float kAdvance = 10.0f;

    bool start(const orvel::NavigationMeshGeometry& geometry, int soldiers) {
        crowd.bind(geometry.data());
        for (int i = 0; i < soldiers; ++i) {
            const int army = i % 2, index = i / 2;
            const float side = army == 0 ? -1.0f : 1.0f;
            const float x = (float(index % kFiles) - float(kFiles - 1) * 0.5f) * kSpacing;
            const float row = float(index / kFiles);
            positions.emplace_back(x, 0.0f, side * (kGap * 0.5f + row * kSpacing));
            places.emplace_back(x + 0.5f * kSpacing * side, 0.0f, side * (kGap * 0.5f - kAdvance + row * kSpacing));
        }
        for (glm::vec3& p : positions) p.y = heightAt(geometry, p);
        for (glm::vec3& p : places) p.y = heightAt(geometry, p);
        agents.resize(positions.size());
        // A crowd that grows starts over: those who joined before join again, until a round grows it no more.
        for (int grown = -1; grown != crowd.capacity();) {
            grown = crowd.capacity();
            for (size_t i = 0; i < positions.size(); ++i) {
                if (!crowd.alive(agents[i])) agents[i] = crowd.add(positions[i], halvo::kUnitAgentShape);
            }
        }
        orvel::NavigationPath path(orvel::NavigationPath::kDefaultPolygons,
                                   orvel::NavigationPath::kDefaultPolygons + 1);
        standing.assign(positions.size(), true);
        for (size_t i = 0; i < positions.size(); ++i) {
            orvel::findStraightPath(path, geometry, positions[i], places[i]);
            if (path.pointCount < 1) continue;
            const std::span<const dtPolyRef> corridor(path.corridor.data(), size_t(path.corridorCount));
            if (crowd.walk(agents[i], path.points[size_t(path.pointCount - 1)], corridor)) {
                standing[i] = false;
                ++walking;
            }
        }
        return walking >= soldiers * 9 / 10;
    }

    static float heightAt(const orvel::NavigationMeshGeometry& geometry, const glm::vec3& p) {
        orvel::NavigationPath path(4, 4);
        orvel::findStraightPath(path, geometry, glm::vec3(p.x, 3.0f, p.z), glm::vec3(p.x, 3.0f, p.z));
        return path.pointCount > 0 ? path.points[0].y : 0.0f;
    }

    // One tick: bodies go where their velocities take them, those at their places stand, the crowd steps.
    void tick() {
        for (size_t i = 0; i < positions.size(); ++i) {
            positions[i] += crowd.velocity(agents[i]) * kTickSeconds;
            crowd.place(agents[i], positions[i]);
            if (!standing[i] &&
                glm::length(glm::vec2(positions[i].x - places[i].x, positions[i].z - places[i].z)) < kArrived) {
                crowd.stand(agents[i]);
                standing[i] = true;
            }
        }
        crowd.update(kTickSeconds);
    }
};

// The ticks timed: the armies' first ten seconds, a third of it walking into range, the rest fighting.
constexpr int kBattleTicks = 300;

// `sparing` 0 steps every agent as the crowd did before it spared what standing and lone agents need
// not do, for the comparison in one process.
void CrowdTickOfABattleOnTheLargeMap(benchmark::State& state) {
    orvel::NavigationCrowd::setSparing(state.range(1) != 0);
    const orvel::NavigationMeshGeometry& geometry = largeMapMesh();
    if (!geometry.hasMesh()) {
        state.SkipWithError("the large map's navigation mesh did not build");
        return;
    }
    Battle battle;
    if (!battle.start(geometry, int(state.range(0)))) {
        state.SkipWithError("the armies found no paths");
        return;
    }
    for (auto _ : state) battle.tick();
    int standing = 0;
    for (bool s : battle.standing) standing += s ? 1 : 0;
    state.counters["standing"] = double(standing);
    state.counters["walking"] = double(battle.walking);
    orvel::NavigationCrowd::setSparing(true);
}
BENCHMARK(CrowdTickOfABattleOnTheLargeMap)
    ->ArgNames({"soldiers", "sparing"})
    ->ArgsProduct({{1000, 2000, 5000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kBattleTicks);

// The same battle with bodies, as the game's tick moves them: each soldier's capsule (the game's, mass
// 1, turning about the vertical only) carried without gravity and without the ground, colliding with
// the others: `carriedContacts` 1 as the game's carried soldiers did before, colliding in physics, every
// body woken each tick, 0 as they do now: out of each other's contacts but pushed apart where they
// overlap (BodySeparation.h), a standing body left asleep unless pushed, no gyroscopic step, and the
// broadphase as physics now keeps it (bounds of sleeping bodies left as they are, moving ones reaching
// ahead). The crowd steps on its own thread beside the tick's two
// physics steps of 1/60 s, then the bodies take their agents' velocities. The times of the parts are
// counters: physics on this thread, handing the velocities over (with the push), and what the tick still
// waited for the crowd after physics.
void CrowdAndPhysicsTickOfABattleOnTheLargeMap(benchmark::State& state) {
    const bool carriedContacts = state.range(1) != 0;
    halvo::UnitWalk::setCarriedContacts(carriedContacts);
    const orvel::NavigationMeshGeometry& geometry = largeMapMesh();
    Battle battle;
    if (!geometry.hasMesh() || !battle.start(geometry, int(state.range(0)))) {
        state.SkipWithError("the armies found no mesh or no paths");
        return;
    }
    constexpr float kCapsuleRadius = 0.25f, kCapsuleHeight = 1.2f;
    constexpr float kCentreHeight = kCapsuleRadius + 0.5f * kCapsuleHeight;
    // Two capsules nearer than this at the end stand inside each other.
    constexpr float kOverlapping = 2.0f * kCapsuleRadius - 0.1f;
    orvel::PhysicsWorld physics(nullptr, nullptr);
    btDiscreteDynamicsWorld& world = *physics.dynamicsWorld();
    if (carriedContacts) {
        world.setForceUpdateAllAabbs(true);
        static_cast<btDbvtBroadphase*>(world.getBroadphase())->setVelocityPrediction(0.0f);
    }
    btCapsuleShape capsule(kCapsuleRadius, kCapsuleHeight);
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    capsule.calculateLocalInertia(1.0f, inertia);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (const glm::vec3& p : battle.positions) {
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &capsule, inertia);
        info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y + kCentreHeight, p.z));
        auto body = std::make_unique<btRigidBody>(info);
        body->setFlags(carriedContacts
                           ? body->getFlags() | BT_DISABLE_WORLD_GRAVITY
                           : (body->getFlags() | BT_DISABLE_WORLD_GRAVITY) & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
        body->setAngularFactor(btVector3(0.0f, 1.0f, 0.0f));
        world.addRigidBody(body.get(), halvo::UnitWalk::kCarriedGroup, halvo::UnitWalk::carriedMask());
        body->setGravity(btVector3(0.0f, 0.0f, 0.0f));
        bodies.push_back(std::move(body));
    }
    halvo::UnitWalk::setCarriedContacts(false);
    std::vector<glm::vec3> centres(bodies.size()), wanted(bodies.size()), velocities(bodies.size());
    using Clock = std::chrono::steady_clock;
    Clock::duration physicsTime{}, crowdWait{}, separationTime{};
    double physicsCpu = 0.0;
    for (auto _ : state) {
        for (size_t i = 0; i < bodies.size(); ++i) {
            const btVector3& at = bodies[i]->getWorldTransform().getOrigin();
            battle.positions[i] = glm::vec3(at.x(), at.y() - kCentreHeight, at.z());
            battle.crowd.place(battle.agents[i], battle.positions[i]);
            if (!battle.standing[i] &&
                glm::length(glm::vec2(battle.positions[i].x - battle.places[i].x,
                                      battle.positions[i].z - battle.places[i].z)) < Battle::kArrived) {
                battle.crowd.stand(battle.agents[i]);
                battle.standing[i] = true;
            }
        }
        battle.crowd.startUpdate(kTickSeconds);
        const Clock::time_point physicsStart = Clock::now();
        const double physicsCpuStart = threadCpuSeconds();
        physics.stepFixed(2);
        physicsCpu += threadCpuSeconds() - physicsCpuStart;
        const Clock::time_point physicsEnd = Clock::now();
        battle.crowd.waitForUpdate();
        physicsTime += physicsEnd - physicsStart;
        crowdWait += Clock::now() - physicsEnd;
        const Clock::time_point separationStart = Clock::now();
        for (size_t i = 0; i < bodies.size(); ++i) {
            const glm::vec3 v = battle.crowd.velocity(battle.agents[i]);
            wanted[i] = velocities[i] = glm::vec3(v.x, 0.0f, v.z);
            const btVector3& at = bodies[i]->getWorldTransform().getOrigin();
            centres[i] = glm::vec3(at.x(), at.y(), at.z());
        }
        if (!carriedContacts) halvo::separateBodies(centres, velocities, kCapsuleRadius, kTickSeconds);
        for (size_t i = 0; i < bodies.size(); ++i) {
            const bool woken = carriedContacts || !battle.standing[i] || velocities[i] != wanted[i];
            // As the game's soldier that stands: asleep, it stays so until something wakes it.
            if (!woken && !bodies[i]->isActive()) continue;
            bodies[i]->setLinearVelocity(btVector3(velocities[i].x, 0.0f, velocities[i].z));
            if (woken) bodies[i]->activate(true);
        }
        separationTime += Clock::now() - separationStart;
    }
    state.counters["pairs"] = world.getPairCache()->getNumOverlappingPairs();
    for (const auto& body : bodies) world.removeRigidBody(body.get());
    const double ticks = double(state.iterations());
    state.counters["physicsMs"] = std::chrono::duration<double, std::milli>(physicsTime).count() / ticks;
    state.counters["crowdWaitMs"] = std::chrono::duration<double, std::milli>(crowdWait).count() / ticks;
    // This thread's processor time in physics: on a machine others load, what the steps cost without the
    // time the thread waited for a core.
    state.counters["physicsCpuMs"] = physicsCpu * 1000.0 / ticks;
    // Handing the velocities over, with the push when the bodies are out of each other's contacts.
    state.counters["velocitiesMs"] = std::chrono::duration<double, std::milli>(separationTime).count() / ticks;
    int overlapping = 0;
    for (size_t a = 0; a < centres.size(); ++a) {
        for (size_t b = a + 1; b < centres.size(); ++b) {
            const float dx = centres[a].x - centres[b].x, dz = centres[a].z - centres[b].z;
            overlapping += dx * dx + dz * dz < kOverlapping * kOverlapping ? 1 : 0;
        }
    }
    state.counters["overlapping"] = double(overlapping);
}
BENCHMARK(CrowdAndPhysicsTickOfABattleOnTheLargeMap)
    ->ArgNames({"soldiers", "carriedContacts"})
    ->ArgsProduct({{1000, 2000, 5000, 10000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kBattleTicks)
    ->UseRealTime();

// The battlefield mission's text with its armies of `soldiers` in all, their front ranks `distance` from
// the middle of the map; empty when the shipped mission no longer reads as this expects.
std::string battlefieldMission(int soldiers, int distance) {
    std::ifstream shipped(std::string(HALVO_GAME_DIR) + "/missions/battlefield.as");
    std::stringstream text;
    text << shipped.rdbuf();
    std::string mission = text.str();
    const auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = mission.find(from);
        if (at == std::string::npos) return false;
        mission.replace(at, from.size(), to);
        return true;
    };
    if (!replace("const int kSoldiersPerSide = 5000;",
                 "const int kSoldiersPerSide = " + std::to_string(soldiers / 2) + ";") ||
        !replace("const float kArmyDistance = 250;", "const float kArmyDistance = " + std::to_string(distance) + ";")) {
        return {};
    }
    return mission;
}

// Ticks before the timed ones: every soldier has marched in by then.
constexpr int kFullBattleWarmUpTicks = 60;
// The front ranks 50 units apart: the armies walk for about the first half of the timed ticks, then fight.
constexpr int kFullBattleDistance = 25;
constexpr int kFullBattleTicks = 600;
// The crossing's first ranks have arrived and stand by then, while the rear ranks still walk.
constexpr int kCrossingWarmUpTicks = 150;
constexpr int kCrossingTicks = 300;

// The game's whole tick (headless, on the null kit) of the battlefield mission with `soldiers` in all, as
// `halvo --headless --mission battlefield` runs it: the armies walk at each other, then fight. The parts'
// milliseconds per tick are counters: the crowd's step on its own thread ("crowd") and what the tick
// still waited for it after the physics ("crowdWait"), the physics, the fights, the steering (making way
// and the queues included), the units entering the crowd, the script and the hashes. "peakMB" is the
// process's peak resident memory so far.
// Runs `mission` headless, `warmUp` ticks untimed, then the timed ones with each part's share as counters.
void runFullTicks(benchmark::State& state, const std::string& mission, int warmUp,
                  float broadphasePrediction = orvel::PhysicsWorld::kBroadphaseVelocityPrediction) {
    if (mission.empty()) {
        state.SkipWithError("the battlefield mission no longer reads as the benchmark expects");
        return;
    }
    testsupport::GameOnNullKit game(mission);
    halvo::Simulation& simulation = game.simulation();
    game.game().world().setSeed(1);
    game.game().loadMission(halvo::GameContext::kDefaultMission);
    if (!game.ok() || !halvo::waitUntilReady(simulation, *game.engine().loaderScheduler())) {
        state.SkipWithError("the mission did not load");
        return;
    }
    static_cast<btDbvtBroadphase*>(game.engine().physicsWorld()->dynamicsWorld()->getBroadphase())
        ->setVelocityPrediction(broadphasePrediction);
    for (int i = 0; i < warmUp; ++i) simulation.runTick();
    halvo::TickPartTimes times;
    simulation.setPartTimes(&times);
    orvel::NavigationCrowd& crowd = game.game().world().crowd();
    crowd.timeSteps(true);
    const auto crowdBefore = crowd.stepTime();
    for (auto _ : state) simulation.runTick();
    const double crowdMs = std::chrono::duration<double, std::milli>(crowd.stepTime() - crowdBefore).count();
    crowd.timeSteps(false);
    simulation.setPartTimes(nullptr);
    using halvo::TickPart;
    state.counters["crowd"] = crowdMs / double(std::max<uint64_t>(times.ticks, 1));
    state.counters["crowdWait"] = times.millisecondsPerTick(TickPart::CrowdWait);
    state.counters["physics"] = times.millisecondsPerTick(TickPart::Physics);
    state.counters["fights"] = times.millisecondsPerTick(TickPart::Fights);
    state.counters["steering"] = times.millisecondsPerTick(TickPart::Steering);
    state.counters["crowdEntry"] = times.millisecondsPerTick(TickPart::CrowdEntry);
    state.counters["script"] = times.millisecondsPerTick(TickPart::Mission);
    state.counters["hash"] = times.millisecondsPerTick(TickPart::Hash);
    state.counters["shots"] = double(game.game().world().fights().shotsFired());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakMB"] = double(usage.ru_maxrss) / 1024.0;
}

void FullTickOfABattleOnTheLargeMap(benchmark::State& state) {
    runFullTicks(state, battlefieldMission(int(state.range(0)), int(state.range(1))), int(state.range(2)));
}
BENCHMARK(FullTickOfABattleOnTheLargeMap)
    ->ArgNames({"soldiers", "distance", "warmUp"})
    ->Args({1000, kFullBattleDistance, kFullBattleWarmUpTicks})
    ->Args({2000, kFullBattleDistance, kFullBattleWarmUpTicks})
    ->Args({5000, kFullBattleDistance, kFullBattleWarmUpTicks})
    ->Args({10000, kFullBattleDistance, kFullBattleWarmUpTicks})
    // The shipped battlefield's march, from its tick 300 on.
    ->Args({10000, 250, 300})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFullBattleTicks)
    ->UseRealTime();

// The first ticks of the 10,000 soldiers' walk at each other, with the physics part's candidates switched
// off one at a time for the comparison in one process: `movedOnce` 0 has a body's motion state enter the
// moved list on each of the tick's steps, the list then sorted and thinned out (RigidBodyComponentManager.h);
// `prediction` is how far ahead the broadphase's bounds of a moving body reach
// (PhysicsWorld::kBroadphaseVelocityPrediction, 1 before it was 4); `lastPoses` 0 has each of the tick's steps hand its
// poses to the motion states, not only the last (PhysicsWorld::stepFixed).
constexpr int kPhysicsCandidateTicks = 150;
void FullTickPhysicsCandidates(benchmark::State& state) {
    halvo::RigidBodyComponentManager::setMovedOncePerGeneration(state.range(1) != 0);
    orvel::PhysicsWorld::setPosesOfLastStepOnly(state.range(3) != 0);
    runFullTicks(state, battlefieldMission(int(state.range(0)), kFullBattleDistance), kFullBattleWarmUpTicks,
                 float(state.range(2)));
    halvo::RigidBodyComponentManager::setMovedOncePerGeneration(true);
    orvel::PhysicsWorld::setPosesOfLastStepOnly(true);
}
BENCHMARK(FullTickPhysicsCandidates)
    ->ArgNames({"soldiers", "movedOnce", "prediction", "lastPoses"})
    ->Args({10000, 0, 1, 0})
    ->Args({10000, 1, 1, 0})
    ->Args({10000, 1, 1, 1})
    ->Args({10000, 1, 4, 1})
    ->Args({10000, 1, 8, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kPhysicsCandidateTicks)
    ->UseRealTime();

// The battlefield's armies, 10 units apart, each soldier sent by a move order to where the enemy's
// soldier across from it came in: the armies walk through each other, and those who arrived first stand
// in the way of those still coming, who make them step aside. `grid` 0 has walkers and standers look at
// every one of the others instead of a grid of their places (MakingWay.h), for the comparison in one
// process.
void FullTickOfACrossingOnTheLargeMap(benchmark::State& state) {
    std::string mission = battlefieldMission(int(state.range(0)), 5);
    const std::string attack = "if (target !is null) soldier.attack(target);";
    const size_t at = mission.find(attack);
    if (at == std::string::npos) mission.clear();
    if (!mission.empty()) {
        mission.replace(at, attack.size(),
                        "if (target !is null) soldier.moveTo(crossTo(targets is goodTargets, index));");
        mission += R"(
fvec3 crossTo(bool good, int index)
{
    float x = (index % kColumns - (kColumns - 1) * 0.5) * kSpacing;
    float depth = kArmyDistance + (index / kColumns) * kSpacing;
    return fvec3(x, 0.5, good ? depth : -depth);
}
)";
    }
    halvo::setMakingWayGrid(state.range(1) != 0);
    runFullTicks(state, mission, kCrossingWarmUpTicks);
    halvo::setMakingWayGrid(true);
}
BENCHMARK(FullTickOfACrossingOnTheLargeMap)
    ->ArgNames({"soldiers", "grid"})
    ->ArgsProduct({{5000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kCrossingTicks)
    ->UseRealTime();

// The shipped battlefield's march of 10,000 (the armies 500 units apart, every soldier attacking the one
// across), from its tick 60 on. `repathByShare` 0 makes an attacker walk a new path whenever its far
// target has moved a unit (Fights.h), and `grid` 0 makes way as before the grid (MakingWay.h), for the
// comparison in one process.
void FullTickOfTheBattlefieldsMarch(benchmark::State& state) {
    halvo::Fights::setRepathByShare(state.range(0) != 0);
    halvo::setMakingWayGrid(state.range(1) != 0);
    runFullTicks(state, battlefieldMission(10000, 250), kFullBattleWarmUpTicks);
    halvo::Fights::setRepathByShare(true);
    halvo::setMakingWayGrid(true);
}
BENCHMARK(FullTickOfTheBattlefieldsMarch)
    ->ArgNames({"repathByShare", "grid"})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kCrossingTicks)
    ->UseRealTime();

}  // namespace
