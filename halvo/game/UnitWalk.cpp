/*
 * Steers units along their paths by setting the velocities of their Bullet bodies. A new order or
 * path resets the progress measurement; a walking step then skips the points already reached,
 * measures progress towards the next one, and either sets new velocities, asks for another path or
 * gives up. Arriving and stopping halt the body once and end in Idle, after which steering leaves
 * it alone.
 */
#include "halvo/game/UnitWalk.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <limits>

#include "halvo/game/GameWorld.h"
#include "halvo/game/Unit.h"
#include "orvel/navigation/NavigationMeshGeometry.h"

namespace halvo {

namespace {

constexpr float kNoDistance = std::numeric_limits<float>::max();
// Shortest frame the final approach divides by, so that a zero-length frame gives no infinite speed.
constexpr float kMinimumFrameSeconds = 1.0e-3f;

// Height is ignored, so that an offset between the unit's origin and the path's surface cannot
// keep it from arriving.
float horizontalDistance(const glm::vec3& a, const glm::vec3& b) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

// The angle about +Y that turns the soldier's front (its -Z) onto the horizontal direction (x, z).
float yawFacing(float x, float z) { return std::atan2(-x, -z); }

// Brings a difference of two yaws into -pi to pi, so the unit turns the short way: from -3.0 to
// 3.0 gives 6.0, which becomes about -0.28.
float wrapAngle(float angle) {
    const float pi = glm::pi<float>();
    while (angle > pi) angle -= 2.0f * pi;
    while (angle < -pi) angle += 2.0f * pi;
    return angle;
}

// No horizontal motion and no turning; gravity keeps the vertical part, so the body can settle.
void halt(btRigidBody& body) {
    const btVector3 velocity = body.getLinearVelocity();
    body.setLinearVelocity(btVector3(0.0f, velocity.y(), 0.0f));
    body.setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
}

}  // namespace

void UnitWalk::restart(const orvel::NavigationPath& path) {
    nextPoint_ = 0;
    bestDistance_ = kNoDistance;
    stalledSeconds_ = 0.0f;
    // An empty path leads to Stopping rather than Idle, so that a unit already moving is halted
    // instead of gliding on.
    state_ = path.pointCount > 0 ? WalkState::Walking : WalkState::Stopping;
}

void UnitWalk::follow(const glm::vec3& target, const orvel::NavigationPath& path) {
    target_ = target;
    repaths_ = 0;
    hasKeptOrder_ = false;
    restart(path);
}

void UnitWalk::resume(const orvel::NavigationPath& path) { restart(path); }

void UnitWalk::keep(const glm::vec3& target) {
    keptOrder_ = target;
    hasKeptOrder_ = true;
}

void UnitWalk::steer(Unit& unit, float seconds) {
    // Comes before the state check, so that an idle unit can also take up its kept order.
    if (hasKeptOrder_ && unit.navigationMeshLoaded()) unit.moveTo(keptOrder_);
    if (state_ != WalkState::Walking && state_ != WalkState::Stopping) return;
    RigidBodyImpl* component = unit.rigidBody();
    btRigidBody* body = component != nullptr ? component->body() : nullptr;
    if (body == nullptr || unit.transform() == nullptr) return;
    if (state_ == WalkState::Stopping) {
        halt(*body);
        state_ = WalkState::Idle;
        return;
    }

    const orvel::NavigationPath& path = unit.path();
    const int pointCount = std::min(path.pointCount, int(path.points.size()));
    const glm::vec3 position((*unit.transform()->getWorldMatrix())[3]);
    // One step may pass several close points; each restarts the stall measurement, as distances to
    // different points cannot be compared.
    while (nextPoint_ < pointCount && horizontalDistance(position, path.points[size_t(nextPoint_)]) <= kArrivalRadius) {
        ++nextPoint_;
        bestDistance_ = kNoDistance;
        stalledSeconds_ = 0.0f;
    }
    if (nextPoint_ >= pointCount) {
        halt(*body);
        state_ = WalkState::Idle;
        return;
    }

    const glm::vec3& point = path.points[size_t(nextPoint_)];
    const float distance = horizontalDistance(position, point);
    // The best distance moves only on real progress, so slow steps add up: from 2.00, 1.97 still
    // counts as stalled, but 1.94 does not.
    if (distance < bestDistance_ - kProgressStep || bestDistance_ == kNoDistance) {
        bestDistance_ = distance;
        stalledSeconds_ = 0.0f;
    } else {
        stalledSeconds_ += seconds;
    }
    if (stalledSeconds_ >= kStallSeconds) {
        // Tries are counted per order and progress does not give them back: the fourth stall ends
        // the walk.
        if (repaths_ >= kMaxRepaths) {
            halt(*body);
            state_ = WalkState::GaveUp;
            return;
        }
        ++repaths_;
        unit.repath();
        return;
    }

    // The loop above left only points beyond the arrival radius, so this does not divide by zero.
    const float dx = (point.x - position.x) / distance, dz = (point.z - position.z) / distance;
    // For example, 0.3 units from the last point in a 0.2 second frame, the speed drops from 3 to
    // 1.5.
    float speed = kWalkSpeed;
    // The last point is approached without overshooting it in a long frame.
    if (nextPoint_ == pointCount - 1) speed = std::min(speed, distance / std::max(seconds, kMinimumFrameSeconds));
    const btVector3 velocity = body->getLinearVelocity();
    body->setLinearVelocity(btVector3(dx * speed, velocity.y(), dz * speed));

    const btVector3 front = -body->getWorldTransform().getBasis().getColumn(2);
    const float turn = wrapAngle(yawFacing(dx, dz) - yawFacing(front.x(), front.z()));
    // Turns above 1.8 radians hit the limit (12 times 0.15); smaller ones slow down as the unit
    // comes round.
    const float rate = std::clamp(turn / kTurnSeconds, -kMaxTurnRate, kMaxTurnRate);
    body->setAngularVelocity(btVector3(0.0f, rate, 0.0f));
    // Bullet does not wake a sleeping body when its velocity is set, so it is activated here.
    body->activate(true);
}

void steerUnits(GameWorld& world, float seconds) {
    const uint16_t count = world.objectCount();
    const uint16_t* slots = world.denseSlots();
    for (uint16_t i = 0; i < count; ++i) {
        if (auto* unit = dynamic_cast<Unit*>(world.objectAt(slots[i]))) unit->walk().steer(*unit, seconds);
    }
}

}  // namespace halvo
