#pragma once

// Units: game objects that belong to a side, have a physics body (the view draws them and lets the
// player pick them: halvo/view/ObjectLooks.h), compute paths on the navigation mesh and walk them (UnitWalk.h), and
// fight (Fights.h): they have health, fire at enemies, take attack orders and die. `Human` is the one kind of unit: a
// soldier.
//
// A dead unit stays in the world for a while as a body that may tip over; it can no longer be picked,
// ordered or targeted, and every order to it does nothing.

#include <glm/vec3.hpp>
#include <memory>
#include <vector>

#include "halvo/ecs/RigidBodyComponentManager.h"
#include "halvo/resources/CollisionShapeManager.h"
#include "halvo/resources/NavigationMeshManager.h"
#include "halvo/sim/Fights.h"
#include "halvo/sim/GameObject.h"
#include "halvo/sim/UnitWalk.h"
#include "orvel/navigation/NavigationMeshGeometry.h"

namespace halvo {

enum UnitFaction : uint32_t { GoodGuys = 0, BadGuys = 1 };
inline constexpr uint32_t kFactionCount = 2;
// The side the player commands.
inline constexpr UnitFaction kPlayerFaction = GoodGuys;

class Unit : public GameObject {
public:
    Unit(GameWorld* world, CollisionShapeManager::ResourcePtr collisionShape,
         NavigationMeshManager::ResourcePtr navigationMesh, const glm::vec3& centerOfMassOffset, UnitFaction faction);
    ~Unit() override;

    static constexpr int kMaxHealth = 100;
    static constexpr size_t kMaxQueuedMoves = 16;

    UnitFaction faction() const { return faction_; }
    bool isEnemy(const Unit& other) const { return other.faction_ != faction_; }
    // Computes the path from the unit's position to `point` and walks it, replacing the previous
    // order (an attack too); does nothing while the navigation mesh has not loaded.
    void moveTo(const glm::vec3& point);
    // The same, but an order given before the navigation mesh has loaded is kept and carried out once
    // it has (the order missions give).
    void orderMoveTo(const glm::vec3& point);
    // Computes the path to the current order's point again from where the unit stands, without
    // starting the order's tries again.
    void repath();
    bool navigationMeshLoaded() const;
    // Walks towards `point` as part of the current order, which stays (an attack's approach).
    void approach(const glm::vec3& point);

    int health() const { return health_; }
    int maxHealth() const { return kMaxHealth; }
    bool alive() const { return health_ > 0; }
    // Clamped to 0 … kMaxHealth; reaching 0 kills the unit, with `killer` (may be null) reported as its
    // killer and the body pushed along `push` (a horizontal direction, or zero). A dead unit's health
    // stays 0.
    void setHealth(int health, Unit* killer = nullptr, const glm::vec3& push = glm::vec3(0.0f));
    // An attack order on an enemy: walk until it is in range with a line of sight, then fire at it
    // until it dies. Does nothing for a unit that is not a living enemy.
    void attack(Unit* target);
    // Drops the order: no target, no path, no queued moves, no holding; the unit stands where it is.
    void stop();
    // Stops and holds its place until the next move order: it walks nowhere, and an attack order makes
    // it fire at its target only from where it stands.
    void hold();
    bool holding() const { return holding_; }
    // A move after the current order (the player's Shift + right click): a unit with nothing to finish
    // walks there at once, any other walks there when its current walk ends. Any other order drops the
    // queue. At most kMaxQueuedMoves wait; further ones are ignored.
    void queueMove(const glm::vec3& point);
    const std::vector<glm::vec3>& queuedMoves() const { return queuedMoves_; }
    // Once a frame after the units have steered: a unit whose walk has ended (arrived or gave up) and
    // that has no attack to carry out starts its next queued move.
    void carryOnQueue();
    // Whether the unit may step aside for a walker of its side (MakingWay.h): it stands with nothing to
    // carry out (no attack, no holding, no kept order, no moves of its own queued), or it already made
    // way and has not gone back yet.
    bool canMakeWay() const;
    // Steps aside to `aside`, its place kept as its one queued move; a unit that already made way keeps
    // the place it stood at first. Any order drops the way and the place.
    void makeWay(const glm::vec3& aside);
    bool makingWay() const { return makingWay_; }
    // Walks back to the place it made way from; once it stands there, or after kMaxWayBackTries walks that
    // ended short of it, it has made way and stands.
    void returnFromWay();
    UnitFight& fight() { return fight_; }
    const UnitFight& fight() const { return fight_; }
    // The point shots leave from and aim at: kChestHeight above the feet.
    glm::vec3 chest() const;
    // Where the unit's feet are.
    glm::vec3 position() const;

    // The last computed path: its corridor and the corners of its straight path.
    const orvel::NavigationPath& path() const { return *path_; }
    // Where the last path query started and ended, on the navigation mesh it ran on (for the view,
    // which draws the query's points: halvo/view/PathDrawing.h).
    const glm::vec3& pathFrom() const { return pathFrom_; }
    const glm::vec3& pathTo() const { return pathTo_; }
    const NavigationMeshManager::ResourcePtr& navigationMesh() const { return navigationMesh_; }
    bool hasPath() const { return path_ != nullptr; }
    UnitWalk& walk() { return walk_; }
    const UnitWalk& walk() const { return walk_; }
    RigidBodyImpl* rigidBody() const { return rigidBody_.get(); }

protected:
    void releaseComponents() override;

private:
    // The path query into the path record; false when it could not run (no navigation mesh yet).
    bool computePath(const glm::vec3& point);
    // Starts a walk to `point`, or keeps it for when the navigation mesh has loaded; leaves the queue.
    void startWalk(const glm::vec3& point);
    void die(Unit* killer, const glm::vec3& push);

    CollisionShapeManager::ResourcePtr collisionShape_;
    NavigationMeshManager::ResourcePtr navigationMesh_;
    std::shared_ptr<RigidBodyImpl> rigidBody_;
    std::unique_ptr<orvel::NavigationPath> path_;
    // Where the last path query started and ended.
    glm::vec3 pathFrom_{0.0f};
    glm::vec3 pathTo_{0.0f};
    UnitFaction faction_;
    int health_ = kMaxHealth;
    bool holding_ = false;
    std::vector<glm::vec3> queuedMoves_;
    // Stepped aside for a walker; the queue holds the place to go back to.
    bool makingWay_ = false;
    int wayBackTries_ = 0;
    UnitWalk walk_;
    UnitFight fight_;
};

// The object as a unit, or null when it is none.
inline Unit* asUnit(GameObject* object) {
    return object != nullptr && object->isUnit() ? static_cast<Unit*>(object) : nullptr;
}
inline const Unit* asUnit(const GameObject* object) {
    return object != nullptr && object->isUnit() ? static_cast<const Unit*>(object) : nullptr;
}

// A soldier: a Y capsule of radius 0.25 and height 1.2 whose centre sits 0.85 above
// the feet, mass 1, on the "default/humans" navigation mesh. It may turn about the vertical axis only,
// so it stays standing on slopes.
class Human final : public Unit {
public:
    static constexpr float kCapsuleRadius = 0.25f;
    static constexpr float kCapsuleHeight = 1.2f;
    static constexpr glm::vec3 kCenterOfMassOffset{0.0f, 0.85f, 0.0f};

    Human(GameWorld* world, UnitFaction faction);

private:
    struct Resources {
        NavigationMeshManager::ResourcePtr navigationMesh;
        CollisionShapeManager::ResourcePtr capsule;
    };
    // Requested in this order: the navigation mesh, the capsule.
    static Resources request(GameWorld* world);
    Human(GameWorld* world, UnitFaction faction, Resources resources);
};

}  // namespace halvo
