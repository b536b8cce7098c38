#include "halvo/view/ObjectLooks.h"

#include <utility>

#include "halvo/game/EngineContext.h"
#include "halvo/resources/MeshManager.h"
#include "halvo/resources/ShaderProgramManager.h"
#include "halvo/sim/Animal.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/FactionColours.h"
#include "halvo/view/GameShaders.h"

namespace halvo {

ObjectLooks::ObjectLooks(EngineContext& engine, GameWorld& world) : engine_(engine), world_(world) {
    world_.keepObjectChanges();
    for (uint16_t i = 0; i < world_.objectCount(); ++i) {
        if (GameObject* object = world_.objectAt(world_.denseSlots()[i])) give(*object);
    }
}

ObjectLooks::~ObjectLooks() = default;

void ObjectLooks::give(GameObject& object) {
    const Unit* unit = asUnit(&object);
    if (unit == nullptr && dynamic_cast<const Animal*>(&object) == nullptr) return;
    // The program first, then the mesh: the order the loader has always been asked in.
    ShaderProgramManager::ResourcePtr program =
        engine_.shaderProgramManager()->get(kFilledMeshProgram.vertex, kFilledMeshProgram.fragment);
    MeshManager::ResourcePtr mesh = engine_.meshManager()->get(unit != nullptr ? kSoldierMesh : kTreeMesh);
    Look look;
    look.renderer = engine_.meshRenderers()->create(object.entity(), mesh, std::move(program));
    if (look.renderer && unit != nullptr) look.renderer->setTint(factionTint(unit->faction()));
    // A unit that died before it was first drawn is never in the picking pass.
    if (unit == nullptr || unit->alive()) {
        look.selectable = engine_.meshSelectables()->create(object.entity(), std::move(mesh), unit != nullptr);
    }
    looks_[object.entityId()] = std::move(look);
}

void ObjectLooks::update() {
    for (const ObjectChange& change : world_.takeObjectChanges()) {
        switch (change.kind) {
            case ObjectChange::Kind::Entered:
                // An object that entered and left since the last update has nothing to look like.
                if (GameObject* object = world_.find(change.entityId)) give(*object);
                break;
            case ObjectChange::Kind::Died:
                if (const auto found = looks_.find(change.entityId); found != looks_.end()) {
                    found->second.selectable.reset();
                    if (found->second.renderer) found->second.renderer->setShowBounds(false);
                }
                break;
            case ObjectChange::Kind::Left: looks_.erase(change.entityId); break;
        }
    }
}

}  // namespace halvo
