#include "halvo/view/Sky.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>
#include <glm/vec4.hpp>

#include "halvo/view/GameShaders.h"

namespace halvo {

namespace {

struct SkyVertex {
    float x, y;
};

// One triangle whose inside covers normalised device coordinates −1 … 1 on both axes.
constexpr SkyVertex kSkyTriangle[3] = {{-1.0f, -1.0f}, {3.0f, -1.0f}, {-1.0f, 3.0f}};

const kit::VertexLayout& skyLayout() {
    static const kit::VertexLayout layout = [] {
        kit::VertexLayout l;
        l.begin().add(kit::Attrib::Position, 2, kit::AttribType::Float).end();
        return l;
    }();
    return layout;
}

// fs_sky's threshold: a pixel whose unit ray points down by less than this shows the sky.
constexpr float kGroundRayThreshold = 0.0001f;
// Rows beside the horizon's that the per-pixel program draws as well: the GPU inverts the matrices and
// interpolates the ray in its own rounding, so a row is given to one colour only with room to spare.
constexpr float kMarginRows = 2.0f;

void submitSky(kit::ViewId view, kit::ProgramHandle program, kit::VertexBufferHandle vertices,
               kit::UniformHandle paramsUniform, const float* params) {
    kit::setUniform(paramsUniform, params);
    kit::setVertexBuffer(0, vertices);
    kit::setState(kSkyState);
    kit::submit(view, program, 0);
}

}  // namespace

std::vector<SkyRows> skyRows(const glm::mat4& viewProjection, const glm::vec3& eye, float groundHeight, uint16_t width,
                             uint16_t height) {
    std::vector<SkyRows> bands;
    if (width == 0 || height == 0) return bands;
    // The ray at the triangle's corners as vs_sky makes it; between them it is interpolated affinely.
    const glm::mat4 inverse = glm::inverse(viewProjection);
    glm::vec3 corner[3];
    for (size_t i = 0; i < 3; ++i) {
        const glm::vec4 farPoint = inverse * glm::vec4(kSkyTriangle[i].x, kSkyTriangle[i].y, 1.0f, 1.0f);
        corner[i] = glm::vec3(farPoint) / farPoint.w - eye;
    }
    // The triangle's corners are (-1, -1), (3, -1) and (-1, 3): four units apart on either axis.
    const glm::vec3 alongX = (corner[1] - corner[0]) / 4.0f, alongY = (corner[2] - corner[0]) / 4.0f;
    const auto rayAt = [&](float x, float y) { return corner[0] + (x + 1.0f) * alongX + (y + 1.0f) * alongY; };
    // The threshold is on the unit ray: on the unnormalised one it scales with the ray's length, which
    // is greatest at a corner of the view.
    float longest = 0.0f;
    for (const float x : {-1.0f, 1.0f}) {
        for (const float y : {-1.0f, 1.0f}) longest = std::max(longest, glm::length(rayAt(x, y)));
    }
    const float margin = kMarginRows * std::abs(alongY.y) * 2.0f / float(height);
    const bool eyeAboveGround = eye.y - groundHeight > 0.0f;
    for (uint16_t row = 0; row < height; ++row) {
        // Normalised device coordinates run upwards, rows downwards; the row's pixel centres.
        const float y = 1.0f - 2.0f * (float(row) + 0.5f) / float(height);
        const float left = rayAt(-1.0f, y).y, right = rayAt(1.0f, y).y;
        SkyBand band = SkyBand::Either;
        if (!eyeAboveGround || std::min(left, right) > margin) {
            band = SkyBand::Sky;
        } else if (std::max(left, right) < -(kGroundRayThreshold * longest + margin)) {
            band = SkyBand::Ground;
        }
        if (bands.empty() || bands.back().band != band) bands.push_back(SkyRows{band, row, row});
        bands.back().end = uint16_t(row + 1);
    }
    return bands;
}

Sky::Sky(ShaderProgramManager& programs)
    : program_(programs.get(kSkyProgram.vertex, kSkyProgram.fragment)),
      aboveProgram_(programs.get(kSkyAboveProgram.vertex, kSkyAboveProgram.fragment)),
      groundProgram_(programs.get(kSkyGroundProgram.vertex, kSkyGroundProgram.fragment)),
      vertexBuffer_(kit::createVertexBuffer(kit::makeRef(kSkyTriangle, sizeof(kSkyTriangle)), skyLayout())),
      params_(kit::createUniform("u_skyParams", kit::UniformType::Vec4)) {}

Sky::~Sky() {
    kit::destroy(params_);
    kit::destroy(vertexBuffer_);
}

void Sky::render(kit::ViewId view, float groundHeight, const glm::mat4& viewProjection, const glm::vec3& eye,
                 uint16_t width, uint16_t height) const {
    const std::shared_ptr<orvel::Program> program = program_->value();
    if (!program) return;
    const float params[4] = {groundHeight, kHazeStart, kHazeDepth, 0.0f};
    const std::shared_ptr<orvel::Program> above = aboveProgram_->value();
    const std::shared_ptr<orvel::Program> ground = groundProgram_->value();
    if (!drawnInBands || !above || !ground) {
        submitSky(view, program->handle(), vertexBuffer_, params_, params);
        return;
    }
    // A software rasteriser runs both of fs_sky's branches for every pixel; in a band of its own each
    // pixel runs the one it shows. The triangle stays the same, so each pixel gets the same ray.
    for (const SkyRows& rows : skyRows(viewProjection, eye, groundHeight, width, height)) {
        const kit::ProgramHandle handle = rows.band == SkyBand::Sky      ? above->handle()
                                          : rows.band == SkyBand::Ground ? ground->handle()
                                                                         : program->handle();
        kit::setScissor(0, rows.begin, width, uint16_t(rows.end - rows.begin));
        submitSky(view, handle, vertexBuffer_, params_, params);
    }
}

}  // namespace halvo
