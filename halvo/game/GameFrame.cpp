#include "halvo/game/GameFrame.h"

#include <algorithm>

#include "halvo/ecs/LogicComponentManager.h"
#include "halvo/ecs/MeshRendererComponentManager.h"
#include "halvo/ecs/MeshSelectableComponentManager.h"
#include "halvo/ecs/RigidBodyComponentManager.h"
#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/game/EngineContext.h"
#include "halvo/game/GameContext.h"
#include "halvo/game/GameWorld.h"
#include "halvo/game/UnitWalk.h"
#include "orvel/physics/PhysicsWorld.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/Renderer.h"

namespace halvo {

uint32_t runGameFrame(EngineContext& engine, GameContext& game, orvel::AppState& state, uint32_t lastFrameNumber) {
    engine.frameTimer().update();
    engine.renderer()->beginFrame(state);
    game.update(state, lastFrameNumber);
    engine.prePhysicsLogic()->run(kLogicGrain);
    game.world().fights().update(engine.frameTimer().frameSeconds());
    // Units steer on the world's time: a slow frame simulates no more than the physics' sub-steps, and
    // a walking unit must not count the rest as time it stood stalled. The crowd steps on its own
    // thread from one physics step to the next, beside the drawing and this frame's game and physics.
    const float worldSeconds = std::min(engine.frameTimer().frameSeconds(),
                                        float(orvel::PhysicsWorld::kMaxSubSteps) * orvel::PhysicsWorld::kFixedTimeStep);
    haltStoppingUnits(game.world());
    TransformComponentManager& transforms = *engine.transforms();
    engine.rigidBodies()->syncBeforeStep(transforms.changedEntities());
    engine.physicsWorld()->step(engine.frameTimer().frameSeconds());
    engine.rigidBodies()->syncAfterStep();
    steerUnitsAndStepCrowd(game.world(), worldSeconds);
    engine.meshRenderers()->update(transforms.changedEntities());
    engine.meshSelectables()->update(transforms.changedEntities());
    const uint32_t frameNumber = engine.renderer()->render(game.viewMatrix(), game.projectionMatrix());
    transforms.clearChanged();
    return frameNumber;
}

}  // namespace halvo
