#pragma once

// What draws and picks the world's objects: a soldier's mesh, tinted by its side and selectable until
// it dies, and a tree's, drawn into the picking target but never picked. The world notes which objects
// entered, died and left (GameWorld::takeObjectChanges); `update` takes those notes after the ticks and
// before the meshes are drawn, so the simulation never reaches its drawing. Application thread only.

#include <memory>
#include <unordered_map>

#include "halvo/ecs/EntityManager.h"
#include "halvo/view/MeshRendererComponentManager.h"
#include "halvo/view/MeshSelectableComponentManager.h"

namespace halvo {

class EngineContext;
class GameObject;
class GameWorld;

class ObjectLooks {
public:
    static constexpr const char* kSoldierMesh = "Soldier";
    static constexpr const char* kTreeMesh = "CartoonTree1Blend";

    // Gives the objects already in `world` their looks, and has it note every change from now on.
    ObjectLooks(EngineContext& engine, GameWorld& world);
    ~ObjectLooks();
    ObjectLooks(const ObjectLooks&) = delete;
    ObjectLooks& operator=(const ObjectLooks&) = delete;

    // Gives the objects that entered since their looks, takes a dead unit out of the picking pass (and
    // hides its bounds), and lets go of the looks of the objects that left.
    void update();

private:
    struct Look {
        std::shared_ptr<MeshRendererImpl> renderer;
        std::shared_ptr<MeshSelectableImpl> selectable;
    };
    void give(GameObject& object);

    EngineContext& engine_;
    GameWorld& world_;
    // Found by entity id, never walked: no order of them matters.
    std::unordered_map<EntityId, Look> looks_;
};

}  // namespace halvo
