#pragma once

// Units walking their paths in the world's crowd (orvel/navigation/NavigationCrowd.h). Every unit that
// stands on the navigation mesh has an agent there, so that walking units steer around it before they
// touch it. A unit's path is the corners of the straight path along its corridor; an order hands the
// corridor to the unit's agent. Every tick each agent is told where its unit's body stands and the
// crowd steps (in the simulation's tick on its own thread, see `startCrowdStep`); then each walking unit's
// body gets its agent's horizontal velocity and a turn about the vertical axis towards where it
// walks, for the next physics steps. The crowd never moves a body.
// The body of a living unit is carried: it has no gravity and no contact with the terrain's tiles
// (thousands of capsules on the height field, sliding or standing, are most of what physics costs), and
// its vertical velocity holds its feet on the terrain's surface; it collides with every other body but
// the other carried ones (pairs of soldiers touching soldiers were most of what was left of physics in a
// battle), which are kept apart instead: the crowd steers them round each other, and after steering those
// that would still overlap are pushed apart (BodySeparation.h). A unit that stands keeps no velocity from
// one tick to the next, as the ground's friction would take it: another body or a push apart moves it
// aside, and it stops once the push ends. A unit is carried from the
// tick after it enters the world (it falls onto the ground from where a mission placed it at the climbing
// speed), and stands on the terrain under gravity again when it dies. A corner counts as passed within the arrival
// radius or once the unit is nearer the corner after it than that corner is; within the arrival radius of the last one
// the unit stops, and also a little further out when the crowd holds it there (neighbours stand at or round its place).
// A unit that comes no closer to its next corner for the stall time asks for a new path from where it stands, and after
// the last of its tries gives up and stops. A unit whose agent is gone (the mesh was loaded again or rebuilt) joins the
// crowd again where it stands and asks for a new path; one that stands where the mesh has no polygon gives up and
// stops.
//
// Threading: application thread only, like the units themselves.

#include <glm/vec3.hpp>

#include "orvel/navigation/NavigationCrowd.h"

class btRigidBody;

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
// The agent a soldier-sized unit has in the crowd: its capsule's radius and a margin, so that walkers
// pass with a hand's breadth between them.
inline constexpr orvel::NavigationAgentShape kUnitAgentShape{0.3f, 1.7f, kWalkSpeed, 24.0f};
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
    // A saved walk's values, before its order is given again (GameSave.h): the state of a walk that has
    // ended (Idle or GaveUp), the point of its last order and of the last order kept, which stay after
    // the order and which the hashes hold.
    void restoreSaved(WalkState ended, const glm::vec3& target, const glm::vec3& keptOrder) {
        state_ = ended;
        target_ = target;
        keptOrder_ = keptOrder;
    }
    // No order and no path: the unit halts in the next steering step.
    void stop() {
        hasKeptOrder_ = false;
        state_ = WalkState::Stopping;
    }
    // No order and no path, at once; the body is no longer carried, and the caller halts it (a unit
    // that dies).
    void clear(Unit& unit);

    // Before the crowd steps: `unit`, whose walk this is, joins `crowd` when it has no agent there,
    // tells its agent where its body stands and hands over a new path.
    void enterCrowd(Unit& unit, orvel::NavigationCrowd& crowd);
    // Drops the unit's agent; the unit stays out of the crowd until its next order (a dead unit, a
    // unit leaving the world).
    void leaveCrowd(orvel::NavigationCrowd& crowd);
    // After the crowd has stepped: one tick of steering for `unit`; `seconds` is the tick's game time.
    void steer(Unit& unit, float seconds);

    WalkState state() const { return state_; }
    bool walking() const { return state_ == WalkState::Walking; }
    const glm::vec3& target() const { return target_; }
    // Index of the path corner the unit walks to.
    int nextPoint() const { return nextPoint_; }
    // New paths asked for since the order.
    int repaths() const { return repaths_; }
    bool hasKeptOrder() const { return hasKeptOrder_; }
    const glm::vec3& keptOrder() const { return keptOrder_; }
    const orvel::NavigationAgent& agent() const { return agent_; }
    bool carried() const { return carried_; }

    // Whether standing units are carried too (the default); off, only walking ones are, and a unit stands
    // on the terrain under gravity until it walks and once its walk ends. For the benchmark that weighs the
    // two in one process; application thread only.
    static void setStandCarried(bool carried) { standCarried_ = carried; }
    // Whether carried bodies also collide with each other in physics (off unless switched on, as they did
    // before); for the benchmarks that weigh the two in one process. Takes effect for bodies carried from
    // then on; application thread only.
    static void setCarriedContacts(bool on) { carriedContacts_ = on; }
    static bool carriedContacts() { return carriedContacts_; }
    // The collision filter of a carried body: its own group, and a mask without the terrain's tiles and,
    // unless `setCarriedContacts` is on, without the other carried bodies.
    static constexpr int kCarriedGroup = 32;
    static int carriedMask();

private:
    void restart(const orvel::NavigationPath& path);
    // Stops the body and the agent and ends the walk in `state`.
    void finish(Unit& unit, WalkState state);
    // Carried or not: see the walking bodies' description above.
    void carry(Unit& unit, btRigidBody& body, bool carried);
    // One tick of a carried body that stands.
    void stand(Unit& unit, btRigidBody& body);

    WalkState state_ = WalkState::Idle;
    glm::vec3 target_{0.0f};
    int nextPoint_ = 0;
    float bestDistance_ = 0.0f;
    float stalledSeconds_ = 0.0f;
    int repaths_ = 0;
    bool hasKeptOrder_ = false;
    glm::vec3 keptOrder_{0.0f};
    orvel::NavigationAgent agent_;
    // The path has not been handed to the agent yet.
    bool handOver_ = false;
    // Left the crowd on purpose: joins again only with the next order.
    bool outOfCrowd_ = false;
    // The body is carried along the ground.
    bool carried_ = false;
    static bool standCarried_;
    static bool carriedContacts_;
};

// One step of steering for every unit of the world: the crowd follows the world's navigation mesh,
// every unit enters it, it steps, every unit steers.
void steerUnits(GameWorld& world, float seconds);
// The same in two halves with the crowd's step on its own thread between them, for the simulation's
// tick: `startCrowdStep` enters every unit into the crowd where its body stands (a new order hands its
// path over) and starts the step; `steerAfterCrowdStep` waits for it, then every unit steers with its
// velocity (a unit told to stop halts) and carries on with its queue, for the tick's physics steps. A
// unit ordered between the halves (an attacker's approach) walks straight at its next corner until the
// next tick's crowd has its path.
void startCrowdStep(GameWorld& world, float seconds);
void steerAfterCrowdStep(GameWorld& world, float seconds);

}  // namespace halvo
