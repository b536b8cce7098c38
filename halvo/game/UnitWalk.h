#pragma once

// Units walking their paths. A unit with a path gets, every frame before the physics step, a
// horizontal velocity towards its next path point (gravity keeps the vertical part) and a turn about
// the vertical axis towards where it walks. A point counts as reached within the arrival radius; at
// the last one the unit stops. A unit that comes no closer to its next point for the stall time asks
// for a new path from where it stands, and after the last of its tries gives up and stops.
//
// Threading: application thread only, like the units themselves.

#include <glm/vec3.hpp>

namespace orvel {
struct NavigationPath;
}

namespace halvo {

class GameWorld;
class Unit;

// Walking speed, world units per second.
inline constexpr float kWalkSpeed = 3.0f;
// Horizontal distance within which a path point counts as reached.
inline constexpr float kArrivalRadius = 0.25f;
// A unit that makes no progress for this long asks for a new path.
inline constexpr float kStallSeconds = 1.0f;
// New paths a stalled unit asks for before it gives up.
inline constexpr int kMaxRepaths = 3;
// Coming at least this much closer to the next point counts as progress.
inline constexpr float kProgressStep = 0.05f;
// Time constant of turning to face the walking direction, and the fastest turn (radians per second).
inline constexpr float kTurnSeconds = 0.15f;
inline constexpr float kMaxTurnRate = 12.0f;

// What a unit is doing with its path.
enum class WalkState {
    Idle,      // no order, or arrived
    Walking,   // following its path
    Stopping,  // stops in the next steering step (an order without a path)
    GaveUp,    // stalled after its last try; stands still until the next order
};

// One unit's walking state. The path itself is the unit's path record.
class UnitWalk {
public:
    // A new order towards `target` along the freshly computed `path`: the tries start again.
    void follow(const glm::vec3& target, const orvel::NavigationPath& path);
    // The same order along a path computed again after a stall; the tries go on.
    void resume(const orvel::NavigationPath& path);
    // An order to carry out once the navigation mesh has loaded.
    void keep(const glm::vec3& target);
    void dropKeptOrder() { hasKeptOrder_ = false; }
    // No order and no path: the unit halts in the next steering step.
    void stop() {
        hasKeptOrder_ = false;
        state_ = WalkState::Stopping;
    }
    // No order and no path, at once; the caller halts the body (a unit that dies).
    void clear() {
        hasKeptOrder_ = false;
        state_ = WalkState::Idle;
    }

    // One frame of steering for `unit`, whose walk this is; `seconds` is the frame's duration.
    void steer(Unit& unit, float seconds);

    WalkState state() const { return state_; }
    bool walking() const { return state_ == WalkState::Walking; }
    const glm::vec3& target() const { return target_; }
    // Index of the path point the unit walks to.
    int nextPoint() const { return nextPoint_; }
    // New paths asked for since the order.
    int repaths() const { return repaths_; }
    bool hasKeptOrder() const { return hasKeptOrder_; }
    const glm::vec3& keptOrder() const { return keptOrder_; }

private:
    void restart(const orvel::NavigationPath& path);

    WalkState state_ = WalkState::Idle;
    glm::vec3 target_{0.0f};
    int nextPoint_ = 0;
    float bestDistance_ = 0.0f;
    float stalledSeconds_ = 0.0f;
    int repaths_ = 0;
    bool hasKeptOrder_ = false;
    glm::vec3 keptOrder_{0.0f};
};

// One frame of steering for every unit of the world, before the physics step.
void steerUnits(GameWorld& world, float seconds);

}  // namespace halvo
