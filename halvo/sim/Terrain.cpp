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

constexpr uint32_t kSamples = TerrainTile::kSamples;
constexpr uint32_t kSide = Terrain::kSamplesPerSide;
// 1 / 255, as the height scale is computed.
constexpr float kByteToUnit = 0.003921569f;
constexpr float kTexcoordStep = 1.0f / float(kSamples);
constexpr int kUpAxisY = 1;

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

// The 16 × 16 grid every tile draws: vertex (x, z) at (x, 0, z).
std::array<GridVertex, TerrainTile::kSampleCount> gridVertices() {
    std::array<GridVertex, TerrainTile::kSampleCount> vertices{};
    for (uint32_t z = 0; z < kSamples; ++z) {
        for (uint32_t x = 0; x < kSamples; ++x) {
            vertices[z * kSamples + x] =
                GridVertex{float(x), 0.0f, float(z), float(x) * kTexcoordStep, float(z) * kTexcoordStep};
        }
    }
    return vertices;
}

std::array<uint16_t, Terrain::kGridIndexCount> gridIndices() {
    std::array<uint16_t, Terrain::kGridIndexCount> indices{};
    size_t at = 0;
    for (uint32_t z = 1; z < kSamples; ++z) {
        for (uint32_t x = 0; x + 1 < kSamples; ++x) {
            const uint16_t d = uint16_t(z * kSamples + x);
            for (uint16_t index : {uint16_t(d - 15), d, uint16_t(d - 16), uint16_t(d + 1), d, uint16_t(d - 15)}) {
                indices[at++] = index;
            }
        }
    }
    return indices;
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
    const auto vertices = gridVertices();
    const auto indices = gridIndices();
    vertexBuffer_ = kit::createVertexBuffer(kit::copy(vertices.data(), uint32_t(sizeof(vertices))), gridLayout());
    indexBuffer_ = kit::createIndexBuffer(kit::copy(indices.data(), uint32_t(sizeof(indices))));
    if (kit::isInitialized()) {
        heightSampler_ = kit::createUniform("s_heightTexture", kit::UniformType::Sampler);
        heightmapParams_ = kit::createUniform("u_heightmapParams", kit::UniformType::Vec4);
        heightmapBorder_ = kit::createUniform("u_heightmapBorder", kit::UniformType::Vec4, TerrainTile::kBorderVectors);
    }
    for (uint32_t r = 0; r < kTilesPerSide; ++r) {
        for (uint32_t c = 0; c < kTilesPerSide; ++c) {
            TerrainTile& tile = tiles_[r * kTilesPerSide + c];
            tile.column = c;
            tile.row = r;
            tile.maxHeight = minHeight_;
            tile.matrix = glm::translate(glm::mat4(1.0f),
                                         glm::vec3((float(c) - 1.5f) * kTileSize, 0.0f, (float(r) - 1.5f) * kTileSize));
            tile.texture = kit::createTexture2D(uint16_t(kSamples), uint16_t(kSamples), false, 1,
                                                kit::TextureFormat::R8, kHeightSamplerFlags);
            uploadHeights(tile);
        }
    }
    refreshBorderHeights();
    rebuildTiles();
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
    kit::destroy(indexBuffer_);
}

bool Terrain::load(orvel::FileReader& reader, const std::filesystem::path& path) {
    if (orvel::heightFileFormat(path) == orvel::HeightFileFormat::Unknown) {
        return true;
    }
    std::array<uint8_t, kSampleCount> samples;
    if (const orvel::LoadStatus status = orvel::readHeightFile(reader, path, kSide, samples); !status) {
        orvel::logf(orvel::LogLevel::Error, "Terrain: loading %s failed: %s", path.c_str(), status.reason());
        return false;
    }
    // The tiles share their border rows and columns: tile (c, r) starts at sample (15c, 15r).
    for (TerrainTile& tile : tiles_) {
        for (uint32_t z = 0; z < kSamples; ++z) {
            const size_t rowStart = size_t(tile.row * (kSamples - 1) + z) * kSide + tile.column * (kSamples - 1);
            std::copy_n(samples.begin() + ptrdiff_t(rowStart), kSamples,
                        tile.heights.begin() + ptrdiff_t(z * kSamples));
        }
        refreshTileMaxHeight(tile);
        uploadHeights(tile);
    }
    refreshBorderHeights();
    rebuildTiles();
    return true;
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
    const auto fieldSample = [this](int x, int z) -> float {
        constexpr int kLast = int(kSide) - 1;
        constexpr int kTileStep = int(kSamples) - 1;
        if (x < 0 || z < 0 || x > kLast || z > kLast) {
            return TerrainTile::kNoNeighbour;
        }
        const int column = std::min(x / kTileStep, int(kTilesPerSide) - 1);
        const int row = std::min(z / kTileStep, int(kTilesPerSide) - 1);
        const TerrainTile& owner = tile(uint32_t(column), uint32_t(row));
        return float(owner.heights[size_t(z - row * kTileStep) * kSamples + size_t(x - column * kTileStep)]) *
               kByteToUnit;
    };
    constexpr int kPast = int(kSamples);
    for (TerrainTile& tile : tiles_) {
        const int x0 = int(tile.column * (kSamples - 1));
        const int z0 = int(tile.row * (kSamples - 1));
        for (int i = 0; i < kPast; ++i) {
            tile.borderHeights[size_t(i)] = fieldSample(x0 - 1, z0 + i);
            tile.borderHeights[size_t(kPast + i)] = fieldSample(x0 + kPast, z0 + i);
            tile.borderHeights[size_t(2 * kPast + i)] = fieldSample(x0 + i, z0 - 1);
            tile.borderHeights[size_t(3 * kPast + i)] = fieldSample(x0 + i, z0 + kPast);
        }
    }
}

void Terrain::uploadHeights(const TerrainTile& tile) const {
    if (kit::isValid(tile.texture)) {
        kit::updateTexture2D(tile.texture, 0, 0, 0, 0, uint16_t(kSamples), uint16_t(kSamples),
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
    tile.boundsMin = glm::vec3(tile.matrix * glm::vec4(0.0f, minHeight_, 0.0f, 1.0f));
    tile.boundsMax = glm::vec3(tile.matrix * glm::vec4(kTileSize, top, kTileSize, 1.0f));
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
    tile.heightShape = std::make_unique<btHeightfieldTerrainShape>(
        int(kSamples), int(kSamples), tile.heights.data(), heightScale_, 0.0f, height, kUpAxisY, PHY_UCHAR, false);
    tile.collisionObject->setCollisionShape(tile.heightShape.get());
    // Bullet centres a height field on its box: this puts sample (0, 0) on the tile's corner and
    // height 0 at the terrain's minimum height.
    btTransform transform;
    transform.setIdentity();
    transform.setOrigin(btVector3((float(tile.column) - 1.5f) * kTileSize + 0.5f * kTileSize,
                                  height * 0.5f + minHeight_, (float(tile.row) - 1.5f) * kTileSize + 0.5f * kTileSize));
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

void Terrain::render(kit::ViewId view) const {
    if (!drawable()) {
        return;
    }
    const std::shared_ptr<orvel::Program> program = program_->value();
    const float params[4] = {heightRange_, minHeight_, 0.0f, 0.0f};
    for (size_t i = 0; i < tiles_.size(); ++i) {
        const TerrainTile& tile = tiles_[i];
        kit::setUniform(heightmapParams_, params);
        kit::setUniform(heightmapBorder_, tile.borderHeights.data(), TerrainTile::kBorderVectors);
        kit::setVertexBuffer(0, vertexBuffer_);
        kit::setIndexBuffer(indexBuffer_);
        kit::setTransform(glm::value_ptr(tile.matrix));
        kit::setTexture(0, heightSampler_, tile.texture);
        // The bound state is kept between the tiles and dropped after the last one.
        kit::submit(view, program->handle(), 0, i + 1 < tiles_.size());
    }
}

TerrainNavigationGeometry Terrain::navigationGeometry() const {
    TerrainNavigationGeometry geometry;
    geometry.vertices = static_cast<float*>(orvel::gameAllocator().alloc(sizeof(float) * 3 * kSampleCount));
    geometry.indices = static_cast<uint16_t*>(orvel::gameAllocator().alloc(sizeof(uint16_t) * kNavigationIndexCount));
    if (geometry.vertices == nullptr || geometry.indices == nullptr) {
        throw std::bad_alloc();
    }
    geometry.vertexCount = int(kSampleCount);
    geometry.indexCount = int(kNavigationIndexCount);
    for (const TerrainTile& tile : tiles_) {
        for (uint32_t z = 0; z < kSamples; ++z) {
            for (uint32_t x = 0; x < kSamples; ++x) {
                const float height = float(tile.heights[z * kSamples + x]) * heightScale_ + minHeight_;
                const glm::vec4 point = tile.matrix * glm::vec4(float(x), height, float(z), 1.0f);
                const size_t at = size_t(tile.row * (kSamples - 1) + z) * kSide + (tile.column * (kSamples - 1) + x);
                geometry.vertices[at * 3 + 0] = point.x;
                geometry.vertices[at * 3 + 1] = point.y;
                geometry.vertices[at * 3 + 2] = point.z;
            }
        }
    }
    size_t at = 0;
    for (uint32_t row = 0; row + 1 < kSide; ++row) {
        for (uint32_t column = 0; column + 1 < kSide; ++column) {
            const uint16_t a = uint16_t(row * kSide + column);
            for (uint16_t index : {a, uint16_t(a + 1), uint16_t(a + kSide), uint16_t(a + kSide + 1),
                                   uint16_t(a + kSide), uint16_t(a + 1)}) {
                geometry.indices[at++] = index;
            }
        }
    }
    return geometry;
}

float Terrain::sampleHeight(uint32_t x, uint32_t z) const {
    const uint32_t column = std::min(x / (kSamples - 1), kTilesPerSide - 1);
    const uint32_t row = std::min(z / (kSamples - 1), kTilesPerSide - 1);
    const TerrainTile& t = tile(column, row);
    const uint32_t localX = x - column * (kSamples - 1), localZ = z - row * (kSamples - 1);
    return float(t.heights[localZ * kSamples + localX]) * heightScale_ + minHeight_;
}

float Terrain::heightAt(float x, float z) const {
    const glm::vec3 origin(tile(0, 0).matrix[3]);
    const float last = float(kSamplesPerSide - 1);
    const float u = std::clamp(x - origin.x, 0.0f, last), v = std::clamp(z - origin.z, 0.0f, last);
    const uint32_t column = std::min(uint32_t(u), kSamplesPerSide - 2),
                   row = std::min(uint32_t(v), kSamplesPerSide - 2);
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
    const TerrainTile& last = tile(kTilesPerSide - 1, kTilesPerSide - 1);
    return {first.boundsMin.x, minHeight_, first.boundsMin.z, last.boundsMax.x, maxHeight_, last.boundsMax.z};
}

}  // namespace halvo
