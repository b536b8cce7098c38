/*
 * Draws the terrain's tiles from one shared vertex grid, a height texture for each tile and a set
 * of index buffers, one for each detail level and combination of stitched edges. Both render calls
 * check the program, then let follow rebuild what a new terrain revision made stale, then submit
 * tiles. With a camera, terrainDetailLevels gives each tile its level or leaves it out, and the
 * neighbours' levels choose the index buffer. Levels, textures and border heights share the index
 * row × tilesPerSide + column, so they must be filled in the same order.
 */
#include "halvo/view/TerrainDrawing.h"

#include <algorithm>
#include <array>
#include <utility>

#include <glm/gtc/type_ptr.hpp>
#include <glm/vec4.hpp>

#include "halvo/sim/Terrain.h"

namespace halvo {

namespace {

// 1 / 255, as the terrain's height scale is computed.
constexpr float kByteToUnit = 0.003921569f;
// Uniform arrays are counted in vec4s: a border of 4 × samples floats goes up as `samples`
// vectors.
constexpr int kFloatsPerVector = 4;

// Bits that add up to a variant number from 0 to 15; left and near together are 5. The index
// buffers are stored in this order.
enum StitchedEdge : uint32_t { kStitchLeft = 1, kStitchRight = 2, kStitchNear = 4, kStitchFar = 8 };

struct GridVertex {
    float x, y, z;
    float u, v;
};

// Built on the first call and then shared. The attributes must keep the order and sizes of
// GridVertex's fields.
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

// Each level halves the grid while its cells still fit the tile evenly.
uint32_t detailLevelCount(uint32_t tileSamples) {
    // With 33 samples, 32 divides by 2, 4 and 8, which gives four levels, the cap. With 31, 30
    // divides by 2 but not by 4, which gives two.
    uint32_t levels = 1;
    while (levels < kTerrainDetailLevels && (tileSamples - 1) % (1u << levels) == 0) ++levels;
    return levels;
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
        // With step 1 and the near edge stitched, vertex 5 of row 0 becomes vertex 4. Corners
        // never move: stitching is asked for only where a coarser level exists, so `last` is a
        // multiple of `coarse`.
        if ((z == 0 && (stitched & kStitchNear)) || (z == last && (stitched & kStitchFar))) x -= x % coarse;
        if ((x == 0 && (stitched & kStitchLeft)) || (x == last && (stitched & kStitchRight))) z -= z % coarse;
        // Sixteen bits can number a grid of up to 256 samples a side, 65536 vertices.
        return uint16_t(z * samples + x);
    };
    std::vector<uint16_t> indices;
    // Two triangles a cell is the upper bound; stitched grids come out smaller.
    indices.reserve(size_t(last / step) * (last / step) * 6);
    const auto triangle = [&](uint16_t a, uint16_t b, uint16_t c) {
        // On a stitched near edge at step 1, the first cell's near corners both become vertex 0,
        // so its first triangle is dropped. The next cell's first triangle then spans vertices 0
        // to 2, the neighbour's whole segment.
        if (a == b || b == c || a == c) return;
        indices.insert(indices.end(), {a, b, c});
    };
    // Each cell is split along the diagonal from its +x corner to its +z corner.
    for (uint32_t z = 0; z + step <= last; z += step) {
        for (uint32_t x = 0; x + step <= last; x += step) {
            const uint16_t near0 = index(x, z), near1 = index(x + step, z);
            const uint16_t far0 = index(x, z + step), far1 = index(x + step, z + step);
            // Both triangles wind the same way; swapping two corners in one would turn it over.
            triangle(near1, far0, near0);
            triangle(far1, far0, near1);
        }
    }
    return indices;
}

// The six planes of a view-projection's clip volume, each (normal, distance) with the inside positive.
std::array<glm::vec4, 6> frustumPlanes(const glm::mat4& m) {
    // glm indexes by column first, so a row takes one element from each column. A clip coordinate
    // is its row times the point, and −w ≤ x becomes row3 + row0 ≥ 0. The planes are not
    // normalised, since only the sign of the result is used.
    const glm::vec4 row0(m[0][0], m[1][0], m[2][0], m[3][0]);
    const glm::vec4 row1(m[0][1], m[1][1], m[2][1], m[3][1]);
    const glm::vec4 row2(m[0][2], m[1][2], m[2][2], m[3][2]);
    const glm::vec4 row3(m[0][3], m[1][3], m[2][3], m[3][3]);
    return {row3 + row0, row3 - row0, row3 + row1, row3 - row1, row3 + row2, row3 - row2};
}

bool boxInView(const std::array<glm::vec4, 6>& planes, const glm::vec3& low, const glm::vec3& high) {
    for (const glm::vec4& plane : planes) {
        // The corner farthest along the plane's inward normal: if even that one is outside, the
        // whole box is. A box beyond the frustum's edges but outside no single plane is kept,
        // which costs a draw but never loses a visible tile.
        const glm::vec3 farthest(plane.x >= 0.0f ? high.x : low.x, plane.y >= 0.0f ? high.y : low.y,
                                 plane.z >= 0.0f ? high.z : low.z);
        if (plane.x * farthest.x + plane.y * farthest.y + plane.z * farthest.z + plane.w < 0.0f) return false;
    }
    return true;
}

}  // namespace

// Works in three steps: a level from distance, a levelling pass between neighbours, then culling.
// The result holds one entry for each tile, hidden ones included.
std::vector<int> terrainDetailLevels(const Terrain& terrain, const TerrainView& camera) {
    const int coarsest = int(detailLevelCount(terrain.tileSamples())) - 1;
    const int side = int(terrain.tilesPerSide());
    const auto tileAt = [&](size_t i) -> const TerrainTile& {
        return terrain.tile(uint32_t(i % size_t(side)), uint32_t(i / size_t(side)));
    };
    const size_t count = size_t(side) * size_t(side);
    std::vector<int> levels(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const TerrainTile& t = tileAt(i);
        // Measured to the nearest point of the tile's bounds, so it is zero while the eye is
        // inside them.
        const float distance = glm::length(glm::clamp(camera.eye, t.boundsMin, t.boundsMax) - camera.eye);
        int level = 0;
        // The reach doubles with each level: 96, 192, 384. At a distance of 200 the first two are
        // passed and the tile gets level 2, or the coarsest its grid allows.
        for (float reach = kTerrainDetailDistance; level < coarsest && distance >= reach; reach *= 2.0f) ++level;
        levels[i] = level;
    }
    // A tile is stitched to neighbours one level coarser only: finer ones pull it down until no two
    // neighbours are further apart.
    for (bool changed = true; changed;) {
        // Levels only go down here and never below 1 by this rule, so the sweeps come to an end. A
        // row of 0, 3, 3 becomes 0, 1, 2, and one more sweep finds nothing to change.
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
    // Tiles are culled in a copy after levelling, so a tile keeps its level when a neighbour
    // leaves the view.
    std::vector<int> drawn(levels);
    for (size_t i = 0; i < count; ++i) {
        if (!boxInView(planes, tileAt(i).boundsMin, tileAt(i).boundsMax)) drawn[i] = -1;
    }
    return drawn;
}

// The terrain is held by reference and must outlive the drawing. Textures and buffers are made
// later, by follow.
TerrainDrawing::TerrainDrawing(const Terrain& terrain, ShaderProgramManager::ResourcePtr program)
    : terrain_(terrain), program_(std::move(program)) {
    if (kit::isInitialized()) {
        heightSampler_ = kit::createUniform("s_heightTexture", kit::UniformType::Sampler);
        heightmapParams_ = kit::createUniform("u_heightmapParams", kit::UniformType::Vec4);
        // Sized for the large tile: a tile's four edges hold 4 × samples floats, which is one vec4
        // for each sample.
        heightmapBorder_ =
            kit::createUniform("u_heightmapBorder", kit::UniformType::Vec4, uint16_t(Terrain::kLargeTileSamples));
    }
}

TerrainDrawing::~TerrainDrawing() {
    destroyTextures();
    kit::destroy(heightSampler_);
    kit::destroy(heightmapParams_);
    kit::destroy(heightmapBorder_);
    kit::destroy(vertexBuffer_);
    for (kit::IndexBufferHandle indices : indexBuffers_) kit::destroy(indices);
}

// Must run before textures_, indexBuffers_ or borderHeights_ are read. It returns at once while
// the revision is unchanged; made_ forces the first build even if the terrain's revision is still
// 0.
void TerrainDrawing::follow() {
    if (made_ && revision_ == terrain_.revision()) return;
    made_ = true;
    revision_ = terrain_.revision();
    // gridSamples_ starts at 0, so the first call builds the grid; later loads with the same tile
    // size keep it.
    if (terrain_.tileSamples() != gridSamples_) createGrid(terrain_.tileSamples());
    createTextures();
    refreshBorderHeights();
}

void TerrainDrawing::createGrid(uint32_t tileSamples) {
    kit::destroy(vertexBuffer_);
    for (kit::IndexBufferHandle indices : indexBuffers_) kit::destroy(indices);
    indexBuffers_.clear();
    gridSamples_ = tileSamples;
    const std::vector<GridVertex> vertices = gridVertices(tileSamples);
    vertexBuffer_ = kit::createVertexBuffer(kit::copy(vertices.data(), uint32_t(vertices.size() * sizeof(GridVertex))),
                                            gridLayout());
    const uint32_t levels = detailLevelCount(tileSamples);
    for (uint32_t level = 0; level < levels; ++level) {
        // The push order fixes the lookup index, level × 16 + edge bits: level 2 with right and
        // far stitched is 2 × 16 + 10 = 42. Every level fills all 16 places, even where the
        // variants are alike.
        for (uint32_t stitched = 0; stitched < kStitchVariants; ++stitched) {
            // The finest level has no finer neighbour to stitch to a coarser one, but the coarsest has
            // none coarser: its variants are never drawn and stay plain.
            const bool stitch = level + 1 < levels;
            const std::vector<uint16_t> indices = gridIndices(tileSamples, 1u << level, stitch ? stitched : 0);
            indexBuffers_.push_back(
                kit::createIndexBuffer(kit::copy(indices.data(), uint32_t(indices.size() * sizeof(uint16_t)))));
        }
    }
}

void TerrainDrawing::destroyTextures() {
    for (kit::TextureHandle texture : textures_) kit::destroy(texture);
    textures_.clear();
}

void TerrainDrawing::createTextures() {
    destroyTextures();
    const uint32_t side = terrain_.tilesPerSide();
    for (uint32_t r = 0; r < side; ++r) {
        for (uint32_t c = 0; c < side; ++c) {
            const TerrainTile& tile = terrain_.tile(c, r);
            // One byte a sample, with no mip levels.
            const kit::TextureHandle texture = kit::createTexture2D(
                uint16_t(tile.samples), uint16_t(tile.samples), false, 1, kit::TextureFormat::R8, kHeightSamplerFlags);
            if (kit::isValid(texture)) {
                kit::updateTexture2D(texture, 0, 0, 0, 0, uint16_t(tile.samples), uint16_t(tile.samples),
                                     kit::copy(tile.heights.data(), uint32_t(tile.heights.size())));
            }
            // A texture that could not be created is stored as well, so that later tiles keep
            // their index.
            textures_.push_back(texture);
        }
    }
}

void TerrainDrawing::refreshBorderHeights() {
    // Sample (x, z) of the whole field, or none past its edge; the tiles' shared samples agree.
    const int last = int(terrain_.samplesPerSide()) - 1;
    const uint32_t tileSamples = terrain_.tileSamples();
    // Neighbouring tiles share their border samples, so each tile starts samples − 1 after the one
    // before.
    const int tileStep = int(tileSamples) - 1;
    const int tilesPerSide = int(terrain_.tilesPerSide());
    const auto fieldSample = [&](int x, int z) -> float {
        if (x < 0 || z < 0 || x > last || z > last) {
            return kNoNeighbour;
        }
        // The field's last sample would fall into a tile past the end. With two tiles of 33
        // samples, sample 64 gives 64 / 32 = 2, is held to tile 1 and read at its local column 32.
        const int column = std::min(x / tileStep, tilesPerSide - 1);
        const int row = std::min(z / tileStep, tilesPerSide - 1);
        const TerrainTile& owner = terrain_.tile(uint32_t(column), uint32_t(row));
        return float(owner.heights[size_t(z - row * tileStep) * tileSamples + size_t(x - column * tileStep)]) *
               kByteToUnit;
    };
    const int past = int(tileSamples);
    borderHeights_.assign(size_t(tilesPerSide) * size_t(tilesPerSide), std::vector<float>(size_t(4) * tileSamples));
    for (int r = 0; r < tilesPerSide; ++r) {
        for (int c = 0; c < tilesPerSide; ++c) {
            std::vector<float>& border = borderHeights_[size_t(r * tilesPerSide + c)];
            const int x0 = c * tileStep;
            const int z0 = r * tileStep;
            for (int i = 0; i < past; ++i) {
                // The four blocks follow the order left, right, near, far, each `samples` long. In
                // a tile of 33 samples starting at x0 = 32, the left block reads column 31 and the
                // right one column 65, just past the tile's own last column, 64.
                border[size_t(i)] = fieldSample(x0 - 1, z0 + i);
                border[size_t(past + i)] = fieldSample(x0 + past, z0 + i);
                border[size_t(2 * past + i)] = fieldSample(x0 + i, z0 - 1);
                border[size_t(3 * past + i)] = fieldSample(x0 + i, z0 + past);
            }
        }
    }
}

// May rebuild the textures itself, so it works before the first render. The handle lasts until
// follow sees a new revision, which destroys it. Column and row must be below tilesPerSide.
kit::TextureHandle TerrainDrawing::tileTexture(uint32_t column, uint32_t row) {
    follow();
    return textures_[size_t(row) * terrain_.tilesPerSide() + column];
}

bool TerrainDrawing::drawable() const {
    if (!program_) {
        return false;
    }
    const std::shared_ptr<orvel::Program> program = program_->value();
    return program && kit::isValid(program->handle());
}

// Expects drawable() to have been true and follow() to have run: it uses the program without a
// check and indexes the border heights and textures directly.
void TerrainDrawing::submitTile(kit::ViewId view, size_t index, kit::IndexBufferHandle indices, bool keepState) const {
    const std::shared_ptr<orvel::Program> program = program_->value();
    const uint32_t side = terrain_.tilesPerSide();
    const TerrainTile& tile = terrain_.tile(uint32_t(index % side), uint32_t(index / side));
    const std::vector<float>& border = borderHeights_[index];
    const float params[4] = {terrain_.maxHeight() - terrain_.minHeight(), terrain_.minHeight(), float(tile.samples),
                             terrain_.sampleSpacing()};
    kit::setUniform(heightmapParams_, params);
    kit::setUniform(heightmapBorder_, border.data(), uint16_t(border.size() / kFloatsPerVector));
    kit::setVertexBuffer(0, vertexBuffer_);
    kit::setIndexBuffer(indices);
    kit::setTransform(glm::value_ptr(tile.matrix));
    kit::setTexture(0, heightSampler_, textures_[index]);
    // The bound state is kept between the tiles and dropped after the last one.
    kit::submit(view, program->handle(), 0, keepState);
}

void TerrainDrawing::render(kit::ViewId view) {
    if (!drawable()) {
        return;
    }
    follow();
    for (size_t i = 0; i < textures_.size(); ++i) {
        // The first buffer is level 0 with no edge stitched, which fits here because all tiles
        // share one level.
        submitTile(view, i, indexBuffers_.front(), i + 1 < textures_.size());
    }
}

void TerrainDrawing::render(kit::ViewId view, const TerrainView& camera) {
    if (!drawable()) {
        return;
    }
    follow();
    const std::vector<int> drawn = terrainDetailLevels(terrain_, camera);
    const int side = int(terrain_.tilesPerSide());
    // The visible tiles are gathered first so that the last one is known: its submit is the one
    // that drops the kept state.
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
            // A hidden neighbour holds −1, which is never above a level, so it asks for no
            // stitching. Levelling keeps a coarser neighbour exactly one level above, the doubled
            // step the stitched grids are made for.
            return drawn[size_t((r + dr) * side + c + dc)] > level;
        };
        const uint32_t stitched = (coarser(-1, 0) ? kStitchLeft : 0u) | (coarser(1, 0) ? kStitchRight : 0u) |
                                  (coarser(0, -1) ? kStitchNear : 0u) | (coarser(0, 1) ? kStitchFar : 0u);
        submitTile(view, i, indexBuffers_[size_t(level) * kStitchVariants + stitched], n + 1 < visible.size());
    }
}

}  // namespace halvo
