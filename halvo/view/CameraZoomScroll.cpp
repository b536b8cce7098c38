#include "halvo/view/CameraZoomScroll.h"

#include <algorithm>

namespace halvo {

namespace {

// Halvings of the step when a zoom runs into the edge of the height band: the stop is found to a
// millionth of a step, over ground of any shape.
constexpr int kZoomSearchSteps = 20;
// A view whose direction falls slower than this looks level or up and meets the ground nowhere near.
constexpr float kLookingDownToMap = 0.01f;

// How far a height lies outside the band; 0 inside it.
float outsideBand(float heightAboveGround) {
    return std::max({kMinZoomHeight - heightAboveGround, heightAboveGround - kMaxZoomHeight, 0.0f});
}

}  // namespace

glm::vec3 zoomedEye(const glm::vec3& eye, const glm::vec3& forward, int32_t notches, const GroundHeight& ground) {
    if (notches == 0) return eye;
    auto heightAbove = [&ground](const glm::vec3& p) { return p.y - (ground ? ground(p.x, p.z) : 0.0f); };
    const float start = outsideBand(heightAbove(eye));
    const glm::vec3 step = forward * (kZoomStep * float(notches));
    auto allowed = [&](float fraction) { return outsideBand(heightAbove(eye + step * fraction)) <= start; };
    if (allowed(1.0f)) return eye + step;
    // The largest part of the step that keeps the eye where it may be.
    float good = 0.0f, bad = 1.0f;
    for (int i = 0; i < kZoomSearchSteps; ++i) {
        const float middle = 0.5f * (good + bad);
        if (allowed(middle)) {
            good = middle;
        } else {
            bad = middle;
        }
    }
    return eye + step * good;
}

glm::ivec2 edgeScrollDirection(const EdgeScrollInput& input) {
    if (!input.windowFocused || !input.pointerInside || input.uiWantsMouse || input.selectionDragging) return {0, 0};
    const int32_t width = int32_t(input.width), height = int32_t(input.height);
    if (input.x < 0 || input.y < 0 || input.x >= width || input.y >= height) return {0, 0};
    glm::ivec2 direction(0, 0);
    if (input.x < kEdgeScrollMargin) direction.x = -1;
    if (input.x >= width - kEdgeScrollMargin) direction.x = 1;
    if (input.y < kEdgeScrollMargin) direction.y = 1;
    if (input.y >= height - kEdgeScrollMargin) direction.y = -1;
    return direction;
}

glm::vec3 eyeKeptOverMap(const glm::vec3& eye, const glm::vec3& forward, const std::array<float, 6>& bounds,
                         float groundHeight) {
    glm::vec3 middle = eye;
    if (forward.y < -kLookingDownToMap && eye.y > groundHeight) {
        middle = eye + forward * ((eye.y - groundHeight) / -forward.y);
    }
    const float x = std::clamp(middle.x, bounds[0], bounds[3]), z = std::clamp(middle.z, bounds[2], bounds[5]);
    return {eye.x + (x - middle.x), eye.y, eye.z + (z - middle.z)};
}

}  // namespace halvo
