// Detour's crowd over one navigation mesh bundle, fed with the bodies' positions.

#include "orvel/navigation/NavigationCrowd.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>

#include "orvel/core/Log.h"
#include "orvel/navigation/NavigationLimits.h"
#include "orvel/navigation/NavigationMeshGeometry.h"

namespace orvel {

namespace {

// Nodes of the query that keeps the agents' corridors under their bodies: it only walks a few
// polygons at a time.
constexpr int kPlacementQueryNodes = 256;
// The avoidance configuration every agent uses: Detour's coarsest adaptive sampling, which keeps the
// cost low with thousands of agents and still steers round a neighbour in time.
constexpr int kAvoidanceType = 0;
constexpr float kAvoidanceVelocityBias = 0.5f;
constexpr unsigned char kAvoidanceDivisions = 5;
constexpr unsigned char kAvoidanceRings = 2;
constexpr unsigned char kAvoidanceDepth = 1;
// Neighbours and walls are looked for within this many agent radii: two agents walking at each other
// see each other a good half second before they touch, and a dense crowd's nearest neighbours are all
// within it (the neighbour query is the crowd step's largest cost).
constexpr float kCollisionQueryRadii = 6.0f;
// How strongly walking agents keep apart from each other.
constexpr float kSeparationWeight = 2.0f;
// A corridor comes from a full path query and is already the shortest: walking agents do not look for
// shortcuts by sight (a ray cast per agent and frame), only re-plan their corridor now and then.
constexpr unsigned char kWalkingFlags =
    DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_TOPO;
// A standing agent only keeps its place in the crowd for others to avoid.
constexpr unsigned char kStandingFlags = 0;
// A standing agent's velocity is none whatever stands round it, and walkers find it through their own
// neighbour query: its own looks no further than its body, which keeps the crowd's largest cost (the
// neighbour grid's query, a few hash buckets per agent) and its wall search small.
constexpr float kStandingQueryRadii = 1.0f;

std::atomic<bool> sparingSteps{true};

float queryRange(const dtCrowdAgentParams& p, bool walking) {
    return p.radius *
           (walking || !sparingSteps.load(std::memory_order_relaxed) ? kCollisionQueryRadii : kStandingQueryRadii);
}

dtCrowdAgentParams agentParameters(const NavigationAgentShape& shape) {
    dtCrowdAgentParams p{};
    p.radius = std::min(shape.radius, NavigationCrowd::kMaxAgentRadius);
    p.height = shape.height;
    p.maxAcceleration = shape.maxAcceleration;
    p.maxSpeed = shape.maxSpeed;
    p.collisionQueryRange = queryRange(p, false);
    p.separationWeight = kSeparationWeight;
    p.updateFlags = kStandingFlags;
    p.obstacleAvoidanceType = kAvoidanceType;
    p.queryFilterType = 0;
    p.userData = nullptr;
    return p;
}

bool finitePoint(const glm::vec3& p) {
    return detail::finiteWithin(p.x, detail::kMaxCoordinate) && detail::finiteWithin(p.y, detail::kMaxCoordinate) &&
           detail::finiteWithin(p.z, detail::kMaxCoordinate);
}

}  // namespace

struct NavigationCrowd::Detour {
    struct CrowdDeleter {
        void operator()(dtCrowd* freed) const { dtFreeCrowd(freed); }
    };
    std::unique_ptr<dtCrowd, CrowdDeleter> crowd;
    std::unique_ptr<dtNavMeshQuery, DetourQueryDeleter> query;
    // Where bodies stood, in the order they were told, for agents whose corridors have not been slid
    // under them yet: the crowd's step does that first, on its own thread.
    std::vector<std::pair<int, glm::vec3>> placements;
};

NavigationCrowd::NavigationCrowd(int capacity)
    : initialCapacity_(std::clamp(capacity, 1, kMaxCapacity)), capacity_(initialCapacity_) {}

NavigationCrowd::~NavigationCrowd() {
    if (!worker_.joinable()) return;
    waitForUpdate();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quitting_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void NavigationCrowd::bind(std::shared_ptr<const NavigationMeshData> data) {
    waitForUpdate();
    if (data == data_ && (data == nullptr || detour_ != nullptr)) return;
    data_ = std::move(data);
    start();
}

void NavigationCrowd::restart() {
    waitForUpdate();
    capacity_ = initialCapacity_;
    start();
}

void NavigationCrowd::start() {
    waitForUpdate();
    detour_.reset();
    agents_ = 0;
    ++epoch_;
    if (!data_) return;
    auto detour = std::make_unique<Detour>();
    detour->crowd.reset(dtAllocCrowd());
    detour->query.reset(dtAllocNavMeshQuery());
    // Detour's crowd takes the mesh as mutable but only reads it; the bundle keeps it alive and unchanged.
    auto* mesh = const_cast<dtNavMesh*>(&data_->navigationMesh());
    if (!detour->crowd || !detour->query || !detour->crowd->init(capacity_, kMaxAgentRadius, mesh) ||
        dtStatusFailed(detour->query->init(mesh, kPlacementQueryNodes))) {
        logf(LogLevel::Error, "navigation crowd: no crowd of %d agents on the navigation mesh: out of memory",
             capacity_);
        return;
    }
    dtObstacleAvoidanceParams avoidance = *detour->crowd->getObstacleAvoidanceParams(kAvoidanceType);
    avoidance.velBias = kAvoidanceVelocityBias;
    avoidance.adaptiveDivs = kAvoidanceDivisions;
    avoidance.adaptiveRings = kAvoidanceRings;
    avoidance.adaptiveDepth = kAvoidanceDepth;
    detour->crowd->setObstacleAvoidanceParams(kAvoidanceType, &avoidance);
    detour_ = std::move(detour);
}

bool NavigationCrowd::current(const NavigationAgent& agent) const {
    waitForUpdate();
    return detour_ != nullptr && agent.epoch == epoch_ && agent.slot >= 0 && agent.slot < capacity_ &&
           detour_->crowd->getAgent(agent.slot)->active;
}

NavigationAgent NavigationCrowd::add(const glm::vec3& position, const NavigationAgentShape& shape) {
    waitForUpdate();
    if (detour_ == nullptr || !finitePoint(position)) return {};
    const dtCrowdAgentParams parameters = agentParameters(shape);
    // The agent stands on the polygon a path from here starts on. Detour's own placement looks less far
    // up and down than the path query, and how far beyond its box it still finds a polygon depends on
    // the mesh's tiles: a soldier still coming down onto the ground had its path but no place in the
    // crowd on a tiled mesh, and gave up its walk.
    // Where there is no polygon there is no agent: Detour would keep one it could not place, and a unit
    // off the mesh, tried again every frame, would fill the count while the slots stay free, and the
    // crowd would never see itself full and grow.
    float nearest[3];
    const dtPolyRef polygon = nearestNavigationPolygon(
        *detour_->query, *detour_->crowd->getFilter(parameters.queryFilterType), &position[0], nearest);
    if (polygon == 0) return {};
    int slot = detour_->crowd->addAgent(nearest, &parameters);
    if (slot < 0 && capacity_ < kMaxCapacity && agentCount() == capacity_) {
        capacity_ = std::min(capacity_ * 2, kMaxCapacity);
        start();
        if (detour_ == nullptr) return {};
        slot = detour_->crowd->addAgent(nearest, &parameters);
    }
    if (slot < 0) return {};
    applyPlacements();
    dtCrowdAgent* added = detour_->crowd->getEditableAgent(slot);
    added->corridor.reset(polygon, nearest);
    dtVcopy(added->npos, nearest);
    added->state = DT_CROWDAGENT_STATE_WALKING;
    ++agents_;
    return NavigationAgent{slot, epoch_};
}

void NavigationCrowd::remove(NavigationAgent& agent) {
    if (current(agent)) {
        applyPlacements();
        detour_->crowd->removeAgent(agent.slot);
        --agents_;
    }
    agent = {};
}

bool NavigationCrowd::alive(const NavigationAgent& agent) const {
    return current(agent) && detour_->crowd->getAgent(agent.slot)->state == DT_CROWDAGENT_STATE_WALKING;
}

bool NavigationCrowd::walk(const NavigationAgent& agent, const glm::vec3& target, std::span<const dtPolyRef> corridor) {
    if (!alive(agent) || corridor.empty() || !finitePoint(target)) return false;
    applyPlacements();
    if (!alive(agent)) return false;
    dtCrowdAgent* a = detour_->crowd->getEditableAgent(agent.slot);
    const dtPolyRef last = corridor.back();
    float onLast[3];
    if (dtStatusFailed(detour_->query->closestPointOnPoly(last, &target[0], onLast, nullptr))) return false;
    // The corridor is handed over as the crowd's own move request would leave it, so that the crowd
    // starts walking at once instead of searching the path again, a few iterations per frame.
    float onFirst[3];
    if (dtStatusFailed(detour_->query->closestPointOnPoly(corridor.front(), a->npos, onFirst, nullptr))) return false;
    a->corridor.reset(corridor.front(), onFirst);
    a->corridor.setCorridor(onLast, corridor.data(), int(corridor.size()));
    a->corridor.movePosition(a->npos, detour_->query.get(), detour_->crowd->getFilter(a->params.queryFilterType));
    a->boundary.reset();
    a->partial = false;
    a->targetRef = last;
    dtVcopy(a->targetPos, onLast);
    a->targetPathqRef = DT_PATHQ_INVALID;
    a->targetReplan = false;
    a->targetReplanTime = 0.0f;
    a->targetState = DT_CROWDAGENT_TARGET_VALID;
    a->topologyOptTime = 0.0f;
    if (a->params.updateFlags != kWalkingFlags) {
        dtCrowdAgentParams parameters = a->params;
        parameters.updateFlags = kWalkingFlags;
        parameters.collisionQueryRange = queryRange(parameters, true);
        detour_->crowd->updateAgentParameters(agent.slot, &parameters);
    }
    return true;
}

void NavigationCrowd::stand(const NavigationAgent& agent) {
    if (!current(agent)) return;
    detour_->crowd->resetMoveTarget(agent.slot);
    dtCrowdAgent* a = detour_->crowd->getEditableAgent(agent.slot);
    if (a->params.updateFlags != kStandingFlags) {
        dtCrowdAgentParams parameters = a->params;
        parameters.updateFlags = kStandingFlags;
        parameters.collisionQueryRange = queryRange(parameters, false);
        detour_->crowd->updateAgentParameters(agent.slot, &parameters);
    }
}

void NavigationCrowd::place(const NavigationAgent& agent, const glm::vec3& position) {
    if (!alive(agent) || !finitePoint(position)) return;
    detour_->placements.emplace_back(agent.slot, position);
}

void NavigationCrowd::applyPlacements() {
    if (detour_ == nullptr) return;
    const bool spare = sparingSteps.load(std::memory_order_relaxed);
    for (const auto& [slot, position] : detour_->placements) {
        dtCrowdAgent* a = detour_->crowd->getEditableAgent(slot);
        if (!a->active || a->state != DT_CROWDAGENT_STATE_WALKING) continue;
        if (spare && a->corridor.getPos()[0] == position.x && a->corridor.getPos()[2] == position.z) {
            // The body stands where the corridor already starts: sliding it there would change nothing.
            a->npos[0] = position.x;
            a->npos[1] = position.y;
            a->npos[2] = position.z;
            continue;
        }
        // The corridor slides under the body along the mesh; the agent stands where its body stands,
        // also when physics has pushed the body off the mesh's edge.
        a->corridor.movePosition(&position[0], detour_->query.get(),
                                 detour_->crowd->getFilter(a->params.queryFilterType));
        dtVcopy(a->npos, &position[0]);
    }
    detour_->placements.clear();
}

void NavigationCrowd::update(float seconds) {
    waitForUpdate();
    if (detour_ == nullptr || !(seconds > 0.0f)) {
        applyPlacements();
        return;
    }
    placeAndStep(seconds);
}

void NavigationCrowd::placeAndStep(float seconds) {
    const std::chrono::steady_clock::time_point start =
        timingSteps_ ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    applyPlacements();
    step(seconds);
    if (timingSteps_) stepTime_ += std::chrono::steady_clock::now() - start;
}

void NavigationCrowd::timeSteps(bool on) {
    waitForUpdate();
    timingSteps_ = on;
}

std::chrono::steady_clock::duration NavigationCrowd::stepTime() const {
    waitForUpdate();
    return stepTime_;
}

void NavigationCrowd::step(float seconds) {
    dtCrowd& crowd = *detour_->crowd;
    const bool spare = sparingSteps.load(std::memory_order_relaxed);
    for (int i = 0; i < crowd.getAgentCount(); ++i) {
        dtCrowdAgent* a = crowd.getEditableAgent(i);
        if (!a->active || !(a->params.updateFlags & DT_CROWD_ANTICIPATE_TURNS)) continue;
        // A walker with no one within its query's reach in the step before (a third of a second's
        // closing at a run) has no one to avoid in this one: its desired velocity is its velocity.
        if (spare && a->nneis == 0) {
            a->params.updateFlags &= ~DT_CROWD_OBSTACLE_AVOIDANCE;
        } else {
            a->params.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
        }
    }
    crowd.update(seconds, nullptr);
}

bool NavigationCrowd::heldByStanding(const NavigationAgent& agent, const glm::vec3& toward) const {
    waitForUpdate();
    if (!alive(agent)) return false;
    const dtCrowdAgent* a = detour_->crowd->getAgent(agent.slot);
    const float wantX = toward.x - a->npos[0], wantZ = toward.z - a->npos[2];
    for (int i = 0; i < a->nneis; ++i) {
        const dtCrowdAgent* other = detour_->crowd->getAgent(a->neis[i].idx);
        if (other->params.updateFlags != kStandingFlags) continue;
        const float dx = other->npos[0] - a->npos[0], dz = other->npos[2] - a->npos[2];
        // Less room between them than the walker's own width: it cannot pass on that side.
        const float reach = 3.0f * a->params.radius + other->params.radius;
        if (dx * dx + dz * dz <= reach * reach && dx * wantX + dz * wantZ > 0.0f) return true;
    }
    return false;
}

void NavigationCrowd::startUpdate(float seconds) {
    waitForUpdate();
    if (detour_ == nullptr) return;
    if (!(seconds > 0.0f) || agents_ < kOwnThreadAgents) {
        // Handing a small crowd's step over costs more than it saves.
        update(seconds);
        return;
    }
    if (!worker_.joinable()) worker_ = std::thread([this] { workerMain(); });
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stepSeconds_ = seconds;
        stepRequested_ = true;
    }
    stepping_ = true;
    wake_.notify_one();
}

void NavigationCrowd::waitForUpdate() const {
    if (!stepping_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    stepDone_.wait(lock, [this] { return !stepRequested_; });
    stepping_ = false;
}

void NavigationCrowd::workerMain() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stepRequested_ || quitting_; });
        if (quitting_) return;
        const float seconds = stepSeconds_;
        lock.unlock();
        // The owner waits for this step before it touches the crowd again (see the threading note).
        placeAndStep(seconds);
        lock.lock();
        stepRequested_ = false;
        stepDone_.notify_all();
    }
}

glm::vec3 NavigationCrowd::velocity(const NavigationAgent& agent) const {
    if (!alive(agent)) return glm::vec3(0.0f);
    const float* v = detour_->crowd->getAgent(agent.slot)->vel;
    return glm::vec3(v[0], v[1], v[2]);
}

int NavigationCrowd::agentCount() const {
    waitForUpdate();
    return agents_;
}

void NavigationCrowd::setSparing(bool on) { sparingSteps.store(on, std::memory_order_relaxed); }
bool NavigationCrowd::sparing() { return sparingSteps.load(std::memory_order_relaxed); }

size_t NavigationCrowd::bytesPerAgent() {
    // The agent record, its corridor's polygons and its place in the crowd's per-frame tables.
    constexpr size_t kCorridorPolygons = 256;
    return sizeof(dtCrowdAgent) + kCorridorPolygons * sizeof(dtPolyRef) + sizeof(dtCrowdAgent*) * 2 +
           sizeof(dtCrowdAgentAnimation);
}

}  // namespace orvel
