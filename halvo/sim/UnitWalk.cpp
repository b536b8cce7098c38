#include "halvo/sim/UnitWalk.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "halvo/sim/BodySeparation.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/MakingWay.h"
#include "halvo/sim/Terrain.h"
#include "halvo/sim/Unit.h"
#include "orvel/navigation/NavigationMeshGeometry.h"
#include "orvel/physics/PhysicsWorld.h"

namespace halvo {

namespace {

constexpr float kNoDistance = std::numeric_limits<float>::max();
// Shortest frame the final approach divides by, so that a zero-length frame gives no infinite speed.
constexpr float kMinimumFrameSeconds = 1.0e-3f;

float horizontalDistance(const glm::vec3& a, const glm::vec3& b) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

// The angle about +Y that turns the soldier's front (its -Z) onto the horizontal direction (x, z).
float yawFacing(float x, float z) { return std::atan2(-x, -z); }

float wrapAngle(float angle) {
    const float pi = glm::pi<float>();
    while (angle > pi) angle -= 2.0f * pi;
    while (angle < -pi) angle += 2.0f * pi;
    return angle;
}

// Below this speed the crowd holds a unit back, and it faces along its path instead.
constexpr float kFacingSpeed = 0.3f;
// Within this of its last corner a unit the crowd holds back has arrived: the distance at which the
// crowd starts slowing an agent down for the end of its path.
constexpr float kCrowdedArrivalRadius = 2.0f * kUnitAgentShape.radius;
// A unit that stalls this near its last corner has arrived rather than being blocked on its way: a few
// places of a squad's formation, whose inner places the first to arrive can close off.
constexpr float kBlockedPlaceRadius = 2.5f;
// A unit that stalls this near its last corner with soldiers standing in its way has arrived too: a far
// place of a squad's formation, closed off by those who stand in the near ones, when the soldiers of two
// squads crossing each other came in out of order. Further out, standing soldiers are walked round.
constexpr float kHeldPlaceRadius = 2.0f * kBlockedPlaceRadius;

// A carried body's feet follow the ground this far ahead of where the body walks (seconds), and rise or
// sink at most this fast.
constexpr float kGroundLookAheadSeconds = 2.0f * orvel::PhysicsWorld::kFixedTimeStep;
constexpr float kMaxClimbSpeed = 4.0f;

// The vertical speed that brings the feet of a body at `position`, moving at `velocity`, onto the terrain's
// surface a moment ahead.
float riseToGround(Unit& unit, const glm::vec3& position, const glm::vec3& velocity) {
    const float ground = unit.world()->terrain().heightAt(position.x + velocity.x * kGroundLookAheadSeconds,
                                                          position.z + velocity.z * kGroundLookAheadSeconds);
    return std::clamp((ground - position.y) / kGroundLookAheadSeconds, -kMaxClimbSpeed, kMaxClimbSpeed);
}

// No horizontal motion and no turning; gravity keeps the vertical part, so the body can settle.
void halt(btRigidBody& body) {
    const btVector3 velocity = body.getLinearVelocity();
    body.setLinearVelocity(btVector3(0.0f, velocity.y(), 0.0f));
    body.setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
}

// Whether path point `index` is behind a unit at `position`: within the arrival radius, or (not the last
// point) the unit is nearer the point after it than that point is, as when the crowd cut the corner.
bool passed(const glm::vec3& position, const orvel::NavigationPath& path, int index, int pointCount) {
    const glm::vec3& point = path.points[size_t(index)];
    if (horizontalDistance(position, point) <= kArrivalRadius) return true;
    if (index + 1 >= pointCount) return false;
    const glm::vec3& after = path.points[size_t(index + 1)];
    return horizontalDistance(position, after) < horizontalDistance(point, after);
}

}  // namespace

void UnitWalk::restart(const orvel::NavigationPath& path) {
    nextPoint_ = 0;
    bestDistance_ = kNoDistance;
    stalledSeconds_ = 0.0f;
    state_ = path.pointCount > 0 ? WalkState::Walking : WalkState::Stopping;
    handOver_ = state_ == WalkState::Walking;
}

void UnitWalk::follow(const glm::vec3& target, const orvel::NavigationPath& path) {
    target_ = target;
    repaths_ = 0;
    hasKeptOrder_ = false;
    outOfCrowd_ = false;
    restart(path);
}

void UnitWalk::resume(const orvel::NavigationPath& path) { restart(path); }

void UnitWalk::keep(const glm::vec3& target) {
    keptOrder_ = target;
    hasKeptOrder_ = true;
    outOfCrowd_ = false;
}

bool UnitWalk::standCarried_ = true;
bool UnitWalk::carriedContacts_ = false;

int UnitWalk::carriedMask() {
    const int mask = RigidBodyComponentManager::kBodyMask & ~Terrain::kCollisionGroup;
    return carriedContacts_ ? mask : mask & ~kCarriedGroup;
}

void UnitWalk::carry(Unit& unit, btRigidBody& body, bool carried) {
    // The body may still wait in an entry batch, or the world may be gone with the game.
    if (carried_ == carried || unit.world() == nullptr || !body.isInWorld()) return;
    carried_ = carried;
    btDiscreteDynamicsWorld& physics = *unit.world()->services().physicsWorld->dynamicsWorld();
    // Entering the world again makes the broadphase drop or find the body's pair with the terrain at
    // once, under the new filter.
    physics.removeRigidBody(&body);
    // A carried body turns about the vertical only, which has no gyroscopic effect on an upright capsule:
    // Bullet's implicit gyroscopic step (a 3 by 3 solve per body and step) is left out for it.
    constexpr int kCarriedFlags = BT_DISABLE_WORLD_GRAVITY;
    constexpr int kFreeFlags = BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
    body.setFlags(carried ? (body.getFlags() | kCarriedFlags) & ~kFreeFlags
                          : (body.getFlags() | kFreeFlags) & ~kCarriedFlags);
    physics.addRigidBody(&body, carried ? kCarriedGroup : RigidBodyComponentManager::kBodyGroup,
                         carried ? carriedMask() : RigidBodyComponentManager::kBodyMask);
    body.setGravity(carried ? btVector3(0.0f, 0.0f, 0.0f) : physics.getGravity());
    const btVector3 velocity = body.getLinearVelocity();
    body.setLinearVelocity(btVector3(velocity.x(), 0.0f, velocity.z()));
    body.activate(true);
}

void UnitWalk::clear(Unit& unit) {
    hasKeptOrder_ = false;
    state_ = WalkState::Idle;
    if (RigidBodyImpl* component = unit.rigidBody(); component != nullptr && component->body() != nullptr) {
        carry(unit, *component->body(), false);
    }
}

void UnitWalk::finish(Unit& unit, WalkState state) {
    if (RigidBodyImpl* component = unit.rigidBody(); component != nullptr && component->body() != nullptr) {
        if (!standCarried_) carry(unit, *component->body(), false);
        halt(*component->body());
    }
    if (unit.world() != nullptr) unit.world()->crowd().stand(agent_);
    handOver_ = false;
    state_ = state;
}

void UnitWalk::enterCrowd(Unit& unit, orvel::NavigationCrowd& crowd) {
    if (hasKeptOrder_ && unit.navigationMeshLoaded()) unit.moveTo(keptOrder_);
    RigidBodyImpl* component = unit.rigidBody();
    if (outOfCrowd_ || component == nullptr || component->body() == nullptr || unit.transform() == nullptr) return;
    // Before the tick's steps, and from nothing but the unit's state, so that a loaded game carries the
    // same bodies as the game that went on.
    if (standCarried_ && unit.alive()) carry(unit, *component->body(), true);
    const glm::vec3 position((*unit.transform()->getWorldMatrix())[3]);
    if (!crowd.alive(agent_)) {
        // A new unit, or its agent went with the crowd's mesh or was pushed off it: it joins again
        // where it stands, and a walking unit asks for its path on the crowd's mesh.
        crowd.remove(agent_);
        agent_ = crowd.add(position, kUnitAgentShape);
        if (!crowd.alive(agent_)) {
            if (state_ == WalkState::Walking) finish(unit, WalkState::GaveUp);
            return;
        }
        handOver_ = state_ == WalkState::Walking;
    }
    crowd.place(agent_, position);
    if (state_ != WalkState::Walking) return;
    const orvel::NavigationPath& path = unit.path();
    if (crowd.data() != nullptr && path.generation != crowd.data()->generation()) {
        unit.repath();
        if (state_ != WalkState::Walking) return;
    }
    if (handOver_) {
        handOver_ = false;
        const int corridorCount = std::min(path.corridorCount, int(path.corridor.size()));
        const std::span<const dtPolyRef> corridor(path.corridor.data(), size_t(corridorCount));
        if (!crowd.walk(agent_, path.points[size_t(path.pointCount - 1)], corridor)) finish(unit, WalkState::GaveUp);
    }
}

void UnitWalk::leaveCrowd(orvel::NavigationCrowd& crowd) {
    crowd.remove(agent_);
    outOfCrowd_ = true;
    handOver_ = false;
}

void UnitWalk::steer(Unit& unit, float seconds) {
    RigidBodyImpl* component = unit.rigidBody();
    btRigidBody* body = component != nullptr ? component->body() : nullptr;
    if (body == nullptr || unit.transform() == nullptr) return;
    if (state_ != WalkState::Walking && state_ != WalkState::Stopping) {
        if (carried_) stand(unit, *body);
        return;
    }
    if (state_ == WalkState::Stopping) {
        finish(unit, WalkState::Idle);
        return;
    }
    orvel::NavigationCrowd& crowd = unit.world()->crowd();
    if (!crowd.alive(agent_)) {
        // Out of the crowd on purpose, or the crowd started over after this unit entered it: no
        // velocity to follow this tick.
        carry(unit, *body, false);
        halt(*body);
        return;
    }

    const orvel::NavigationPath& path = unit.path();
    const int pointCount = std::min(path.pointCount, int(path.points.size()));
    const glm::vec3 position((*unit.transform()->getWorldMatrix())[3]);
    while (nextPoint_ < pointCount && passed(position, path, nextPoint_, pointCount)) {
        ++nextPoint_;
        bestDistance_ = kNoDistance;
        stalledSeconds_ = 0.0f;
    }
    if (nextPoint_ >= pointCount) {
        finish(unit, WalkState::Idle);
        return;
    }

    const glm::vec3& point = path.points[size_t(nextPoint_)];
    const float distance = horizontalDistance(position, point);
    // A new order's path has not reached the crowd yet (its step ran while the order was given): until
    // it has, the unit walks straight at its next corner.
    const glm::vec3 velocity = handOver_ ? (point - position) * (kWalkSpeed / distance) : crowd.velocity(agent_);
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
    if (nextPoint_ == pointCount - 1 && distance <= kCrowdedArrivalRadius && speed < kFacingSpeed) {
        // The crowd holds the unit short of its place, where a neighbour stands close by: that is
        // as near as it gets.
        finish(unit, WalkState::Idle);
        return;
    }
    if (distance < bestDistance_ - kProgressStep || bestDistance_ == kNoDistance) {
        bestDistance_ = distance;
        stalledSeconds_ = 0.0f;
    } else {
        stalledSeconds_ += seconds;
    }
    if (stalledSeconds_ >= kStallSeconds) {
        if (nextPoint_ == pointCount - 1 && (distance <= kBlockedPlaceRadius ||
                                             (distance <= kHeldPlaceRadius && crowd.heldByStanding(agent_, point)))) {
            // Those who arrived first stand round the unit's place, or between it and its place: it
            // stays where it got to.
            finish(unit, WalkState::Idle);
            return;
        }
        if (repaths_ >= kMaxRepaths) {
            finish(unit, WalkState::GaveUp);
            return;
        }
        ++repaths_;
        unit.repath();
        return;
    }

    // The body walks carried: its feet follow the terrain's surface a moment ahead.
    carry(unit, *body, true);
    body->setLinearVelocity(btVector3(velocity.x, riseToGround(unit, position, velocity), velocity.z));

    // Facing where the body goes, or where the path goes while the crowd holds it back.
    const float dx = speed > kFacingSpeed ? velocity.x / speed : (point.x - position.x) / distance;
    const float dz = speed > kFacingSpeed ? velocity.z / speed : (point.z - position.z) / distance;
    const btVector3 front = -body->getWorldTransform().getBasis().getColumn(2);
    const float turn = wrapAngle(yawFacing(dx, dz) - yawFacing(front.x(), front.z()));
    const float rate = std::clamp(turn / kTurnSeconds, -kMaxTurnRate, kMaxTurnRate);
    body->setAngularVelocity(btVector3(0.0f, rate, 0.0f));
    body->activate(true);
}

void UnitWalk::stand(Unit& unit, btRigidBody& body) {
    // Asleep, it stays where it stands until something wakes it.
    if (!body.isActive()) return;
    // What a push gave it is gone by the next tick, as the ground's friction would take it; its feet stay
    // on the ground.
    const glm::vec3 position((*unit.transform()->getWorldMatrix())[3]);
    body.setLinearVelocity(btVector3(0.0f, riseToGround(unit, position, glm::vec3(0.0f)), 0.0f));
    body.setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
}

namespace {

std::vector<Unit*> unitsOf(GameWorld& world) {
    const uint16_t count = world.objectCount();
    const uint16_t* slots = world.denseSlots();
    std::vector<Unit*> units;
    units.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        if (auto* unit = asUnit(world.objectAt(slots[i]))) units.push_back(unit);
    }
    return units;
}

// The crowd follows the world's navigation mesh and every unit enters it; the crowd to step.
orvel::NavigationCrowd& enterCrowd(GameWorld& world, const std::vector<Unit*>& units) {
    orvel::NavigationCrowd& crowd = world.crowd();
    const NavigationMeshManager::ResourcePtr& mesh = world.navigationMesh();
    const std::shared_ptr<orvel::NavigationMeshGeometry> geometry = mesh ? mesh->value() : nullptr;
    crowd.bind(geometry ? geometry->data() : nullptr);
    for (Unit* unit : units) unit->walk().enterCrowd(*unit, crowd);
    return crowd;
}

// Carried bodies out of each other's contacts are kept apart for the next physics steps (BodySeparation.h).
void separateCarried(const std::vector<Unit*>& units, float seconds) {
    std::vector<btRigidBody*> bodies;
    std::vector<glm::vec3> positions, velocities;
    for (Unit* unit : units) {
        RigidBodyImpl* component = unit->rigidBody();
        btRigidBody* body = component != nullptr ? component->body() : nullptr;
        if (!unit->walk().carried() || body == nullptr || !body->isInWorld()) continue;
        const btVector3& at = body->getWorldTransform().getOrigin();
        const btVector3& velocity = body->getLinearVelocity();
        bodies.push_back(body);
        positions.emplace_back(at.x(), at.y(), at.z());
        velocities.emplace_back(velocity.x(), velocity.y(), velocity.z());
    }
    if (separateBodies(positions, velocities, Human::kCapsuleRadius, seconds) == 0) return;
    for (size_t i = 0; i < bodies.size(); ++i) {
        const btVector3& before = bodies[i]->getLinearVelocity();
        if (before.x() == velocities[i].x && before.z() == velocities[i].z) continue;
        bodies[i]->setLinearVelocity(btVector3(velocities[i].x, before.y(), velocities[i].z));
        bodies[i]->activate(true);
    }
}

void steer(const std::vector<Unit*>& units, float seconds) {
    for (Unit* unit : units) unit->walk().steer(*unit, seconds);
    makeWay(units);
    for (Unit* unit : units) unit->carryOnQueue();
    if (!UnitWalk::carriedContacts()) separateCarried(units, seconds);
}

}  // namespace

void steerUnits(GameWorld& world, float seconds) {
    const std::vector<Unit*> units = unitsOf(world);
    enterCrowd(world, units).update(seconds);
    steer(units, seconds);
}

void startCrowdStep(GameWorld& world, float seconds) { enterCrowd(world, unitsOf(world)).startUpdate(seconds); }

void steerAfterCrowdStep(GameWorld& world, float seconds) {
    world.crowd().waitForUpdate();
    // Afresh: the fights beside the step may have removed the dead whose time had come.
    steer(unitsOf(world), seconds);
}

}  // namespace halvo
