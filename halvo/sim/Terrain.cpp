#include "halvo/sim/Terrain.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "orvel/assets/HeightFile.h"
#include "orvel/core/FileIO.h"
#include "orvel/core/GameServices.h"
#include "orvel/core/Log.h"
#include "orvel/physics/PhysicsWorld.h"

namespace halvo {

namespace {

// 1 / 255, as the height scale is computed.
constexpr float kByteToUnit = 0.003921569f;
constexpr int kUpAxisY = 1;
// The tiles' sizes in cells that the two tile sizes fit.
constexpr uint32_t kLargeTileCells = Terrain::kLargeTileSamples - 1;
constexpr uint32_t kDefaultTileCells = Terrain::kDefaultTileSamples - 1;
// The most points 16-bit indices can name.
constexpr size_t kMaxNavigationPoints = size_t(UINT16_MAX) + 1;
constexpr int kFloatsPerVector = 4;

enum StitchedEdge : uint32_t { kStitchLeft = 1, kStitchRight = 2, kStitchNear = 4, kStitchFar = 8 };

struct GridVertex {
    float x, y, z;
    float u, v;
};

const kit::VertexLayout& gridLayout() {
    static const kit::VertexLayout layout = [] {
        kit::VertexLayout l;
        l.begin()
            .add(kit::Attrib::Position, 3, kit::AttribType::Float)
            .add(kit::Attrib::TexCoord0, 2, kit::AttribType::Float)
            .end();
        return l;
    }();
    return layout;
}

// The samples × samples grid every tile draws: vertex (x, z) at (x, 0, z), texture coordinate x / samples
// naming texel x.
std::vector<GridVertex> gridVertices(uint32_t samples) {
    std::vector<GridVertex> vertices(size_t(samples) * samples);
    const float texcoordStep = 1.0f / float(samples);
    for (uint32_t z = 0; z < samples; ++z) {
        for (uint32_t x = 0; x < samples; ++x) {
            vertices[z * samples + x] =
                GridVertex{float(x), 0.0f, float(z), float(x) * texcoordStep, float(z) * texcoordStep};
        }
    }
    return vertices;
}

// The grid of every `step`-th vertex. An edge in `stitched` meets a neighbour drawn with twice the step:
// its vertices between the neighbour's are moved onto the neighbour's vertex before them, so that the
// edge is the neighbour's straight segments (its triangles there fold into fans, the emptied ones are
// left out) and no crack opens between the two.
std::vector<uint16_t> gridIndices(uint32_t samples, uint32_t step, uint32_t stitched) {
    const uint32_t last = samples - 1;
    const uint32_t coarse = step * 2;
    const auto index = [&](uint32_t x, uint32_t z) {
        if ((z == 0 && (stitched & kStitchNear)) || (z == last && (stitched & kStitchFar))) x -= x % coarse;
        if ((x == 0 && (stitched & kStitchLeft)) || (x == last && (stitched & kStitchRight))) z -= z % coarse;
        return uint16_t(z * samples + x);
    };
    std::vector<uint16_t> indices;
    indices.reserve(size_t(last / step) * (last / step) * 6);
    const auto triangle = [&](uint16_t a, uint16_t b, uint16_t c) {
        if (a == b || b == c || a == c) return;
        indices.insert(indices.end(), {a, b, c});
    };
    // Each cell is split along the diagonal from its +x corner to its +z corner.
    for (uint32_t z = 0; z + step <= last; z += step) {
        for (uint32_t x = 0; x + step <= last; x += step) {
            const uint16_t near0 = index(x, z), near1 = index(x + step, z);
            const uint16_t far0 = index(x, z + step), far1 = index(x + step, z + step);
            triangle(near1, far0, near0);
            triangle(far1, far0, near1);
        }
    }
    return indices;
}

// The six planes of a view-projection's clip volume, each (normal, distance) with the inside positive.
std::array<glm::vec4, 6> frustumPlanes(const glm::mat4& m) {
    const glm::vec4 row0(m[0][0], m[1][0], m[2][0], m[3][0]);
    const glm::vec4 row1(m[0][1], m[1][1], m[2][1], m[3][1]);
    const glm::vec4 row2(m[0][2], m[1][2], m[2][2], m[3][2]);
    const glm::vec4 row3(m[0][3], m[1][3], m[2][3], m[3][3]);
    return {row3 + row0, row3 - row0, row3 + row1, row3 - row1, row3 + row2, row3 - row2};
}

bool boxInView(const std::array<glm::vec4, 6>& planes, const glm::vec3& low, const glm::vec3& high) {
    for (const glm::vec4& plane : planes) {
        const glm::vec3 farthest(plane.x >= 0.0f ? high.x : low.x, plane.y >= 0.0f ? high.y : low.y,
                                 plane.z >= 0.0f ? high.z : low.z);
        if (plane.x * farthest.x + plane.y * farthest.y + plane.z * farthest.z + plane.w < 0.0f) return false;
    }
    return true;
}

}  // namespace

TerrainNavigationGeometry::TerrainNavigationGeometry(TerrainNavigationGeometry&& other) noexcept
    : vertices(std::exchange(other.vertices, nullptr)),
      vertexCount(std::exchange(other.vertexCount, 0)),
      indices(std::exchange(other.indices, nullptr)),
      indexCount(std::exchange(other.indexCount, 0)) {}

TerrainNavigationGeometry& TerrainNavigationGeometry::operator=(TerrainNavigationGeometry&& other) noexcept {
    if (this != &other) {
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

Terrain::Terrain(ShaderProgramManager::ResourcePtr program, float minHeight, float maxHeight,
                 std::shared_ptr<orvel::PhysicsWorld> physicsWorld)
    : program_(std::move(program)),
      physicsWorld_(std::move(physicsWorld)),
      heightRange_(maxHeight - minHeight),
      heightScale_((maxHeight - minHeight) * kByteToUnit),
      minHeight_(minHeight),
      maxHeight_(maxHeight) {
    if (kit::isInitialized()) {
        heightSampler_ = kit::createUniform("s_heightTexture", kit::UniformType::Sampler);
        heightmapParams_ = kit::createUniform("u_heightmapParams", kit::UniformType::Vec4);
        heightmapBorder_ = kit::createUniform("u_heightmapBorder", kit::UniformType::Vec4, uint16_t(kLargeTileSamples));
    }
    layOut(kSamplesPerSide, std::vector<uint8_t>(kSampleCount, 0));
}

Terrain::~Terrain() {
    for (TerrainTile& tile : tiles_) {
        removeCollision(tile);
        tile.collisionObject.reset();
        kit::destroy(tile.texture);
    }
    kit::destroy(heightSampler_);
    kit::destroy(heightmapParams_);
    kit::destroy(heightmapBorder_);
    kit::destroy(vertexBuffer_);
    for (kit::IndexBufferHandle indices : indexBuffers_) kit::destroy(indices);
}

bool Terrain::load(orvel::FileReader& reader, const std::filesystem::path& path) {
    if (orvel::heightFileFormat(path) == orvel::HeightFileFormat::Unknown) {
        return true;
    }
    std::vector<uint8_t> samples;
    uint32_t side = 0;
    orvel::LoadStatus status = orvel::readSquareHeightFile(reader, path, kMaxSamplesPerSide, samples, side);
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
    const uint32_t tileSamples = (side - 1) % kLargeTileCells == 0 ? kLargeTileSamples : kDefaultTileSamples;
    const uint32_t tilesPerSide = (side - 1) / (tileSamples - 1);
    for (TerrainTile& tile : tiles_) {
        removeCollision(tile);
        kit::destroy(tile.texture);
    }
    const bool newGrid = tileSamples != tileSamples_;
    tiles_.clear();
    tiles_.resize(size_t(tilesPerSide) * tilesPerSide);
    tilesPerSide_ = tilesPerSide;
    tileSamples_ = tileSamples;
    samplesPerSide_ = side;
    spacing_ = float(side - 1) > kMaxWidth ? kMaxWidth / float(side - 1) : 1.0f;
    ++revision_;
    if (newGrid) createGrid();

    const float tileUnits = float(tileSamples - 1) * spacing_;
    const float half = 0.5f * float(side - 1) * spacing_;
    for (uint32_t r = 0; r < tilesPerSide; ++r) {
        for (uint32_t c = 0; c < tilesPerSide; ++c) {
            TerrainTile& tile = tiles_[r * tilesPerSide + c];
            tile.samples = tileSamples;
            tile.column = c;
            tile.row = r;
            tile.matrix = glm::translate(glm::mat4(1.0f),
                                         glm::vec3(float(c) * tileUnits - half, 0.0f, float(r) * tileUnits - half));
            if (spacing_ != 1.0f) tile.matrix = glm::scale(tile.matrix, glm::vec3(spacing_, 1.0f, spacing_));
            // The tiles share their border rows and columns: tile (c, r) starts at sample
            // ((samples − 1) c, (samples − 1) r).
            tile.heights.resize(size_t(tileSamples) * tileSamples);
            for (uint32_t z = 0; z < tileSamples; ++z) {
                const size_t rowStart = size_t(r * (tileSamples - 1) + z) * side + c * (tileSamples - 1);
                std::copy_n(samples.begin() + ptrdiff_t(rowStart), tileSamples,
                            tile.heights.begin() + ptrdiff_t(z * tileSamples));
            }
            tile.borderHeights.resize(size_t(4) * tileSamples);
            tile.texture = kit::createTexture2D(uint16_t(tileSamples), uint16_t(tileSamples), false, 1,
                                                kit::TextureFormat::R8, kHeightSamplerFlags);
            refreshTileMaxHeight(tile);
            uploadHeights(tile);
        }
    }
    refreshBorderHeights();
    rebuildTiles();
}

void Terrain::createGrid() {
    kit::destroy(vertexBuffer_);
    for (kit::IndexBufferHandle indices : indexBuffers_) kit::destroy(indices);
    indexBuffers_.clear();
    const std::vector<GridVertex> vertices = gridVertices(tileSamples_);
    vertexBuffer_ = kit::createVertexBuffer(kit::copy(vertices.data(), uint32_t(vertices.size() * sizeof(GridVertex))),
                                            gridLayout());
    // Each level halves the grid while its cells still fit the tile evenly.
    levels_ = 1;
    while (levels_ < kDetailLevels && (tileSamples_ - 1) % (1u << levels_) == 0) ++levels_;
    for (uint32_t level = 0; level < levels_; ++level) {
        for (uint32_t stitched = 0; stitched < kStitchVariants; ++stitched) {
            // The finest level has no finer neighbour to stitch to a coarser one, but the coarsest has
            // none coarser: its variants are never drawn and stay plain.
            const bool stitch = level + 1 < levels_;
            const std::vector<uint16_t> indices = gridIndices(tileSamples_, 1u << level, stitch ? stitched : 0);
            indexBuffers_.push_back(
                kit::createIndexBuffer(kit::copy(indices.data(), uint32_t(indices.size() * sizeof(uint16_t)))));
        }
    }
}

void Terrain::refreshTileMaxHeight(TerrainTile& tile) const {
    uint8_t highest = 0;
    for (uint8_t sample : tile.heights) {
        highest = std::max(highest, sample);
        if (highest == 255) {
            break;
        }
    }
    tile.maxHeight = float(highest) * heightScale_ + minHeight_;
}

void Terrain::refreshBorderHeights() {
    // Sample (x, z) of the whole field, or none past its edge; the tiles' shared samples agree.
    const int last = int(samplesPerSide_) - 1;
    const int tileStep = int(tileSamples_) - 1;
    const auto fieldSample = [&](int x, int z) -> float {
        if (x < 0 || z < 0 || x > last || z > last) {
            return TerrainTile::kNoNeighbour;
        }
        const int column = std::min(x / tileStep, int(tilesPerSide_) - 1);
        const int row = std::min(z / tileStep, int(tilesPerSide_) - 1);
        const TerrainTile& owner = tile(uint32_t(column), uint32_t(row));
        return float(owner.heights[size_t(z - row * tileStep) * tileSamples_ + size_t(x - column * tileStep)]) *
               kByteToUnit;
    };
    const int past = int(tileSamples_);
    for (TerrainTile& tile : tiles_) {
        const int x0 = int(tile.column) * tileStep;
        const int z0 = int(tile.row) * tileStep;
        for (int i = 0; i < past; ++i) {
            tile.borderHeights[size_t(i)] = fieldSample(x0 - 1, z0 + i);
            tile.borderHeights[size_t(past + i)] = fieldSample(x0 + past, z0 + i);
            tile.borderHeights[size_t(2 * past + i)] = fieldSample(x0 + i, z0 - 1);
            tile.borderHeights[size_t(3 * past + i)] = fieldSample(x0 + i, z0 + past);
        }
    }
}

void Terrain::uploadHeights(const TerrainTile& tile) const {
    if (kit::isValid(tile.texture)) {
        kit::updateTexture2D(tile.texture, 0, 0, 0, 0, uint16_t(tile.samples), uint16_t(tile.samples),
                             kit::copy(tile.heights.data(), uint32_t(tile.heights.size())));
    }
}

void Terrain::rebuildTiles() {
    for (TerrainTile& tile : tiles_) {
        rebuildBounds(tile);
        rebuildCollision(tile);
    }
}

void Terrain::rebuildBounds(TerrainTile& tile) const {
    const float top = editing_ ? maxHeight_ : tile.maxHeight;
    const float last = float(tile.samples - 1);
    tile.boundsMin = glm::vec3(tile.matrix * glm::vec4(0.0f, minHeight_, 0.0f, 1.0f));
    tile.boundsMax = glm::vec3(tile.matrix * glm::vec4(last, top, last, 1.0f));
}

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
    const float height = editing_ ? heightRange_ : tile.maxHeight - minHeight_;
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
    transform.setOrigin(
        btVector3(tile.matrix[3].x + halfTile, height * 0.5f + minHeight_, tile.matrix[3].z + halfTile));
    tile.collisionObject->setWorldTransform(transform);
    physicsWorld_->dynamicsWorld()->addCollisionObject(tile.collisionObject.get(), kCollisionGroup, kCollisionMask);
}

void Terrain::setEditing(bool on) {
    if (on == editing_) {
        return;
    }
    editing_ = on;
    rebuildTiles();
}

bool Terrain::drawable() const {
    if (!program_) {
        return false;
    }
    const std::shared_ptr<orvel::Program> program = program_->value();
    return program && kit::isValid(program->handle());
}

void Terrain::submitTile(kit::ViewId view, const TerrainTile& tile, kit::IndexBufferHandle indices,
                         bool keepState) const {
    const std::shared_ptr<orvel::Program> program = program_->value();
    const float params[4] = {heightRange_, minHeight_, float(tile.samples), spacing_};
    kit::setUniform(heightmapParams_, params);
    kit::setUniform(heightmapBorder_, tile.borderHeights.data(),
                    uint16_t(tile.borderHeights.size() / kFloatsPerVector));
    kit::setVertexBuffer(0, vertexBuffer_);
    kit::setIndexBuffer(indices);
    kit::setTransform(glm::value_ptr(tile.matrix));
    kit::setTexture(0, heightSampler_, tile.texture);
    // The bound state is kept between the tiles and dropped after the last one.
    kit::submit(view, program->handle(), 0, keepState);
}

void Terrain::render(kit::ViewId view) const {
    if (!drawable()) {
        return;
    }
    for (size_t i = 0; i < tiles_.size(); ++i) {
        submitTile(view, tiles_[i], indexBuffers_.front(), i + 1 < tiles_.size());
    }
}

std::vector<int> Terrain::detailLevels(const TerrainView& camera) const {
    const int coarsest = int(levels_) - 1;
    std::vector<int> levels(tiles_.size(), 0);
    for (size_t i = 0; i < tiles_.size(); ++i) {
        const TerrainTile& t = tiles_[i];
        const float distance = glm::length(glm::clamp(camera.eye, t.boundsMin, t.boundsMax) - camera.eye);
        int level = 0;
        for (float reach = kDetailDistance; level < coarsest && distance >= reach; reach *= 2.0f) ++level;
        levels[i] = level;
    }
    // A tile is stitched to neighbours one level coarser only: finer ones pull it down until no two
    // neighbours are further apart.
    const int side = int(tilesPerSide_);
    for (bool changed = true; changed;) {
        changed = false;
        for (int r = 0; r < side; ++r) {
            for (int c = 0; c < side; ++c) {
                int& level = levels[size_t(r * side + c)];
                for (const auto& [dc, dr] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
                    if (c + dc < 0 || c + dc >= side || r + dr < 0 || r + dr >= side) continue;
                    const int neighbour = levels[size_t((r + dr) * side + c + dc)];
                    if (level > neighbour + 1) {
                        level = neighbour + 1;
                        changed = true;
                    }
                }
            }
        }
    }
    const std::array<glm::vec4, 6> planes = frustumPlanes(camera.viewProjection);
    std::vector<int> drawn(levels);
    for (size_t i = 0; i < tiles_.size(); ++i) {
        if (!boxInView(planes, tiles_[i].boundsMin, tiles_[i].boundsMax)) drawn[i] = -1;
    }
    return drawn;
}

void Terrain::render(kit::ViewId view, const TerrainView& camera) const {
    if (!drawable()) {
        return;
    }
    const std::vector<int> drawn = detailLevels(camera);
    const int side = int(tilesPerSide_);
    std::vector<size_t> visible;
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (drawn[i] >= 0) visible.push_back(i);
    }
    for (size_t n = 0; n < visible.size(); ++n) {
        const size_t i = visible[n];
        const int c = int(i) % side, r = int(i) / side, level = drawn[i];
        // A neighbour out of view is not drawn: no edge needs to meet it.
        const auto coarser = [&](int dc, int dr) {
            if (c + dc < 0 || c + dc >= side || r + dr < 0 || r + dr >= side) return false;
            return drawn[size_t((r + dr) * side + c + dc)] > level;
        };
        const uint32_t stitched = (coarser(-1, 0) ? kStitchLeft : 0u) | (coarser(1, 0) ? kStitchRight : 0u) |
                                  (coarser(0, -1) ? kStitchNear : 0u) | (coarser(0, 1) ? kStitchFar : 0u);
        submitTile(view, tiles_[i], indexBuffers_[size_t(level) * kStitchVariants + stitched], n + 1 < visible.size());
    }
}

TerrainNavigationGeometry Terrain::navigationGeometry() const {
    // Every step-th sample, and the last, along each side: as many as 16-bit indices can name.
    const uint32_t last = samplesPerSide_ - 1;
    uint32_t step = 1;
    const auto pointsPerSide = [&] { return size_t((last + step - 1) / step) + 1; };
    while (pointsPerSide() * pointsPerSide() > kMaxNavigationPoints) step *= 2;
    const size_t side = pointsPerSide();
    const size_t pointCount = side * side;
    const size_t indexCount = (side - 1) * (side - 1) * 6;
    TerrainNavigationGeometry geometry;
    geometry.vertices = static_cast<float*>(orvel::gameAllocator().alloc(sizeof(float) * 3 * pointCount));
    geometry.indices = static_cast<uint16_t*>(orvel::gameAllocator().alloc(sizeof(uint16_t) * indexCount));
    if (geometry.vertices == nullptr || geometry.indices == nullptr) {
        throw std::bad_alloc();
    }
    geometry.vertexCount = int(pointCount);
    geometry.indexCount = int(indexCount);
    const glm::vec3 origin(tile(0, 0).matrix[3]);
    for (size_t row = 0; row < side; ++row) {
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
    const uint32_t column = std::min(uint32_t(u), samplesPerSide_ - 2),
                   row = std::min(uint32_t(v), samplesPerSide_ - 2);
    const float fx = u - float(column), fz = v - float(row);
    const float h10 = sampleHeight(column + 1, row), h01 = sampleHeight(column, row + 1);
    if (fx + fz <= 1.0f) {
        const float h00 = sampleHeight(column, row);
        return h00 + fx * (h10 - h00) + fz * (h01 - h00);
    }
    const float h11 = sampleHeight(column + 1, row + 1);
    return h11 + (1.0f - fx) * (h01 - h11) + (1.0f - fz) * (h10 - h11);
}

float Terrain::highestPoint() const {
    float highest = minHeight_;
    for (const TerrainTile& t : tiles_) highest = std::max(highest, t.maxHeight);
    return highest;
}

std::array<float, 6> Terrain::bounds() const {
    const TerrainTile& first = tile(0, 0);
    const TerrainTile& last = tile(tilesPerSide_ - 1, tilesPerSide_ - 1);
    return {first.boundsMin.x, minHeight_, first.boundsMin.z, last.boundsMax.x, maxHeight_, last.boundsMax.z};
}

}  // namespace halvo
