#pragma once

// The camera's mouse controls besides turning: where wheel notches take the eye (along the view,
// within a height band above the ground) and which way the pointer held at a window edge scrolls.
// Pure functions, so that the rules can be checked without a window.

#include <array>
#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace halvo {

// The ground's height at (x, z).
using GroundHeight = std::function<float(float x, float z)>;
// The map's box: minimum x, y, z, then maximum x, y, z.
using MapBounds = std::function<std::array<float, 6>()>;

// A notch moves the eye this far along the view; the eye stays between these heights above the
// ground beneath it.
inline constexpr float kZoomStep = 4.0f;
inline constexpr float kMinZoomHeight = 3.0f;
inline constexpr float kMaxZoomHeight = 60.0f;
// The pointer scrolls within this many pixels of an edge, at this many world units a second.
inline constexpr int32_t kEdgeScrollMargin = 8;
inline constexpr float kEdgeScrollSpeed = 15.0f;

// The eye after `notches` of the wheel (positive: towards where it looks along `forward`, a unit
// vector). A zoom that would take the eye out of the height band stops at its edge; an eye already
// outside the band (flown there with the keys) may only move back towards it.
glm::vec3 zoomedEye(const glm::vec3& eye, const glm::vec3& forward, int32_t notches, const GroundHeight& ground);

struct EdgeScrollInput {
    int32_t x = 0, y = 0;  // the pointer, in window pixels
    uint32_t width = 0, height = 0;
    bool windowFocused = false;
    bool pointerInside = false;
    // The developer window wants the mouse (the pointer is over it or one of its items is held).
    bool uiWantsMouse = false;
    bool selectionDragging = false;
};

// Which way the pointer scrolls the view: x −1 to the left, +1 to the right; y +1 ahead (top edge),
// −1 back (bottom edge); both 0 when it does not. It scrolls only while the window has the focus and
// the pointer is inside it, and never while the developer window wants the mouse or a selection is
// being dragged.
glm::ivec2 edgeScrollDirection(const EdgeScrollInput& input);

// The eye moved level, its view's direction kept, so that the middle of the view lies over the map:
// the point where the view along `forward` (a unit vector) meets the level ground at `groundHeight`,
// or the point beneath the eye for a view that does not look down, is brought to the nearest point of
// the map's `bounds` on x and z. An eye whose view's middle is over the map stays where it is.
glm::vec3 eyeKeptOverMap(const glm::vec3& eye, const glm::vec3& forward, const std::array<float, 6>& bounds,
                         float groundHeight);

}  // namespace halvo
