/*
 * Asks about the mission, then the terrain, then the mesh renderers, and answers false at the
 * first that isn't ready.
 */
#include "halvo/view/MissionDrawn.h"

#include "halvo/game/EngineContext.h"
#include "halvo/game/GameContext.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Mission.h"
#include "halvo/view/MeshRendererComponentManager.h"
#include "halvo/view/TerrainDrawing.h"
#include "halvo/view/WorldDrawing.h"

namespace halvo {

bool missionDrawnInFull(const GameContext& game, const EngineContext& engine) {
    const Mission* mission = game.mission();
    if (mission == nullptr || mission->state() != Mission::State::Loaded) return false;
    if (!game.worldDrawing().terrainDrawing().drawable()) return false;
    // Without a mesh renderer manager the answer is false, and the null pointer is never followed.
    return engine.meshRenderers() && engine.meshRenderers()->everyGroupDrawable();
}

}  // namespace halvo
