/*
 * Draws the world's terrain, sky, tracers and debug views, one render pass per call. The pass
 * given to render selects what is drawn: the terrain and sky go through objects built in the
 * constructor, the lines through the engine's line renderer, which may be null. The free functions
 * only add lines to a batch, which render opens before and closes after them. The show flags are
 * read on each call, so a change takes effect at the next matching pass.
 */
#include "halvo/view/WorldDrawing.h"

#include <array>

#include "halvo/game/EngineContext.h"
#include "halvo/sim/Fights.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Terrain.h"
#include "halvo/view/GameShaders.h"
#include "halvo/view/Sky.h"
#include "halvo/view/TerrainDrawing.h"
#include "orvel/navigation/NavigationDebugDraw.h"
#include "orvel/physics/PhysicsWorld.h"
#include "orvel/render/DebugLineRenderer.h"

namespace halvo {

void drawTerrainBounds(const Terrain& terrain, orvel::DebugLineRenderer& lines) {
    const uint32_t previous = lines.getColor();
    lines.setColor(kTerrainBoundsColor);
    // The minimum corner's x, y and z come first, then the maximum corner's.
    const std::array<float, 6> whole = terrain.bounds();
    lines.drawAabb(glm::vec3(whole[0], whole[1], whole[2]), glm::vec3(whole[3], whole[4], whole[5]));
    for (uint32_t row = 0; row < terrain.tilesPerSide(); ++row) {
        for (uint32_t column = 0; column < terrain.tilesPerSide(); ++column) {
            const TerrainTile& tile = terrain.tile(column, row);
            lines.drawAabb(tile.boundsMin, tile.boundsMax);
        }
    }
    lines.setColor(previous);
}

void drawTracers(const Fights& fights, orvel::DebugLineRenderer& lines) {
    if (fights.tracers().empty()) return;
    // The pen is left in this colour on return, whereas drawTerrainBounds puts the former one
    // back.
    lines.setColor(kTracerColour);
    for (const Tracer& tracer : fights.tracers()) lines.drawSegment(tracer.from, tracer.to);
}

WorldDrawing::WorldDrawing(EngineContext& engine, GameWorld& world)
    : engine_(engine),
      world_(world),
      terrainDrawing_(std::make_unique<TerrainDrawing>(
          world.terrain(), engine.shaderProgramManager()->get(kTerrainProgram.vertex, kTerrainProgram.fragment))),
      sky_(std::make_unique<Sky>(*engine.shaderProgramManager())),
      renderCallback_(engine.renderer(), this) {}

// Defined here, where TerrainDrawing and Sky are complete types: the header only declares them,
// and unique_ptr needs the full type to delete its object.
WorldDrawing::~WorldDrawing() = default;

void WorldDrawing::render(orvel::RenderPass pass, const glm::mat4& view, const glm::mat4& projection) {
    orvel::DebugLineRenderer* lines = engine_.debugLineRenderer().get();
    switch (pass) {
        case orvel::RenderPass::Terrain:
            // The fourth column of the inverse view matrix is the camera's world position: a view
            // that shifts the world by (0, 0, -10) gives (0, 0, 10).
            terrainDrawing_->render(kit::ViewId(pass),
                                    TerrainView{projection * view, glm::vec3(glm::inverse(view)[3])});
            break;
        // After the terrain's pass, so that the field's depth already hides most of the sky's pixels.
        case orvel::RenderPass::Meshes:
            if (showSky_) {
                const orvel::Renderer& renderer = *engine_.renderer();
                sky_->render(kit::ViewId(pass), world_.terrain().minHeight(), projection * view,
                             glm::vec3(glm::inverse(view)[3]), renderer.width(), renderer.height());
            }
            break;
        case orvel::RenderPass::NavigationDebug:
            if (lines != nullptr && showNavigationMesh_) {
                if (const auto geometry = world_.navigationMesh()->value()) {
                    orvel::drawNavigationMesh(*geometry, *lines, kit::ViewId(pass));
                }
            }
            break;
        case orvel::RenderPass::DebugLines:
            if (lines == nullptr) break;
            if (showTerrainBounds_) {
                lines->begin();
                drawTerrainBounds(world_.terrain(), *lines);
                lines->end();
            }
            // Tested here as well as in drawTracers, so that no empty batch is opened when there
            // are no tracers.
            if (!world_.fights().tracers().empty()) {
                lines->begin();
                drawTracers(world_.fights(), *lines);
                lines->end();
            }
            if (showPhysicsDebug_) {
                lines->begin();
                engine_.physicsWorld()->debugDraw();
                lines->end();
            }
            break;
        default: break;
    }
}

}  // namespace halvo
