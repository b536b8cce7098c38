#pragma once

// The terrain on screen: each of the sim's tiles drawn as one shared grid lifted by its height texture,
// only the tiles in view, far ones with every second, fourth or eighth vertex, stitched to their
// coarser neighbours so that no crack opens between them. The drawing follows the terrain's heights
// by its revision: a load remakes the textures (and the grid, when the tiles' size changed) before the
// next draw. Application thread only.

#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "halvo/resources/ShaderProgramManager.h"
#include "kit/kit.h"

namespace halvo {

class Terrain;

// Where the camera is, for drawing: the tiles outside the view are left out, and far tiles are drawn
// with fewer vertices.
struct TerrainView {
    glm::mat4 viewProjection{1.0f};
    glm::vec3 eye{0.0f};
};

// Levels of detail: level n draws every 2^n-th vertex, from kTerrainDetailDistance × 2^(n − 1) units away.
inline constexpr uint32_t kTerrainDetailLevels = 4;
inline constexpr float kTerrainDetailDistance = 96.0f;

// The level of detail each tile of `terrain` is drawn at from `camera` (index row × tilesPerSide +
// column), or −1 for a tile out of view. Neighbouring tiles in view differ by one level at most.
std::vector<int> terrainDetailLevels(const Terrain& terrain, const TerrainView& camera);

class TerrainDrawing {
public:
    // Point sampling, repeat addressing.
    static constexpr uint64_t kHeightSamplerFlags = kit::kSamplerMinPoint | kit::kSamplerMagPoint;

    // `program` is what the tiles are drawn with (GameShaders.h's kTerrainProgram), or null. Without an
    // initialised rendering kit the drawing holds no GPU objects and draws nothing.
    TerrainDrawing(const Terrain& terrain, ShaderProgramManager::ResourcePtr program);
    ~TerrainDrawing();
    TerrainDrawing(const TerrainDrawing&) = delete;
    TerrainDrawing& operator=(const TerrainDrawing&) = delete;

    // Draws every tile at full detail into `view` once the shader program has loaded.
    void render(kit::ViewId view);
    // Draws the tiles `camera` sees, each at the detail its distance asks for.
    void render(kit::ViewId view, const TerrainView& camera);
    // Whether `render` draws the tiles: the shader program has loaded and linked.
    bool drawable() const;
    // The height texture tile (column, row) draws with, made for the terrain's current heights.
    kit::TextureHandle tileTexture(uint32_t column, uint32_t row);

private:
    // The samples just past a tile's four edges, taken from the neighbouring tiles so that the
    // shading's slopes at a shared border are the same in both tiles: `samples` left of column 0, as
    // many right of the last column, before row 0 and after the last row, each a fraction of the height
    // range (byte / 255), or kNoNeighbour past the terrain's outer edge. The shader reads them as vec4s.
    static constexpr float kNoNeighbour = -1.0f;

    // Remakes what the terrain's last load changed.
    void follow();
    void createGrid(uint32_t tileSamples);
    void createTextures();
    void refreshBorderHeights();
    void destroyTextures();
    void submitTile(kit::ViewId view, size_t tile, kit::IndexBufferHandle indices, bool keepState) const;

    const Terrain& terrain_;
    ShaderProgramManager::ResourcePtr program_;
    // The terrain's revision the textures were made for; none before the first.
    uint64_t revision_ = 0;
    bool made_ = false;
    uint32_t gridSamples_ = 0;
    kit::VertexBufferHandle vertexBuffer_;
    // Level n's grid with the edges that meet a coarser neighbour stitched to it: index
    // n × kStitchVariants + the stitched edges' bits (left 1, right 2, near 4, far 8).
    static constexpr uint32_t kStitchVariants = 16;
    std::vector<kit::IndexBufferHandle> indexBuffers_;
    // Index row × tilesPerSide + column.
    std::vector<kit::TextureHandle> textures_;
    std::vector<std::vector<float>> borderHeights_;
    kit::UniformHandle heightSampler_;
    kit::UniformHandle heightmapParams_;
    kit::UniformHandle heightmapBorder_;
};

}  // namespace halvo
