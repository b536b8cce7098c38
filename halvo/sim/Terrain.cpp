/*
 * Keeps the ground as square tiles of byte heights and derives from them the bounds, the Bullet
 * height fields, the navigation triangles and the height queries. Construction and a successful
 * load both go through `layOut`, which cuts one sample grid into tiles, notes what changed, and
 * ends in `rebuildTiles`. The Bullet shapes point into each tile's height bytes, so a shape has to
 * leave the physics world before those bytes are freed, and is made only once they are final.
 * Queries work in global sample coordinates and leave it to `sampleHeight` to find the tile.
 */
#include "halvo/sim/Terrain.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include "orvel/assets/HeightFile.h"
#include "orvel/core/FileIO.h"
#include "orvel/core/GameServices.h"
#include "orvel/core/Log.h"
#include "orvel/physics/PhysicsWorld.h"

namespace halvo {

namespace {

// 1 / 255, as the height scale is computed.
constexpr float kByteToUnit = 0.003921569f;
// Bullet numbers the axes x, y, z from 0.
constexpr int kUpAxisY = 1;
// The tiles' sizes in cells that the two tile sizes fit.
constexpr uint32_t kLargeTileCells = Terrain::kLargeTileSamples - 1;
constexpr uint32_t kDefaultTileCells = Terrain::kDefaultTileSamples - 1;
// The most points 16-bit indices can name.
constexpr size_t kMaxNavigationPoints = size_t(UINT16_MAX) + 1;

}  // namespace

// Leaves `other` with null arrays and zero counts, so that each array keeps one owner and the
// destructor of `other` has nothing to free.
TerrainNavigationGeometry::TerrainNavigationGeometry(TerrainNavigationGeometry&& other) noexcept
    : vertices(std::exchange(other.vertices, nullptr)),
      vertexCount(std::exchange(other.vertexCount, 0)),
      indices(std::exchange(other.indices, nullptr)),
      indexCount(std::exchange(other.indexCount, 0)) {}

TerrainNavigationGeometry& TerrainNavigationGeometry::operator=(TerrainNavigationGeometry&& other) noexcept {
    // Moving an object onto itself would hand its arrays to `released`, which frees them.
    if (this != &other) {
        // Takes over the old arrays and frees them at the end of this block, after the new ones
        // are in place.
        TerrainNavigationGeometry released(std::move(*this));
        vertices = std::exchange(other.vertices, nullptr);
        vertexCount = std::exchange(other.vertexCount, 0);
        indices = std::exchange(other.indices, nullptr);
        indexCount = std::exchange(other.indexCount, 0);
    }
    return *this;
}

TerrainNavigationGeometry::~TerrainNavigationGeometry() {
    if (vertices != nullptr) {
        orvel::gameAllocator().free(vertices);
    }
    if (indices != nullptr) {
        orvel::gameAllocator().free(indices);
    }
}

// Begins flat at `minHeight`: the samples are all byte 0. `layOut` uses the scale, the height
// range and the physics world, so these are set before it runs.
Terrain::Terrain(float minHeight, float maxHeight, std::shared_ptr<orvel::PhysicsWorld> physicsWorld)
    : physicsWorld_(std::move(physicsWorld)),
      heightRange_(maxHeight - minHeight),
      heightScale_((maxHeight - minHeight) * kByteToUnit),
      minHeight_(minHeight),
      maxHeight_(maxHeight) {
    layOut(kSamplesPerSide, std::vector<uint8_t>(kSampleCount, 0));
}

// The physics world holds plain pointers to the collision objects, so they are taken out of it
// before the tiles free them. `physicsWorld_` is still held here, as members go only after this
// body.
Terrain::~Terrain() {
    for (TerrainTile& tile : tiles_) {
        removeCollision(tile);
        tile.collisionObject.reset();
    }
}

bool Terrain::load(orvel::FileReader& reader, const std::filesystem::path& path) {
    if (orvel::heightFileFormat(path) == orvel::HeightFileFormat::Unknown) {
        return true;
    }
    std::vector<uint8_t> samples;
    uint32_t side = 0;
    orvel::LoadStatus status = orvel::readSquareHeightFile(reader, path, kMaxSamplesPerSide, samples, side);
    // `side` counts samples, one more than the cells, and the cells must divide evenly into tiles:
    // 46 samples are 45 cells, three tiles of 15, while 50 samples are 49 cells, which neither 64
    // nor 15 divides.
    if (status && (side - 1) % kLargeTileCells != 0 && (side - 1) % kDefaultTileCells != 0) {
        status = orvel::LoadFailure::Unsupported;
    }
    if (!status) {
        orvel::logf(orvel::LogLevel::Error, "Terrain: loading %s failed: %s", path.c_str(), status.reason());
        return false;
    }
    layOut(side, samples);
    return true;
}

void Terrain::layOut(uint32_t side, const std::vector<uint8_t>& samples) {
    // Large tiles win where both sizes fit: 961 samples are 960 cells, laid out as 15 tiles of 64
    // a side, not 64 tiles of 15.
    const uint32_t tileSamples = (side - 1) % kLargeTileCells == 0 ? kLargeTileSamples : kDefaultTileSamples;
    const uint32_t tilesPerSide = (side - 1) / (tileSamples - 1);
    // The same size again: what changed is noted tile by tile; another size is another terrain.
    std::vector<std::vector<uint8_t>> before;
    if (side == samplesPerSide_ && tileSamples == tileSamples_) {
        // Moving a vector keeps its buffer at the same address, so the old shapes still point at
        // live bytes until `removeCollision` drops them below.
        for (TerrainTile& tile : tiles_) before.push_back(std::move(tile.heights));
    } else {
        heightChanges_.clear();
    }
    // Must come before the tiles are cleared: the physics world would otherwise keep pointers to
    // freed collision objects.
    for (TerrainTile& tile : tiles_) {
        removeCollision(tile);
    }
    tiles_.clear();
    tiles_.resize(size_t(tilesPerSide) * tilesPerSide);
    tilesPerSide_ = tilesPerSide;
    tileSamples_ = tileSamples;
    samplesPerSide_ = side;
    // 1,025 samples span exactly 1,024 units and keep spacing 1; 2,049 samples get 1024 / 2048 =
    // 0.5.
    spacing_ = float(side - 1) > kMaxWidth ? kMaxWidth / float(side - 1) : 1.0f;
    // Goes up with each layout, even one that brings the same heights; the constructor's own makes
    // it 1.
    ++revision_;

    const float tileUnits = float(tileSamples - 1) * spacing_;
    const float half = 0.5f * float(side - 1) * spacing_;
    for (uint32_t r = 0; r < tilesPerSide; ++r) {
        for (uint32_t c = 0; c < tilesPerSide; ++c) {
            TerrainTile& tile = tiles_[r * tilesPerSide + c];
            tile.samples = tileSamples;
            tile.column = c;
            tile.row = r;
            // The matrix takes local sample indices to world units. On the default terrain `half`
            // is 22.5, so the tile in column 1 starts at x = 15 − 22.5 = −7.5.
            tile.matrix = glm::translate(glm::mat4(1.0f),
                                         glm::vec3(float(c) * tileUnits - half, 0.0f, float(r) * tileUnits - half));
            if (spacing_ != 1.0f) tile.matrix = glm::scale(tile.matrix, glm::vec3(spacing_, 1.0f, spacing_));
            // The tiles share their border rows and columns: tile (c, r) starts at sample
            // ((samples − 1) c, (samples − 1) r).
            tile.heights.resize(size_t(tileSamples) * tileSamples);
            for (uint32_t z = 0; z < tileSamples; ++z) {
                // In the default terrain, tile (1, 1) begins at global sample 15 × 46 + 15 = 705.
                const size_t rowStart = size_t(r * (tileSamples - 1) + z) * side + c * (tileSamples - 1);
                std::copy_n(samples.begin() + ptrdiff_t(rowStart), tileSamples,
                            tile.heights.begin() + ptrdiff_t(z * tileSamples));
            }
            refreshTileMaxHeight(tile);
            // `before` is filled only when side and tile size are unchanged, so the same index
            // means the same patch of ground.
            if (!before.empty()) noteHeightChange(tile, before[r * tilesPerSide + c], half);
        }
    }
    // Comes last because the shapes keep pointers into `heights`, which must not be resized
    // afterwards.
    rebuildTiles();
}

void Terrain::noteHeightChange(const TerrainTile& tile, const std::vector<uint8_t>& before, float half) {
    // An inverted box: it stays inverted, with `minX` above `maxX`, when no sample differs.
    uint32_t minX = tile.samples, minZ = tile.samples, maxX = 0, maxZ = 0;
    for (uint32_t z = 0; z < tile.samples; ++z) {
        for (uint32_t x = 0; x < tile.samples; ++x) {
            if (tile.heights[z * tile.samples + x] == before[z * tile.samples + x]) continue;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minZ = std::min(minZ, z), maxZ = std::max(maxZ, z);
        }
    }
    if (minX > maxX) return;
    // A changed sample changes the triangles of the cells around it, one sample spacing each way.
    const auto worldAt = [&](uint32_t tileIndex, uint32_t sample, int step) {
        const float global = float(tileIndex * (tile.samples - 1) + sample) + float(step);
        return std::clamp(global * spacing_ - half, -half, half);
    };
    // The box is clamped to the terrain, not to the tile, so a change on a shared border reaches
    // into the neighbour. On the default terrain, sample 0 of column 1 is global sample 15, giving
    // x from 14 − 22.5 = −8.5 to 16 − 22.5 = −6.5.
    TerrainHeightChange change{tile.column,
                               tile.row,
                               worldAt(tile.column, minX, -1),
                               worldAt(tile.row, minZ, -1),
                               worldAt(tile.column, maxX, 1),
                               worldAt(tile.row, maxZ, 1)};
    // Several loads may pass before the changes are forgotten, so a tile's entry grows to cover
    // them all. It does not shrink when a later load puts the old heights back.
    for (TerrainHeightChange& noted : heightChanges_) {
        if (noted.column != change.column || noted.row != change.row) continue;
        noted.minX = std::min(noted.minX, change.minX), noted.minZ = std::min(noted.minZ, change.minZ);
        noted.maxX = std::max(noted.maxX, change.maxX), noted.maxZ = std::max(noted.maxZ, change.maxZ);
        return;
    }
    heightChanges_.push_back(change);
    std::sort(heightChanges_.begin(), heightChanges_.end(),
              [](const TerrainHeightChange& a, const TerrainHeightChange& b) {
                  return a.row != b.row ? a.row < b.row : a.column < b.column;
              });
}

void Terrain::refreshTileMaxHeight(TerrainTile& tile) const {
    uint8_t highest = 0;
    for (uint8_t sample : tile.heights) {
        highest = std::max(highest, sample);
        // No byte can be higher, so the rest need not be read.
        if (highest == 255) {
            break;
        }
    }
    tile.maxHeight = float(highest) * heightScale_ + minHeight_;
}

void Terrain::rebuildTiles() {
    for (TerrainTile& tile : tiles_) {
        rebuildBounds(tile);
        rebuildCollision(tile);
    }
}

void Terrain::rebuildBounds(TerrainTile& tile) const {
    // While editing, the box reaches the highest height a sample can take, whatever the tile holds
    // now.
    const float top = editing_ ? maxHeight_ : tile.maxHeight;
    const float last = float(tile.samples - 1);
    tile.boundsMin = glm::vec3(tile.matrix * glm::vec4(0.0f, minHeight_, 0.0f, 1.0f));
    tile.boundsMax = glm::vec3(tile.matrix * glm::vec4(last, top, last, 1.0f));
}

// Unhooks in order: out of the world, then the object's pointer to the shape, then the shape
// itself. The object stays with the tile for `rebuildCollision` to use again. A tile without a
// shape was never added to the world, or has already been removed.
void Terrain::removeCollision(TerrainTile& tile) {
    if (tile.collisionObject && tile.heightShape) {
        if (physicsWorld_) {
            physicsWorld_->dynamicsWorld()->removeCollisionObject(tile.collisionObject.get());
        }
        tile.collisionObject->setCollisionShape(nullptr);
    }
    tile.heightShape.reset();
}

void Terrain::rebuildCollision(TerrainTile& tile) {
    if (!physicsWorld_) {
        return;
    }
    if (!tile.collisionObject) {
        tile.collisionObject = std::make_unique<btCollisionObject>();
    }
    removeCollision(tile);
    // Measured from the minimum height, since the shape's own heights start at 0 for byte 0.
    const float height = editing_ ? heightRange_ : tile.maxHeight - minHeight_;
    // With the quad edges not flipped, Bullet splits each cell along the same diagonal as
    // `heightAt`.
    tile.heightShape =
        std::make_unique<btHeightfieldTerrainShape>(int(tile.samples), int(tile.samples), tile.heights.data(),
                                                    heightScale_, 0.0f, height, kUpAxisY, PHY_UCHAR, false);
    tile.heightShape->setLocalScaling(btVector3(spacing_, 1.0f, spacing_));
    tile.collisionObject->setCollisionShape(tile.heightShape.get());
    // Bullet centres a height field on its box: this puts sample (0, 0) on the tile's corner and
    // height 0 at the terrain's minimum height.
    const float halfTile = 0.5f * float(tile.samples - 1) * spacing_;
    btTransform transform;
    transform.setIdentity();
    // For the default terrain's first tile the corner −22.5 plus 7.5 gives a centre at x = −15.
    transform.setOrigin(
        btVector3(tile.matrix[3].x + halfTile, height * 0.5f + minHeight_, tile.matrix[3].z + halfTile));
    tile.collisionObject->setWorldTransform(transform);
    physicsWorld_->dynamicsWorld()->addCollisionObject(tile.collisionObject.get(), kCollisionGroup, kCollisionMask);
}

// Changes only bounds and shapes; heights, revision and noted changes stay as they are.
void Terrain::setEditing(bool on) {
    if (on == editing_) {
        return;
    }
    editing_ = on;
    rebuildTiles();
}

TerrainNavigationGeometry Terrain::navigationGeometry() const {
    // Every step-th sample, and the last, along each side: as many as 16-bit indices can name.
    const uint32_t last = samplesPerSide_ - 1;
    uint32_t step = 1;
    // Rounds the division up so that the last sample gets a point even when `step` does not divide
    // the side. A side of 256 gives exactly 65,536 points and keeps step 1; 286 samples take step
    // 2 and give 144 points.
    const auto pointsPerSide = [&] { return size_t((last + step - 1) / step) + 1; };
    while (pointsPerSide() * pointsPerSide() > kMaxNavigationPoints) step *= 2;
    const size_t side = pointsPerSide();
    const size_t pointCount = side * side;
    const size_t indexCount = (side - 1) * (side - 1) * 6;
    TerrainNavigationGeometry geometry;
    geometry.vertices = static_cast<float*>(orvel::gameAllocator().alloc(sizeof(float) * 3 * pointCount));
    geometry.indices = static_cast<uint16_t*>(orvel::gameAllocator().alloc(sizeof(uint16_t) * indexCount));
    // If only one allocation succeeded, the destructor of `geometry` frees it as the exception
    // leaves.
    if (geometry.vertices == nullptr || geometry.indices == nullptr) {
        throw std::bad_alloc();
    }
    geometry.vertexCount = int(pointCount);
    geometry.indexCount = int(indexCount);
    const glm::vec3 origin(tile(0, 0).matrix[3]);
    for (size_t row = 0; row < side; ++row) {
        // The last row may lie closer than `step`: with 286 samples, row 143 would be sample 286
        // and is held at 285.
        const uint32_t z = std::min(uint32_t(row) * step, last);
        for (size_t column = 0; column < side; ++column) {
            const uint32_t x = std::min(uint32_t(column) * step, last);
            float* point = geometry.vertices + (row * side + column) * 3;
            point[0] = origin.x + float(x) * spacing_;
            point[1] = sampleHeight(x, z);
            point[2] = origin.z + float(z) * spacing_;
        }
    }
    size_t at = 0;
    for (size_t row = 0; row + 1 < side; ++row) {
        for (size_t column = 0; column + 1 < side; ++column) {
            // The point limit above keeps the largest index, `pointCount` − 1, within 16 bits.
            // With 46 points a side, row 1, column 2 is point 48, and its cell's other corners are
            // 49, 94 and 95.
            const auto a = uint16_t(row * side + column);
            const auto along = uint16_t(side);
            for (uint16_t index : {a, uint16_t(a + 1), uint16_t(a + along), uint16_t(a + along + 1),
                                   uint16_t(a + along), uint16_t(a + 1)}) {
                geometry.indices[at++] = index;
            }
        }
    }
    return geometry;
}

float Terrain::sampleHeight(uint32_t x, uint32_t z) const {
    const uint32_t cells = tileSamples_ - 1;
    // A border sample is read from the tile that starts there, except at the far edge, where no
    // further tile exists: sample 45 of the default terrain gives 45 / 15 = 3, held at column 2,
    // local sample 15.
    const uint32_t column = std::min(x / cells, tilesPerSide_ - 1);
    const uint32_t row = std::min(z / cells, tilesPerSide_ - 1);
    const TerrainTile& t = tile(column, row);
    const uint32_t localX = x - column * cells, localZ = z - row * cells;
    return float(t.heights[localZ * tileSamples_ + localX]) * heightScale_ + minHeight_;
}

float Terrain::heightAt(float x, float z) const {
    const glm::vec3 origin(tile(0, 0).matrix[3]);
    const float last = float(samplesPerSide_ - 1);
    const float u = std::clamp((x - origin.x) / spacing_, 0.0f, last),
                v = std::clamp((z - origin.z) / spacing_, 0.0f, last);
    // Held one short of the last sample so that `column + 1` and `row + 1` exist; on the far edge
    // the fraction then becomes 1.
    const uint32_t column = std::min(uint32_t(u), samplesPerSide_ - 2),
                   row = std::min(uint32_t(v), samplesPerSide_ - 2);
    const float fx = u - float(column), fz = v - float(row);
    const float h10 = sampleHeight(column + 1, row), h01 = sampleHeight(column, row + 1);
    // The cell's near triangle, a plane through three corners. With h00 = 1, h10 = 2, h01 = 1, fx
    // = 0.25 and fz = 0.5 the height is 1 + 0.25 × 1 + 0.5 × 0 = 1.25.
    if (fx + fz <= 1.0f) {
        const float h00 = sampleHeight(column, row);
        return h00 + fx * (h10 - h00) + fz * (h01 - h00);
    }
    // The far triangle, measured back from the opposite corner. Where fx + fz = 1 both formulas
    // give fx × h10 + fz × h01, so the surface has no step along the diagonal.
    const float h11 = sampleHeight(column + 1, row + 1);
    return h11 + (1.0f - fx) * (h01 - h11) + (1.0f - fz) * (h10 - h11);
}

// Reads the tiles' own maxima, so editing mode does not raise the result.
float Terrain::highestPoint() const {
    float highest = minHeight_;
    for (const TerrainTile& t : tiles_) highest = std::max(highest, t.maxHeight);
    return highest;
}

std::array<float, 6> Terrain::bounds() const {
    const TerrainTile& first = tile(0, 0);
    const TerrainTile& last = tile(tilesPerSide_ - 1, tilesPerSide_ - 1);
    // The vertical limits are the full height range, whatever the samples hold; only x and z come
    // from the corner tiles.
    return {first.boundsMin.x, minHeight_, first.boundsMin.z, last.boundsMax.x, maxHeight_, last.boundsMax.z};
}

}  // namespace halvo
