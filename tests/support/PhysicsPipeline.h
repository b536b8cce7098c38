#pragma once

// The rigid body manager wired to a physics world as the engine context wires them, with the entity,
// transform and collision shape managers it needs. Tests add bodies and run the frame loop's physics
// steps. Header-only.

#include <cstddef>
#include <memory>

#include <glm/glm.hpp>

#include "halvo/ecs/EntityManager.h"
#include "halvo/ecs/RigidBodyComponentManager.h"
#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/resources/CollisionShapeManager.h"
#include "orvel/core/TaskScheduler.h"
#include "orvel/physics/PhysicsWorld.h"

namespace testsupport {

struct PhysicsPipeline {
    // One entity with a transform and a rigid body.
    struct Object {
        halvo::Entity entity;
        std::shared_ptr<halvo::TransformImpl> transform;
        std::shared_ptr<halvo::RigidBodyImpl> body;
    };

    std::shared_ptr<orvel::TaskScheduler> scheduler;
    std::shared_ptr<orvel::PhysicsWorld> physics;
    std::shared_ptr<halvo::EntityManager> entities = std::make_shared<halvo::EntityManager>();
    std::shared_ptr<halvo::TransformComponentManager> transforms = std::make_shared<halvo::TransformComponentManager>();
    std::shared_ptr<halvo::RigidBodyComponentManager> bodies;
    std::shared_ptr<halvo::CollisionShapeManager> shapes = std::make_shared<halvo::CollisionShapeManager>();

    // Bullet's step runs on `workers` threads of a task scheduler, or on the calling thread alone when 0.
    explicit PhysicsPipeline(size_t workers) {
        if (workers > 0) scheduler = std::make_shared<orvel::TaskScheduler>(workers);
        physics = std::make_shared<orvel::PhysicsWorld>(nullptr, scheduler);
        bodies = std::make_shared<halvo::RigidBodyComponentManager>(physics);
        entities->registerComponentManager(typeid(halvo::TransformComponentManager), transforms);
        entities->registerComponentManager(typeid(halvo::RigidBodyComponentManager), bodies);
    }

    // An entity at `pose` with a body of `shape` and `mass` (0: static), its centre of mass at `offset`.
    Object add(const glm::mat4& pose, halvo::CollisionShapeResource shape, float mass,
               const glm::vec3& offset = glm::vec3(0.0f)) {
        Object o;
        o.entity = entities->createEntity();
        o.transform = transforms->create(o.entity.get(), pose);
        o.body = bodies->create(o.entity.get(), std::move(shape), mass, offset);
        return o;
    }

    // The frame loop's physics steps.
    void frame(float seconds) {
        bodies->syncBeforeStep(transforms->changedEntities());
        physics->step(seconds);
        bodies->syncAfterStep();
    }
};

}  // namespace testsupport
