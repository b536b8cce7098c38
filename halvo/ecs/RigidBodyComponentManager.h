#pragma once

#include <btBulletDynamicsCommon.h>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

#include "halvo/ecs/ComponentManager.h"
#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/resources/CollisionShapeManager.h"
#include "orvel/physics/PhysicsWorld.h"

namespace halvo {

class RigidBodyComponentManager;
struct RigidBodyImpl;
extern const char RigidBodyComponentName[];

// Keeps a body's pose and its entity's world matrix in step. The plain variant uses the entity's pose
// as the body's; the offset variant puts the body's origin at the entity's pose applied to the centre
// of mass offset.
class EntityMotionState : public btMotionState {
public:
    EntityMotionState(RigidBodyImpl* owner, const glm::mat4& matrix);
    ~EntityMotionState() override = default;

    void getWorldTransform(btTransform& transform) const override;
    void setWorldTransform(const btTransform& transform) override;
    virtual const glm::mat4* getMatrix();
    virtual void setFromMatrix(const glm::mat4& matrix);

    const btTransform& transform() const { return transform_; }

protected:
    // The entity's origin for the current body transform.
    virtual btVector3 entityOrigin() const { return transform_.getOrigin(); }
    // The body's origin for an entity pose.
    virtual btVector3 bodyOrigin(const glm::mat4& matrix) const;

    btTransform transform_;
    glm::mat4 matrix_;
    bool matrixDirty_ = false;
    // Bullet hands every moving body its pose once per step, thousands of them: the entity and its
    // manager are kept here, beside the pose, rather than looked up through the component and its
    // entity each time, and the body enters the manager's moved list only on its first pose since the
    // list was last started over (MovedList::generation).
    RigidBodyComponentManager* manager_;
    EntityId entity_;
    uint64_t movedGeneration_ = 0;
};

class OffsetEntityMotionState final : public EntityMotionState {
public:
    OffsetEntityMotionState(RigidBodyImpl* owner, const glm::mat4& matrix, const glm::vec3& centerOfMassOffset);

private:
    btVector3 entityOrigin() const override;
    btVector3 bodyOrigin(const glm::mat4& matrix) const override;

    btVector3 centerOfMassOffset_;
};

struct RigidBodyImpl : ComponentImpl<RigidBodyComponentManager> {
    // The Bullet body, or null when the shape had no value.
    btRigidBody* body() const;
};

using CollisionShapeResource = CollisionShapeManager::ResourcePtr;

// Bullet rigid bodies for entities, synchronised with their transforms around each physics step.
class RigidBodyComponentManager final
    : public ComponentManager<RigidBodyComponentManager, RigidBodyImpl, RigidBodyComponentName, 32768>,
      public ComponentCreator<RigidBodyImpl, CollisionShapeResource, float, glm::vec3> {
public:
    static constexpr size_t kGrowStep = 512;
    // The collision filter of every body: group 1, colliding with everything.
    static constexpr int kBodyGroup = 1;
    static constexpr int kBodyMask = -1;

    // While a batch is open, new bodies wait outside the physics world; when the last open batch
    // closes, each enters it at its entity's world matrix of that moment. A mission script makes its
    // units at the identity and places them right after: added at once, a few thousand bodies would
    // pile up on one spot of the broadphase, whose tree and pair cache degrade quadratically with such
    // a pile (seconds per mission load). Batches nest; application thread only, like the manager.
    class WorldEntryBatch {
    public:
        explicit WorldEntryBatch(std::shared_ptr<RigidBodyComponentManager> manager);
        ~WorldEntryBatch();
        WorldEntryBatch(const WorldEntryBatch&) = delete;
        WorldEntryBatch& operator=(const WorldEntryBatch&) = delete;

    private:
        std::shared_ptr<RigidBodyComponentManager> manager_;
    };

    explicit RigidBodyComponentManager(std::shared_ptr<orvel::PhysicsWorld> physics);

    using ComponentManager::create;
    // The entity must have a transform. A shape without a value gives a component without a body.
    std::shared_ptr<RigidBodyImpl> create(EntityImpl* entity, CollisionShapeResource shape, float mass,
                                          glm::vec3 centerOfMassOffset) override;

    void onCreate(uint16_t handle, EntityImpl* entity) override;
    void onDestroy(uint16_t handle) override;

    void syncBeforeStep(const ChangedEntitySet& changed);
    void syncAfterStep();

    btRigidBody* body(uint16_t handle) const { return bodies_[handle].get(); }
    EntityMotionState* motionState(uint16_t handle) const { return motionStates_[handle].get(); }
    const std::vector<EntityId>& movedEntities();
    void addMoved(EntityId id);
    // Which generation of the moved list is being filled: a motion state that recorded its entity in this
    // one has nothing more to add.
    uint64_t movedGeneration() const { return movedGeneration_; }
    // Off: a motion state adds its entity on every pose, and the list is sorted and thinned out before
    // use, as before (for the comparison in one process). Application thread only.
    static void setMovedOncePerGeneration(bool on) { movedOncePerGeneration_ = on; }
    static bool movedOncePerGeneration() { return movedOncePerGeneration_; }

private:
    std::shared_ptr<btCollisionShape> defaultShape_;
    std::shared_ptr<orvel::PhysicsWorld> physics_;
    // The transforms of the entities with bodies, found through the registry at the first create.
    std::weak_ptr<TransformComponentManager> transforms_;
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
    std::vector<std::unique_ptr<EntityMotionState>> motionStates_;
    std::vector<CollisionShapeResource> shapes_;
    // The shape each body was built on: a reload may give the resource a new shape while the body
    // still uses the old one.
    std::vector<std::shared_ptr<btCollisionShape>> bodyShapes_;
    std::vector<EntityId> moved_;
    bool movedSorted_ = true;
    // Starts at 1: a new motion state's 0 belongs to no list.
    uint64_t movedGeneration_ = 1;
    static bool movedOncePerGeneration_;
    // Bodies made while an entry batch is open, in creation order, with the entity each was made for.
    struct Entering {
        uint16_t handle;
        EntityId entity;
    };
    std::vector<Entering> entering_;
    int openBatches_ = 0;

    void enterWorld();
};

}  // namespace halvo
