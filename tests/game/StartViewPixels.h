#pragma once

// Where the game's camera in its start pose shows a world point in a window of the default size: for
// the tests that play the real game and click on what it shows. Header-only.

#include <cmath>
#include <glm/mat4x4.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "halvo/game/GameContext.h"
#include "halvo/view/CameraFreeMove.h"

namespace testsupport {

inline constexpr int kStartViewWidth = 1280, kStartViewHeight = 720;

struct StartViewPixel {
    int x, y;
};

inline StartViewPixel startViewPixelOf(const glm::vec3& p) {
    const glm::mat4 view = halvo::lookAtLeftHanded(halvo::CameraFreeMove::kStartEye,
                                                   halvo::CameraFreeMove::kStartTarget, glm::vec3(0, 1, 0));
    const float t = std::tan(glm::radians(halvo::GameContext::kCameraFovyDegrees) * 0.5f);
    const float aspect = float(kStartViewWidth) / float(kStartViewHeight);
    const glm::vec4 v = view * glm::vec4(p, 1.0f);
    const float nx = v.x / (t * aspect) / v.z, ny = v.y / t / v.z;
    return {int(std::lround((nx + 1) * 0.5f * float(kStartViewWidth))),
            int(std::lround((1 - ny) * 0.5f * float(kStartViewHeight)))};
}

}  // namespace testsupport
