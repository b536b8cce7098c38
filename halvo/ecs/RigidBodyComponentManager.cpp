/*
 * Couples Bullet rigid bodies with entity transforms. Creating a component builds a body over a
 * motion state that holds the pose in both Bullet's and glm's form. Before a step, changed world
 * matrices are pushed into the bodies and a new moved list is started; during the step Bullet
 * hands poses to the motion states, which enter their entities in that list; afterwards the listed
 * poses are written back to the transforms. The step therefore has to run between syncBeforeStep
 * and syncAfterStep. Body, motion state and shapes sit in parallel arrays under one component
 * handle.
 */
#include "halvo/ecs/RigidBodyComponentManager.h"

#include <algorithm>
#include <glm/geometric.hpp>

namespace halvo {

const char RigidBodyComponentName[] = "RigidBody";

bool RigidBodyComponentManager::movedOncePerGeneration_ = true;

namespace {

btMatrix3x3 basisOf(const glm::mat4& m) {
    // btMatrix3x3 is stored by rows; glm columns are the basis vectors.
    return btMatrix3x3(m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]);
}

}  // namespace

EntityMotionState::EntityMotionState(RigidBodyImpl* owner, const glm::mat4& matrix)
    : matrix_(matrix), manager_(owner->manager.get()), entity_(owner->entity->id) {
    transform_.setBasis(basisOf(matrix));
    // Written out here because a virtual call to bodyOrigin from this constructor would not reach
    // the offset variant.
    transform_.setOrigin(btVector3(matrix[3][0], matrix[3][1], matrix[3][2]));
}

btVector3 EntityMotionState::bodyOrigin(const glm::mat4& matrix) const {
    return btVector3(matrix[3][0], matrix[3][1], matrix[3][2]);
}

void EntityMotionState::getWorldTransform(btTransform& transform) const { transform = transform_; }

void EntityMotionState::setWorldTransform(const btTransform& transform) {
    transform_ = transform;
    matrixDirty_ = true;
    if (!RigidBodyComponentManager::movedOncePerGeneration()) {
        manager_->addMoved(entity_);
        return;
    }
    // A new state's 0 differs from generation 1, so its first pose is listed and 1 is stored;
    // further poses return here until syncBeforeStep moves on to 2.
    const uint64_t generation = manager_->movedGeneration();
    if (movedGeneration_ == generation) return;
    movedGeneration_ = generation;
    manager_->addMoved(entity_);
}

const glm::mat4* EntityMotionState::getMatrix() {
    // The glm matrix is rebuilt only on the first read after a new pose, so poses that are not
    // read cost no conversion.
    if (matrixDirty_) {
        const btMatrix3x3& basis = transform_.getBasis();
        const btVector3 origin = entityOrigin();
        for (int column = 0; column < 3; ++column) {
            matrix_[column] = glm::vec4(basis[0][column], basis[1][column], basis[2][column], 0.0f);
        }
        matrix_[3] = glm::vec4(origin.x(), origin.y(), origin.z(), 1.0f);
        matrixDirty_ = false;
    }
    return &matrix_;
}

// Does not touch the moved list: the pose comes from the entity, so there is nothing to write
// back. The body sees it only once setMotionState makes it read this state again.
void EntityMotionState::setFromMatrix(const glm::mat4& matrix) {
    transform_.setBasis(basisOf(matrix));
    transform_.setOrigin(bodyOrigin(matrix));
    matrix_ = matrix;
    matrixDirty_ = false;
}

OffsetEntityMotionState::OffsetEntityMotionState(RigidBodyImpl* owner, const glm::mat4& matrix,
                                                 const glm::vec3& centerOfMassOffset)
    : EntityMotionState(owner, matrix),
      centerOfMassOffset_(centerOfMassOffset.x, centerOfMassOffset.y, centerOfMassOffset.z) {
    // Replaces the plain origin set by the base constructor, now that the offset is initialised
    // and bodyOrigin resolves to this class.
    transform_.setOrigin(bodyOrigin(matrix));
}

btVector3 OffsetEntityMotionState::bodyOrigin(const glm::mat4& matrix) const {
    const glm::vec4 origin =
        matrix * glm::vec4(centerOfMassOffset_.x(), centerOfMassOffset_.y(), centerOfMassOffset_.z(), 1.0f);
    return btVector3(origin.x, origin.y, origin.z);
}

// Inverse of bodyOrigin. With an unrotated entity at (10, 0, 0) and offset (0, 1, 0) the body sits
// at (10, 1, 0), and subtracting the rotated offset gives (10, 0, 0) again.
btVector3 OffsetEntityMotionState::entityOrigin() const {
    return transform_.getOrigin() - transform_.getBasis() * centerOfMassOffset_;
}

btRigidBody* RigidBodyImpl::body() const { return manager->body(handle); }

RigidBodyComponentManager::RigidBodyComponentManager(std::shared_ptr<orvel::PhysicsWorld> physics)
    : physics_(std::move(physics)) {}

std::shared_ptr<RigidBodyImpl> RigidBodyComponentManager::create(EntityImpl* entity, CollisionShapeResource shapeRef,
                                                                 float mass, glm::vec3 offset) {
    std::shared_ptr<btCollisionShape> shape = shapeRef ? shapeRef->value() : nullptr;
    if (!shape) {
        shape = defaultShape_;
    }
    btVector3 inertia(0, 0, 0);
    // Bullet treats mass 0 as a static body, for which the inertia stays zero.
    if (shape && mass != 0.0f) {
        shape->calculateLocalInertia(mass, inertia);
    }
    std::shared_ptr<RigidBodyImpl> component = createWith(entity, [&](uint16_t handle) { shapes_[handle] = shapeRef; });
    if (!component || !shape) {
        return component;
    }
    // Looked up on each create that gets this far. Until one has, syncBeforeStep moves no body and
    // syncAfterStep returns at once.
    if (entity->manager) {
        transforms_ = entity->manager->getComponentManager<TransformComponentManager>();
    }
    auto transform = getComponent<TransformComponentManager>(entity);
    const glm::mat4 matrix = transform ? *transform->getWorldMatrix() : glm::mat4(1.0f);
    const uint16_t handle = component->handle;
    if (glm::length(offset) != 0.0f) {
        motionStates_[handle] = std::make_unique<OffsetEntityMotionState>(component.get(), matrix, offset);
    } else {
        motionStates_[handle] = std::make_unique<EntityMotionState>(component.get(), matrix);
    }
    // Bullet keeps raw pointers to the motion state and the shape, so both stay owned under this
    // handle for as long as the body exists.
    btRigidBody::btRigidBodyConstructionInfo info(mass, motionStates_[handle].get(), shape.get(), inertia);
    bodies_[handle] = std::make_unique<btRigidBody>(info);
    bodyShapes_[handle] = std::move(shape);
    if (openBatches_ > 0) {
        // The entity id is stored too, because the handle alone may pass to another entity before
        // the batch closes.
        entering_.push_back({handle, entity->id});
    } else {
        physics_->dynamicsWorld()->addRigidBody(bodies_[handle].get(), kBodyGroup, kBodyMask);
    }
    return component;
}

void RigidBodyComponentManager::onCreate(uint16_t handle, EntityImpl*) {
    // All four arrays grow together, so the size of one stands for the rest. Growth moves only the
    // owning pointers; the bodies and motion states that Bullet points to keep their addresses.
    if (handle >= bodies_.size()) {
        const size_t size = bodies_.size() + kGrowStep;
        bodies_.resize(size);
        motionStates_.resize(size);
        shapes_.resize(size);
        bodyShapes_.resize(size);
    }
}

void RigidBodyComponentManager::onDestroy(uint16_t handle) {
    // A body still waiting in an entry batch is not in the world; its entry is skipped when the batch
    // closes.
    if (bodies_[handle] && bodies_[handle]->isInWorld()) {
        // The world holds a raw pointer to the body, so it has to let go before the body is
        // deleted.
        physics_->dynamicsWorld()->removeRigidBody(bodies_[handle].get());
    }
    // The body goes before the motion state and shape it points to.
    bodies_[handle].reset();
    motionStates_[handle].reset();
    bodyShapes_[handle].reset();
    shapes_[handle].reset();
}

RigidBodyComponentManager::WorldEntryBatch::WorldEntryBatch(std::shared_ptr<RigidBodyComponentManager> manager)
    : manager_(std::move(manager)) {
    if (manager_) ++manager_->openBatches_;
}

RigidBodyComponentManager::WorldEntryBatch::~WorldEntryBatch() {
    // With two nested batches the inner close takes the count from 2 to 1 and does nothing; the
    // outer one reaches 0 and lets the bodies in.
    if (manager_ && --manager_->openBatches_ == 0) manager_->enterWorld();
}

void RigidBodyComponentManager::enterWorld() {
    auto transforms = transforms_.lock();
    for (const Entering& entering : entering_) {
        // Gone since, or the handle now belongs to a body made later in the batch (it has its own entry).
        if (handleOf(entering.entity) != entering.handle) continue;
        btRigidBody* body = bodies_[entering.handle].get();
        // An entity whose component was destroyed and made again within the batch can have two
        // entries with the same handle; the second finds the body already in the world.
        if (body == nullptr || body->isInWorld()) continue;
        const uint16_t transform = transforms ? transforms->handleOf(entering.entity) : orvel::kInvalidHandle;
        if (transform != orvel::kInvalidHandle) {
            // The pose is brought up to date before addRigidBody, which computes the broadphase
            // bounds from the body's current transform.
            motionStates_[entering.handle]->setFromMatrix(*transforms->worldMatrix(transform));
            body->setMotionState(motionStates_[entering.handle].get());
            body->setInterpolationWorldTransform(body->getWorldTransform());
        }
        physics_->dynamicsWorld()->addRigidBody(body, kBodyGroup, kBodyMask);
    }
    entering_.clear();
}

void RigidBodyComponentManager::addMoved(EntityId id) {
    // Equal ids count as out of order too, so duplicates also lead to the clean-up in
    // movedEntities: 5, 9, 9, 7 is read as 5, 7, 9.
    if (!moved_.empty() && moved_.back() >= id) {
        movedSorted_ = false;
    }
    moved_.push_back(id);
}

const std::vector<EntityId>& RigidBodyComponentManager::movedEntities() {
    if (!movedSorted_) {
        std::sort(moved_.begin(), moved_.end());
        moved_.erase(std::unique(moved_.begin(), moved_.end()), moved_.end());
        movedSorted_ = true;
    }
    return moved_;
}

void RigidBodyComponentManager::syncBeforeStep(const ChangedEntitySet& changed) {
    if (count() != 0) {
        auto transforms = transforms_.lock();
        for (EntityId id : changed) {
            const uint16_t handle = handleOf(id);
            if (handle == orvel::kInvalidHandle || !bodies_[handle] || !transforms) {
                continue;
            }
            const uint16_t transform = transforms->handleOf(id);
            if (transform == orvel::kInvalidHandle) {
                continue;
            }
            motionStates_[handle]->setFromMatrix(*transforms->worldMatrix(transform));
            btRigidBody& body = *bodies_[handle];
            // setMotionState makes Bullet copy the state's pose into the body's world transform,
            // which is then used for the interpolation transform as well.
            body.setMotionState(motionStates_[handle].get());
            // The body is where the game put it: also for a frame in which the world takes no step
            // (Bullet then hands back the pose interpolated from this transform), and also when it was
            // asleep.
            body.setInterpolationWorldTransform(body.getWorldTransform());
            body.activate(true);
        }
    }
    // Emptying the list and advancing the generation belong together: with the old number, states
    // already listed would not enter the new list and their transforms would stop following the
    // bodies.
    moved_.clear();
    movedSorted_ = true;
    ++movedGeneration_;
}

void RigidBodyComponentManager::syncAfterStep() {
    auto transforms = transforms_.lock();
    if (!transforms) {
        return;
    }
    for (EntityId id : movedEntities()) {
        const uint16_t handle = handleOf(id);
        const uint16_t transform = transforms->handleOf(id);
        // Either may have been destroyed since the step.
        if (handle == orvel::kInvalidHandle || !motionStates_[handle] || transform == orvel::kInvalidHandle) {
            continue;
        }
        // This also marks the entity as changed and updates its children's world matrices.
        transforms->setWorldMatrix(transform, *motionStates_[handle]->getMatrix());
    }
}

}  // namespace halvo
