#include "halvo/sim/Animal.h"

#include "halvo/game/EngineContext.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/view/GameShaders.h"

namespace halvo {

Animal::Animal(GameWorld* world) : GameObject(world) {
    EngineContext& engine = world->engine();
    MeshManager::ResourcePtr mesh = engine.meshManager()->get("CartoonTree1Blend");
    meshRenderer_ = engine.meshRenderers()->create(
        entity(), mesh, engine.shaderProgramManager()->get(kFilledMeshProgram.vertex, kFilledMeshProgram.fragment));
    meshSelectable_ = engine.meshSelectables()->create(entity(), std::move(mesh), false);
}

Animal::~Animal() = default;

void Animal::releaseComponents() {
    meshSelectable_.reset();
    meshRenderer_.reset();
    GameObject::releaseComponents();
}

}  // namespace halvo
