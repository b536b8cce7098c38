#pragma once

// The world as the renderer draws it beside its objects' meshes (ObjectLooks.h): the terrain, the sky
// and the ground beyond the field, the fights' tracers and the developer window's three debug views (the navigation
// mesh, the terrain's bounding boxes, the physics world's shapes), each in its pass. Application thread only.

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <memory>

#include "orvel/render/Renderer.h"

namespace orvel {
class DebugLineRenderer;
}

namespace halvo {

class EngineContext;
class Fights;
class GameWorld;
class Sky;
class Terrain;
class TerrainDrawing;

// The bounding boxes' colour (ABGR).
inline constexpr uint32_t kTerrainBoundsColor = 0xFFBE00BE;

// The whole terrain's box and the nine tile boxes, in kTerrainBoundsColor, the pen's colour kept; the
// caller opens and closes the batch.
void drawTerrainBounds(const Terrain& terrain, orvel::DebugLineRenderer& lines);
// The live tracers, into the open batch of `lines`.
void drawTracers(const Fights& fights, orvel::DebugLineRenderer& lines);

class WorldDrawing {
public:
    WorldDrawing(EngineContext& engine, GameWorld& world);
    ~WorldDrawing();
    WorldDrawing(const WorldDrawing&) = delete;
    WorldDrawing& operator=(const WorldDrawing&) = delete;

    bool showNavigationMesh() const { return showNavigationMesh_; }
    void setShowNavigationMesh(bool show) { showNavigationMesh_ = show; }
    bool showTerrainBounds() const { return showTerrainBounds_; }
    void setShowTerrainBounds(bool show) { showTerrainBounds_ = show; }
    bool showPhysicsDebug() const { return showPhysicsDebug_; }
    void setShowPhysicsDebug(bool show) { showPhysicsDebug_ = show; }
    // The sky and the ground beyond the field (on unless the frame's benchmark measures without them).
    bool showSky() const { return showSky_; }
    void setShowSky(bool show) { showSky_ = show; }
    const TerrainDrawing& terrainDrawing() const { return *terrainDrawing_; }

private:
    friend class orvel::RenderCallbackLink<WorldDrawing>;
    void render(orvel::RenderPass pass, const glm::mat4& view, const glm::mat4& projection);

    EngineContext& engine_;
    GameWorld& world_;
    bool showNavigationMesh_ = false;
    bool showTerrainBounds_ = false;
    bool showPhysicsDebug_ = false;
    bool showSky_ = true;
    std::unique_ptr<TerrainDrawing> terrainDrawing_;
    std::unique_ptr<Sky> sky_;
    // Last, so that the renderer no longer reaches the drawing while its other members go.
    orvel::RenderCallbackLink<WorldDrawing> renderCallback_;
};

}  // namespace halvo
