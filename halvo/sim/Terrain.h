#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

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

// One of the terrain's nine tiles: 16 × 16 byte samples, one unit apart, with its height texture and
// its static height-field collision object.
struct TerrainTile {
    static constexpr uint32_t kSamples = 16;
    static constexpr uint32_t kSampleCount = kSamples * kSamples;

    glm::mat4 matrix{1.0f};
    kit::TextureHandle texture;
    // Index z × 16 + x.
    std::array<uint8_t, kSampleCount> heights{};
    // The samples just past the tile's four edges, taken from the neighbouring tiles so that the
    // shading's slopes at a shared border are the same in both tiles: 16 left of column 0, 16 right of
    // column 15, 16 before row 0, 16 after row 15, each a fraction of the height range (byte / 255), or
    // kNoNeighbour past the terrain's outer edge. The shader reads them as kBorderVectors vec4s.
    static constexpr uint32_t kBorderSampleCount = 4 * kSamples;
    static constexpr uint16_t kBorderVectors = kBorderSampleCount / 4;
    static constexpr float kNoNeighbour = -1.0f;
    std::array<float, kBorderSampleCount> borderHeights{};
    std::unique_ptr<btHeightfieldTerrainShape> heightShape;
    std::unique_ptr<btCollisionObject> collisionObject;
    glm::vec3 boundsMin{0.0f};
    glm::vec3 boundsMax{0.0f};
    float maxHeight = 0.0f;
    uint32_t column = 0;
    uint32_t row = 0;
};

// The terrain's triangles for the navigation mesh build: the 46 × 46 sample points and two triangles
// per grid cell, normals up. Both arrays come from the game allocator and go back to it with the
// object.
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

// The ground of the game world: a height field of 46 × 46 byte samples in 3 × 3 tiles of 16 × 16
// samples that share their border rows and columns, centred on the origin and 45 units wide. Each
// tile is drawn as the one shared grid lifted by its height texture, and is one static Bullet height
// field (filter group 66, mask −67) when there is a physics world.
//
// Threading: application thread only. The collision objects are read by the physics step on the
// workers, which never runs while a load or an editing switch rebuilds them.
//
// Without an initialised rendering kit the terrain holds no GPU objects and draws nothing; without a
// program it draws nothing either. Loading, bounds, collision and the navigation
// geometry work all the same, which is what the offline navigation mesh baker relies on.
class Terrain {
public:
    static constexpr uint32_t kTilesPerSide = 3;
    static constexpr uint32_t kSamplesPerSide = kTilesPerSide * (TerrainTile::kSamples - 1) + 1;  // 46
    static constexpr uint32_t kSampleCount = kSamplesPerSide * kSamplesPerSide;                   // 2116
    static constexpr float kTileSize = float(TerrainTile::kSamples - 1);                          // 15 units
    static constexpr uint32_t kGridIndexCount = (TerrainTile::kSamples - 1) * (TerrainTile::kSamples - 1) * 6;
    static constexpr uint32_t kNavigationIndexCount = (kSamplesPerSide - 1) * (kSamplesPerSide - 1) * 6;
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

    // Reads a ".raw" or ".hff" height file of 46 × 46 samples (orvel/assets/HeightFile.h; any other
    // extension reads nothing and succeeds) and rebuilds textures, bounds and collision shapes. On
    // failure nothing changes: the samples are read aside and taken over only when all of them arrived
    // (the collision shapes read the tiles' heights in place, so half a file would change them behind
    // their bounds' back).
    bool load(orvel::FileReader& reader, const std::filesystem::path& path);

    // Draws the nine tiles into `view` once the shader program has loaded.
    void render(kit::ViewId view) const;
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

    const TerrainTile& tile(uint32_t column, uint32_t row) const { return tiles_[row * kTilesPerSide + column]; }
    float minHeight() const { return minHeight_; }
    float maxHeight() const { return maxHeight_; }
    float heightScale() const { return heightScale_; }

private:
    void refreshTileMaxHeight(TerrainTile& tile) const;
    // The height of global sample (x, z), 0 … kSamplesPerSide − 1 each.
    float sampleHeight(uint32_t x, uint32_t z) const;
    void refreshBorderHeights();
    void uploadHeights(const TerrainTile& tile) const;
    void rebuildTiles();
    void rebuildBounds(TerrainTile& tile) const;
    void rebuildCollision(TerrainTile& tile);
    void removeCollision(TerrainTile& tile);

    ShaderProgramManager::ResourcePtr program_;
    kit::VertexBufferHandle vertexBuffer_;
    kit::IndexBufferHandle indexBuffer_;
    kit::UniformHandle heightSampler_;
    kit::UniformHandle heightmapParams_;
    kit::UniformHandle heightmapBorder_;
    std::shared_ptr<orvel::PhysicsWorld> physicsWorld_;
    std::array<TerrainTile, kTilesPerSide * kTilesPerSide> tiles_;
    float heightRange_;
    float heightScale_;
    float minHeight_;
    float maxHeight_;
    bool editing_ = false;
};

}  // namespace halvo
