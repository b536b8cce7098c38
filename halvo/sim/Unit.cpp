#include "halvo/sim/Unit.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/MakingWay.h"

namespace halvo {

namespace {
constexpr float kUnitMass = 1.0f;
// How far above its centre of mass a dying unit's body is pushed, so that it tips over.
constexpr float kDeathPushHeight = 0.5f;
// A straight path has at most one corner per polygon of its corridor, and its end.
constexpr int kPathCorners = orvel::NavigationPath::kDefaultPolygons + 1;
}  // namespace

Unit::Unit(GameWorld* world, CollisionShapeManager::ResourcePtr collisionShape,
           NavigationMeshManager::ResourcePtr navigationMesh, const glm::vec3& centerOfMassOffset, UnitFaction faction)
    : GameObject(world),
      collisionShape_(std::move(collisionShape)),
      navigationMesh_(std::move(navigationMesh)),
      faction_(faction) {
    markUnit();
    rigidBody_ = world->services().rigidBodies->create(entity(), collisionShape_, kUnitMass, centerOfMassOffset);
    path_ = std::make_unique<orvel::NavigationPath>(orvel::NavigationPath::kDefaultPolygons, kPathCorners);
}

Unit::~Unit() = default;

void Unit::releaseComponents() {
    walk_.dropKeptOrder();
    if (world() != nullptr) walk_.leaveCrowd(world()->crowd());
    path_.reset();
    rigidBody_.reset();
    navigationMesh_.reset();
    collisionShape_.reset();
    GameObject::releaseComponents();
}

bool Unit::computePath(const glm::vec3& point) {
    if (!navigationMesh_ || !path_ || transform() == nullptr) return false;
    const std::shared_ptr<orvel::NavigationMeshGeometry> geometry = navigationMesh_->value();
    if (!geometry) return false;
    pathFrom_ = glm::vec3((*transform()->getWorldMatrix())[3]);
    pathTo_ = point;
    orvel::findStraightPath(*path_, *geometry, pathFrom_, pathTo_);
    return true;
}

void Unit::moveTo(const glm::vec3& point) {
    if (!alive()) return;
    fight_.target = 0;
    holding_ = false;
    queuedMoves_.clear();
    makingWay_ = false;
    if (computePath(point)) walk_.follow(point, *path_);
}

void Unit::orderMoveTo(const glm::vec3& point) {
    if (!alive()) return;
    if (navigationMeshLoaded()) {
        moveTo(point);
    } else if (!retired()) {
        fight_.target = 0;
        holding_ = false;
        queuedMoves_.clear();
        makingWay_ = false;
        walk_.keep(point);
    }
}

void Unit::startWalk(const glm::vec3& point) {
    if (navigationMeshLoaded()) {
        if (computePath(point)) walk_.follow(point, *path_);
    } else if (!retired()) {
        walk_.keep(point);
    }
}

void Unit::queueMove(const glm::vec3& point) {
    if (!alive() || retired()) return;
    if (makingWay_) {
        // The player's queue replaces the way back to the place it stepped aside from.
        makingWay_ = false;
        queuedMoves_.clear();
    }
    const bool busy = fight_.target != 0 || walk_.walking() || walk_.hasKeptOrder();
    if (!busy || holding_) {
        orderMoveTo(point);
    } else if (queuedMoves_.size() < kMaxQueuedMoves) {
        queuedMoves_.push_back(point);
    }
}

void Unit::carryOnQueue() {
    // One that made way goes back when the way is clear (MakingWay.h).
    if (queuedMoves_.empty() || makingWay_ || !alive() || fight_.target != 0 || walk_.walking() ||
        walk_.hasKeptOrder() || walk_.state() == WalkState::Stopping) {
        return;
    }
    const glm::vec3 next = queuedMoves_.front();
    queuedMoves_.erase(queuedMoves_.begin());
    startWalk(next);
}

bool Unit::canMakeWay() const {
    return alive() && !retired() && !holding_ && fight_.target == 0 && !walk_.walking() &&
           walk_.state() != WalkState::Stopping && !walk_.hasKeptOrder() && (queuedMoves_.empty() || makingWay_);
}

void Unit::makeWay(const glm::vec3& aside) {
    if (!canMakeWay() || !navigationMeshLoaded()) return;
    if (!makingWay_) {
        // Its place: the point of its last order where it stands near it (held a little short of it by
        // its neighbours, or there), else where it stands.
        const glm::vec3 at = position(), ordered = walk_.target();
        const float dx = ordered.x - at.x, dz = ordered.z - at.z;
        const bool nearOrder = dx * dx + dz * dz <= kMakeWayOrderedPlaceReach * kMakeWayOrderedPlaceReach;
        queuedMoves_.assign(1, nearOrder ? ordered : at);
        makingWay_ = true;
        wayBackTries_ = 0;
    }
    if (computePath(aside)) walk_.follow(aside, *path_);
}

void Unit::returnFromWay() {
    if (!makingWay_ || queuedMoves_.empty() || walk_.walking()) return;
    const glm::vec3 place = queuedMoves_.front();
    const glm::vec3 at = position();
    const float dx = place.x - at.x, dz = place.z - at.z;
    if (dx * dx + dz * dz <= kMakeWayBackRadius * kMakeWayBackRadius || wayBackTries_ >= kMaxWayBackTries) {
        // Back, or kept off its place by those who stand there now: it stays where it got to.
        makingWay_ = false;
        wayBackTries_ = 0;
        queuedMoves_.clear();
        return;
    }
    ++wayBackTries_;
    startWalk(place);
}

void Unit::approach(const glm::vec3& point) {
    if (alive() && computePath(point)) walk_.follow(point, *path_);
}

glm::vec3 Unit::position() const {
    return transform() != nullptr ? glm::vec3((*transform()->getWorldMatrix())[3]) : glm::vec3(0.0f);
}

glm::vec3 Unit::chest() const { return position() + glm::vec3(0.0f, kChestHeight, 0.0f); }

void Unit::setHealth(int health, Unit* killer, const glm::vec3& push) {
    if (!alive() || retired()) return;
    health_ = std::clamp(health, 0, kMaxHealth);
    if (health_ == 0) die(killer, push);
}

void Unit::attack(Unit* target) {
    if (!alive() || retired() || target == nullptr || target == this || !isEnemy(*target) || !target->alive() ||
        target->retired()) {
        return;
    }
    if (fight_.target == target->entityId()) return;
    queuedMoves_.clear();
    makingWay_ = false;
    walk_.stop();
    fight_.target = target->entityId();
}

void Unit::stop() {
    if (!alive() || retired()) return;
    fight_.target = 0;
    holding_ = false;
    queuedMoves_.clear();
    makingWay_ = false;
    walk_.stop();
}

void Unit::hold() {
    if (!alive() || retired()) return;
    stop();
    holding_ = true;
}

void Unit::die(Unit* killer, const glm::vec3& push) {
    walk_.clear(*this);
    queuedMoves_.clear();
    holding_ = false;
    // A body that has fallen is no obstacle the crowd steers round.
    walk_.leaveCrowd(world()->crowd());
    fight_ = UnitFight{};
    // The view takes it out of the picking pass: no longer selectable.
    world()->noteObjectChange(ObjectChange::Kind::Died, entityId());
    if (btRigidBody* body = rigidBody_ ? rigidBody_->body() : nullptr) {
        body->setLinearVelocity(btVector3(0.0f, body->getLinearVelocity().y(), 0.0f));
        body->setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
        body->setAngularFactor(btVector3(1.0f, 1.0f, 1.0f));
        body->applyImpulse(btVector3(push.x, push.y, push.z) * kDeathPush, btVector3(0.0f, kDeathPushHeight, 0.0f));
        body->activate(true);
    }
    world()->reportKill(this, killer);
    world()->events().add({WorldEvent::Kind::Death, faction(), position()});
}

void Unit::repath() {
    if (computePath(walk_.target())) walk_.resume(*path_);
}

bool Unit::navigationMeshLoaded() const { return navigationMesh_ && navigationMesh_->value() != nullptr; }

Human::Resources Human::request(GameWorld* world) {
    const SimServices& services = world->services();
    Resources r;
    // The world's: the mesh of the terrain the mission chose.
    r.navigationMesh = world->navigationMesh();
    r.capsule = services.collisionShapes->getCapsule(kCapsuleRadius, kCapsuleHeight);
    return r;
}

Human::Human(GameWorld* world, UnitFaction faction) : Human(world, faction, request(world)) {}

Human::Human(GameWorld* world, UnitFaction faction, Resources r)
    : Unit(world, std::move(r.capsule), std::move(r.navigationMesh), kCenterOfMassOffset, faction) {
    // Soldiers turn about the vertical axis only; otherwise they topple on slopes.
    if (RigidBodyImpl* body = rigidBody(); body != nullptr && body->body() != nullptr) {
        body->body()->setAngularFactor(btVector3(0.0f, 1.0f, 0.0f));
    }
}

}  // namespace halvo
