#pragma once

// What the simulation runs on, handed to it by the composition root (halvo/game/EngineContext): the
// entities and the components a tick changes, the physics world, the resources the world loads and the
// file reader it loads the terrain with. Nothing here draws, but the program the terrain still draws
// its tiles with.

#include <memory>

namespace orvel {
class FileReader;
class PhysicsWorld;
class TaskScheduler;
}  // namespace orvel

namespace halvo {

class CollisionShapeManager;
class EntityManager;
class NavigationMeshManager;
class RigidBodyComponentManager;
class TransformComponentManager;

struct SimServices {
    std::shared_ptr<EntityManager> entities;
    std::shared_ptr<TransformComponentManager> transforms;
    std::shared_ptr<RigidBodyComponentManager> rigidBodies;
    std::shared_ptr<orvel::PhysicsWorld> physicsWorld;
    std::shared_ptr<CollisionShapeManager> collisionShapes;
    std::shared_ptr<NavigationMeshManager> navigationMeshes;
    // Null: the terrain is read with a reader of its own.
    orvel::FileReader* fileReader = nullptr;
    // The resource loader's workers: a tick that needs the navigation mesh of a newly chosen terrain
    // waits for them. Null: nothing is waited for.
    std::shared_ptr<orvel::TaskScheduler> loader;
};

}  // namespace halvo
