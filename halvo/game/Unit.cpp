/*
 * Assembles a unit from its mesh, selection and physics components, and computes the path it is to
 * walk. The components are created for the unit's entity in the constructor and let go in
 * releaseComponents, after which path requests and path drawing do nothing. A human is a unit
 * whose resources are requested from the engine's managers first and then moved into the base
 * constructor.
 */
#include "halvo/game/Unit.h"

#include <btBulletDynamicsCommon.h>

#include "halvo/game/GameWorld.h"
#include "orvel/core/DebugLineRenderer.h"
#include "orvel/core/EngineContext.h"
#include "orvel/navigation/NavigationDebugDraw.h"

namespace halvo {

namespace {
// Bullet treats a body of mass zero as static, so this must stay above zero for units to move.
constexpr float kUnitMass = 1.0f;
}  // namespace

Unit::Unit(GameWorld* world, CollisionShapeManager::ResourcePtr collisionShape, MeshManager::ResourcePtr mesh,
           ShaderProgramManager::ResourcePtr program, NavigationMeshManager::ResourcePtr navigationMesh,
           const glm::vec3& centerOfMassOffset, UnitFaction faction)
    : GameObject(world),
      collisionShape_(std::move(collisionShape)),
      navigationMesh_(std::move(navigationMesh)),
      faction_(faction) {
    orvel::EngineContext& engine = world->engine();
    // The mesh is copied here and moved only in the next call, since both components need it;
    // swapping the two would hand the renderer an empty pointer.
    meshRenderer_ = engine.meshRenderers()->create(entity(), mesh, std::move(program));
    meshSelectable_ = engine.meshSelectables()->create(entity(), std::move(mesh), true);
    rigidBody_ = engine.rigidBodies()->create(entity(), collisionShape_, kUnitMass, centerOfMassOffset);
    path_ = std::make_unique<orvel::NavigationPath>(orvel::NavigationPath::kDefaultPolygons,
                                                    orvel::NavigationPath::kDefaultPoints);
}

Unit::~Unit() = default;

void Unit::releaseComponents() {
    path_.reset();
    // The body goes before the collision shape, because a Bullet body keeps only a plain pointer
    // to its shape.
    rigidBody_.reset();
    meshSelectable_.reset();
    meshRenderer_.reset();
    navigationMesh_.reset();
    collisionShape_.reset();
    GameObject::releaseComponents();
}

void Unit::moveTo(const glm::vec3& point) {
    if (!navigationMesh_ || !path_ || transform() == nullptr) return;
    // The local shared pointer keeps the geometry alive during the search. Without geometry the
    // previous path stays as it was.
    const std::shared_ptr<orvel::NavigationMeshGeometry> geometry = navigationMesh_->value();
    if (!geometry) return;
    const glm::mat4& world = *transform()->getWorldMatrix();
    // Column 3 of the world matrix is the translation, so the path starts where the unit stands
    // now.
    orvel::findPath(*path_, *geometry, glm::vec3(world[3]), point);
}

void Unit::drawPath(orvel::DebugLineRenderer& lines) const {
    if (path_) orvel::drawNavigationPath(*path_, lines);
}

Human::Resources Human::request(GameWorld* world) {
    orvel::EngineContext& engine = world->engine();
    Resources r;
    r.navigationMesh = engine.navigationMeshManager()->get("default/humans");
    r.program = engine.shaderProgramManager()->get("vs_debug_fill_instancing", "fs_debug_fill_instancing");
    r.mesh = engine.meshManager()->get("Soldier");
    r.capsule = engine.collisionShapeManager()->getCapsule(kCapsuleRadius, kCapsuleHeight);
    return r;
}

Human::Human(GameWorld* world, UnitFaction faction) : Human(world, faction, request(world)) {}

Human::Human(GameWorld* world, UnitFaction faction, Resources r)
    : Unit(world, std::move(r.capsule), std::move(r.mesh), std::move(r.program), std::move(r.navigationMesh),
           kCenterOfMassOffset, faction) {
    // Soldiers turn about the vertical axis only; otherwise they topple on slopes.
    if (RigidBodyImpl* body = rigidBody(); body != nullptr && body->body() != nullptr) {
        // Bullet scales angular impulses by this factor on each axis: y passes in full, x and z
        // are cancelled.
        body->body()->setAngularFactor(btVector3(0.0f, 1.0f, 0.0f));
    }
}

}  // namespace halvo
