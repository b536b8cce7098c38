#pragma once

// What surrounds the field: the sky dome and the ground continued flat to the horizon, drawn as one
// triangle over the whole view at the far plane in the meshes' pass, so that it shows only where
// nothing nearer was drawn (and the terrain, drawn before, spares it most of the field's pixels); the
// grey clear colour no longer shows. The triangle is drawn in up to three bands of rows (skyRows), each
// with the program its pixels need. Draws nothing until its programs have loaded. Application thread
// only.

#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "halvo/resources/ShaderProgramManager.h"
#include "kit/State.h"
#include "kit/kit.h"

namespace halvo {

// Colour written, the depth test passing where the depth is still the cleared far plane's, no depth
// write, no culling, triangles.
inline constexpr uint64_t kSkyState = kit::kStateWriteRgb | kit::kStateWriteA | kit::kStateDepthTestLequal;
// The haze over the ground beyond the field starts this far from the camera and thickens over the next
// kHazeDepth units.
inline constexpr float kHazeStart = 60.0f;
inline constexpr float kHazeDepth = 220.0f;

// Which colour a band of the view's rows shows: the sky alone, the ground beyond the field alone, or
// either, decided per pixel (the rows the horizon crosses, with a margin).
enum class SkyBand : uint8_t { Sky, Ground, Either };

// Rows `begin` to `end` (exclusive) from the view's top, of one band.
struct SkyRows {
    SkyBand band = SkyBand::Either;
    uint16_t begin = 0;
    uint16_t end = 0;
};

// The bands of a view `width` × `height` pixels through `viewProjection` from `eye`, top to bottom,
// covering every row: a row whose every pixel's ray, as the sky's triangle interpolates it, points
// above the horizon is the sky's; one whose every ray points below it by more than the per-pixel
// program's threshold, with the eye above `groundHeight`, is the ground's; the others are Either. With
// the eye at or under the ground every row is the sky's, as the per-pixel program draws it.
std::vector<SkyRows> skyRows(const glm::mat4& viewProjection, const glm::vec3& eye, float groundHeight, uint16_t width,
                             uint16_t height);

class Sky {
public:
    explicit Sky(ShaderProgramManager& programs);
    ~Sky();
    Sky(const Sky&) = delete;
    Sky& operator=(const Sky&) = delete;

    // The ground beyond the field lies at `groundHeight` (the field's lowest); the view is `width` ×
    // `height` pixels and seen through `viewProjection` from `eye`.
    void render(kit::ViewId view, float groundHeight, const glm::mat4& viewProjection, const glm::vec3& eye,
                uint16_t width, uint16_t height) const;

    // Whether the sky is drawn in bands (on unless the frame's benchmark compares with one draw).
    static inline bool drawnInBands = true;

private:
    ShaderProgramManager::ResourcePtr program_;
    ShaderProgramManager::ResourcePtr aboveProgram_;
    ShaderProgramManager::ResourcePtr groundProgram_;
    kit::VertexBufferHandle vertexBuffer_;
    kit::UniformHandle params_;
};

}  // namespace halvo
