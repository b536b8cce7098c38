#include "halvo/game/GameFrame.h"

#include "halvo/ecs/LogicComponentManager.h"
#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/game/EngineContext.h"
#include "halvo/game/GameContext.h"
#include "halvo/sim/Simulation.h"
#include "halvo/view/DrawnPoses.h"
#include "halvo/view/MeshRendererComponentManager.h"
#include "halvo/view/MeshSelectableComponentManager.h"
#include "halvo/view/ObjectLooks.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/Renderer.h"

namespace halvo {

uint32_t runGameFrame(EngineContext& engine, GameContext& game, orvel::AppState& state, uint32_t lastFrameNumber) {
    engine.frameTimer().update();
    engine.renderer()->beginFrame(state);
    game.update(state, lastFrameNumber);
    engine.prePhysicsLogic()->run(kLogicGrain);
    Simulation& simulation = game.simulation();
    DrawnPoses& poses = game.drawnPoses();
    TransformComponentManager& transforms = *engine.transforms();
    simulation.runDueTicks(engine.frameTimer().frameSeconds(),
                           [&](const ChangedEntitySet& moved) { poses.endTick(transforms, moved); });
    game.draw(state);
    // Last before the meshes are drawn: the objects made, killed or deleted in this frame's ticks and
    // outside them (a load, a reload in the developer window) look as they are now.
    game.objectLooks().update();
    // What changed since the last tick, outside one (a load, a reload), stays in the set for the next
    // tick's bodies; drawing takes it too.
    const ChangedEntitySet& redraw = poses.blend(transforms, simulation.clock().blend(), transforms.changedEntities());
    engine.meshRenderers()->update(redraw, &poses);
    engine.meshSelectables()->update(redraw, &poses);
    return engine.renderer()->render(game.viewMatrix(), game.projectionMatrix());
}

}  // namespace halvo
