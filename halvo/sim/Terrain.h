#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "halvo/resources/ShaderProgramManager.h"
#include "kit/kit.h"

class btCollisionObject;
class btHeightfieldTerrainShape;

namespace orvel {
class FileReader;
class PhysicsWorld;
}  // namespace orvel

namespace halvo {

// The height range the game world gives its terrain: byte 255 is 2 units high.
inline constexpr float kWorldTerrainMinHeight = 0.0f;
inline constexpr float kWorldTerrainMaxHeight = 2.0f;

// One of the terrain's tiles: samples × samples byte samples, one sample spacing apart, with its
// height texture and its static height-field collision object.
struct TerrainTile {
    uint32_t samples = 0;
    glm::mat4 matrix{1.0f};
    kit::TextureHandle texture;
    // Index z × samples + x.
    std::vector<uint8_t> heights;
    // The samples just past the tile's four edges, taken from the neighbouring tiles so that the
    // shading's slopes at a shared border are the same in both tiles: `samples` left of column 0, as
    // many right of the last column, before row 0 and after the last row, each a fraction of the height
    // range (byte / 255), or kNoNeighbour past the terrain's outer edge. The shader reads them as vec4s.
    static constexpr float kNoNeighbour = -1.0f;
    std::vector<float> borderHeights;
    std::unique_ptr<btHeightfieldTerrainShape> heightShape;
    std::unique_ptr<btCollisionObject> collisionObject;
    glm::vec3 boundsMin{0.0f};
    glm::vec3 boundsMax{0.0f};
    float maxHeight = 0.0f;
    uint32_t column = 0;
    uint32_t row = 0;
};

// Where the camera is, for drawing: the tiles outside the view are left out, and far tiles are drawn
// with fewer vertices.
struct TerrainView {
    glm::mat4 viewProjection{1.0f};
    glm::vec3 eye{0.0f};
};

// The terrain's triangles for the navigation mesh build: its sample points (every `step`-th of a terrain
// too large for 16-bit indices) and two triangles per grid cell, normals up. Both arrays come from the game allocator
// and go back to it with the object.
struct TerrainNavigationGeometry {
    TerrainNavigationGeometry() = default;
    TerrainNavigationGeometry(TerrainNavigationGeometry&& other) noexcept;
    TerrainNavigationGeometry& operator=(TerrainNavigationGeometry&& other) noexcept;
    TerrainNavigationGeometry(const TerrainNavigationGeometry&) = delete;
    TerrainNavigationGeometry& operator=(const TerrainNavigationGeometry&) = delete;
    ~TerrainNavigationGeometry();

    float* vertices = nullptr;  // three floats per point
    int vertexCount = 0;
    uint16_t* indices = nullptr;  // three per triangle
    int indexCount = 0;
};

// The ground of the game world: a square height field of byte samples in tiles that share their border
// rows and columns, centred on the origin. A new terrain is the default terrain's size, flat: 46 × 46
// samples one unit apart in 3 × 3 tiles of 16 × 16. A loaded height file gives the size: a side of
// 15k + 1 samples makes tiles of 16 × 16 as the default terrain's, a side of 64k + 1 (up to 4,097)
// tiles of 65 × 65; the samples are one unit apart up to 1,025 a side and closer on larger files, whose
// map stays 1,024 units wide. Each tile is drawn as one shared grid lifted by its height texture (only
// the tiles in view, far ones with every second, fourth or eighth vertex, stitched to their coarser
// neighbours so that no crack opens between them), and is one static Bullet height field (filter group
// 66, mask −67) when there is a physics world.
//
// Threading: application thread only. The collision objects are read by the physics step on the
// workers, which never runs while a load or an editing switch rebuilds them.
//
// Without an initialised rendering kit the terrain holds no GPU objects and draws nothing; without a
// program it draws nothing either. Loading, bounds, collision and the navigation
// geometry work all the same, which is what the offline navigation mesh baker relies on.
class Terrain {
public:
    // The terrain before any load, which is the default terrain's size.
    static constexpr uint32_t kTilesPerSide = 3;
    static constexpr uint32_t kDefaultTileSamples = 16;
    static constexpr uint32_t kSamplesPerSide = kTilesPerSide * (kDefaultTileSamples - 1) + 1;  // 46
    static constexpr uint32_t kSampleCount = kSamplesPerSide * kSamplesPerSide;                 // 2116
    static constexpr float kTileSize = float(kDefaultTileSamples - 1);                          // 15 units
    // Large terrains: tiles of 64 cells, so that far tiles can halve their grid three times.
    static constexpr uint32_t kLargeTileSamples = 65;
    static constexpr uint32_t kMaxSamplesPerSide = 4097;
    static constexpr float kMaxWidth = 1024.0f;
    // Levels of detail: level n draws every 2^n-th vertex, from kDetailDistance × 2^(n − 1) units away.
    static constexpr uint32_t kDetailLevels = 4;
    static constexpr float kDetailDistance = 96.0f;
    // Point sampling, repeat addressing.
    static constexpr uint64_t kHeightSamplerFlags = kit::kSamplerMinPoint | kit::kSamplerMagPoint;
    // Bit 64 marks terrain, bit 2 is Bullet's static group; the mask takes everything except those.
    static constexpr int kCollisionGroup = 66;
    static constexpr int kCollisionMask = -67;

    // `program` is what the tiles are drawn with (halvo/view/GameShaders.h's kTerrainProgram), or null.
    Terrain(ShaderProgramManager::ResourcePtr program, float minHeight, float maxHeight,
            std::shared_ptr<orvel::PhysicsWorld> physicsWorld);
    ~Terrain();
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // Reads a ".raw" or ".hff" height file (orvel/assets/HeightFile.h; any other extension reads nothing
    // and succeeds) of a side the class comment allows and rebuilds tiles, textures, bounds and
    // collision shapes. On failure nothing changes: the samples are read aside and taken over only when
    // all of them arrived (the collision shapes read the tiles' heights in place, so half a file would
    // change them behind their bounds' back).
    bool load(orvel::FileReader& reader, const std::filesystem::path& path);

    // Draws every tile at full detail into `view` once the shader program has loaded.
    void render(kit::ViewId view) const;
    // Draws the tiles `camera` sees, each at the detail its distance asks for.
    void render(kit::ViewId view, const TerrainView& camera) const;
    // The level of detail each tile is drawn at from `camera` (index row × tilesPerSide + column), or
    // −1 for a tile out of view. Neighbouring tiles in view differ by one level at most.
    std::vector<int> detailLevels(const TerrainView& camera) const;
    // Whether `render` draws the tiles: the shader program has loaded and linked.
    bool drawable() const;
    // On: bounds and shapes span the full height range, ready for editing. Off: each tile's own height.
    void setEditing(bool on);
    bool editing() const { return editing_; }

    TerrainNavigationGeometry navigationGeometry() const;
    // The surface's height at (x, z), triangulated like the navigation geometry (each grid cell split
    // along the diagonal from its +x corner to its +z corner); outside the terrain, the nearest edge's.
    float heightAt(float x, float z) const;
    // The surface's highest point.
    float highestPoint() const;
    // Minimum x, y, z, then maximum x, y, z.
    std::array<float, 6> bounds() const;

    const TerrainTile& tile(uint32_t column, uint32_t row) const { return tiles_[row * tilesPerSide_ + column]; }
    uint32_t tilesPerSide() const { return tilesPerSide_; }
    uint32_t tileSamples() const { return tileSamples_; }
    uint32_t samplesPerSide() const { return samplesPerSide_; }
    // World units from one sample to the next.
    float sampleSpacing() const { return spacing_; }
    // Counts the loads that changed the heights, so that what is made from them knows when to remake it.
    uint64_t revision() const { return revision_; }
    float minHeight() const { return minHeight_; }
    float maxHeight() const { return maxHeight_; }
    float heightScale() const { return heightScale_; }

private:
    // Replaces the tiles with those of a terrain of `side` samples a side, laid out as the class comment
    // says, and takes `samples` (side², row after row) into them.
    void layOut(uint32_t side, const std::vector<uint8_t>& samples);
    void createGrid();
    void refreshTileMaxHeight(TerrainTile& tile) const;
    // The height of global sample (x, z), 0 … samplesPerSide − 1 each.
    float sampleHeight(uint32_t x, uint32_t z) const;
    void submitTile(kit::ViewId view, const TerrainTile& tile, kit::IndexBufferHandle indices, bool keepState) const;
    void refreshBorderHeights();
    void uploadHeights(const TerrainTile& tile) const;
    void rebuildTiles();
    void rebuildBounds(TerrainTile& tile) const;
    void rebuildCollision(TerrainTile& tile);
    void removeCollision(TerrainTile& tile);

    ShaderProgramManager::ResourcePtr program_;
    kit::VertexBufferHandle vertexBuffer_;
    // Level n's grid with the edges that meet a coarser neighbour stitched to it: index
    // n × kStitchVariants + the stitched edges' bits (left 1, right 2, near 4, far 8).
    static constexpr uint32_t kStitchVariants = 16;
    std::vector<kit::IndexBufferHandle> indexBuffers_;
    uint32_t levels_ = 1;
    kit::UniformHandle heightSampler_;
    kit::UniformHandle heightmapParams_;
    kit::UniformHandle heightmapBorder_;
    std::shared_ptr<orvel::PhysicsWorld> physicsWorld_;
    std::vector<TerrainTile> tiles_;
    uint32_t tilesPerSide_ = 0;
    uint32_t tileSamples_ = 0;
    uint32_t samplesPerSide_ = 0;
    float spacing_ = 1.0f;
    uint64_t revision_ = 0;
    float heightRange_;
    float heightScale_;
    float minHeight_;
    float maxHeight_;
    bool editing_ = false;
};

}  // namespace halvo
