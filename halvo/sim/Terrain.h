#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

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
// static height-field collision object.
struct TerrainTile {
    uint32_t samples = 0;
    glm::mat4 matrix{1.0f};
    // Index z × samples + x.
    std::vector<uint8_t> heights;
    std::unique_ptr<btHeightfieldTerrainShape> heightShape;
    std::unique_ptr<btCollisionObject> collisionObject;
    glm::vec3 boundsMin{0.0f};
    glm::vec3 boundsMax{0.0f};
    float maxHeight = 0.0f;
    uint32_t column = 0;
    uint32_t row = 0;
};

// Where a load of the terrain again changed the heights of one tile: the tile, and the box (world
// x and z) of the ground whose triangles changed.
struct TerrainHeightChange {
    uint32_t column = 0;
    uint32_t row = 0;
    float minX = 0.0f;
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxZ = 0.0f;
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
// map stays 1,024 units wide. Each tile is one static Bullet height field (filter group 66, mask −67)
// when there is a physics world; the view draws the tiles (halvo/view/TerrainDrawing.h).
//
// Threading: application thread only. The collision objects are read by the physics step on the
// workers, which never runs while a load or an editing switch rebuilds them.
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
    // Bit 64 marks terrain, bit 2 is Bullet's static group; the mask takes everything except those.
    static constexpr int kCollisionGroup = 66;
    static constexpr int kCollisionMask = -67;

    Terrain(float minHeight, float maxHeight, std::shared_ptr<orvel::PhysicsWorld> physicsWorld);
    ~Terrain();
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // Reads a ".raw" or ".hff" height file (orvel/assets/HeightFile.h; any other extension reads nothing
    // and succeeds) of a side the class comment allows and rebuilds tiles, bounds and
    // collision shapes. On failure nothing changes: the samples are read aside and taken over only when
    // all of them arrived (the collision shapes read the tiles' heights in place, so half a file would
    // change them behind their bounds' back).
    bool load(orvel::FileReader& reader, const std::filesystem::path& path);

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
    // The tiles whose heights a load of a file of the same size changed since the last
    // `forgetHeightChanges` (or the load of another size), one entry a tile in rows from min z, each
    // from min x: what a navigation mesh built before needs built again.
    const std::vector<TerrainHeightChange>& heightChanges() const { return heightChanges_; }
    void forgetHeightChanges() { heightChanges_.clear(); }
    float minHeight() const { return minHeight_; }
    float maxHeight() const { return maxHeight_; }
    float heightScale() const { return heightScale_; }

private:
    // Replaces the tiles with those of a terrain of `side` samples a side, laid out as the class comment
    // says, and takes `samples` (side², row after row) into them.
    void layOut(uint32_t side, const std::vector<uint8_t>& samples);
    void refreshTileMaxHeight(TerrainTile& tile) const;
    // Notes where `tile`'s heights differ from `before` (the same tile's, loaded before).
    void noteHeightChange(const TerrainTile& tile, const std::vector<uint8_t>& before, float half);
    // The height of global sample (x, z), 0 … samplesPerSide − 1 each.
    float sampleHeight(uint32_t x, uint32_t z) const;
    void rebuildTiles();
    void rebuildBounds(TerrainTile& tile) const;
    void rebuildCollision(TerrainTile& tile);
    void removeCollision(TerrainTile& tile);

    std::shared_ptr<orvel::PhysicsWorld> physicsWorld_;
    std::vector<TerrainTile> tiles_;
    uint32_t tilesPerSide_ = 0;
    uint32_t tileSamples_ = 0;
    uint32_t samplesPerSide_ = 0;
    float spacing_ = 1.0f;
    uint64_t revision_ = 0;
    std::vector<TerrainHeightChange> heightChanges_;
    float heightRange_;
    float heightScale_;
    float minHeight_;
    float maxHeight_;
    bool editing_ = false;
};

}  // namespace halvo
