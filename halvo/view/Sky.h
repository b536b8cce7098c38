#pragma once

// What surrounds the field: the sky dome and the ground continued flat to the horizon, drawn as one
// triangle over the whole view at the far plane in the meshes' pass, so that it shows only where
// nothing nearer was drawn (and the terrain, drawn before, spares it most of the field's pixels); the
// grey clear colour no longer shows. Draws nothing until its program has
// loaded. Application thread only.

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

class Sky {
public:
    explicit Sky(ShaderProgramManager& programs);
    ~Sky();
    Sky(const Sky&) = delete;
    Sky& operator=(const Sky&) = delete;

    // The ground beyond the field lies at `groundHeight` (the field's lowest).
    void render(kit::ViewId view, float groundHeight) const;

private:
    ShaderProgramManager::ResourcePtr program_;
    kit::VertexBufferHandle vertexBuffer_;
    kit::UniformHandle params_;
};

}  // namespace halvo
