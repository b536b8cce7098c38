#pragma once

// Where a sound is heard from: the listener is the camera (its place and its view's right, up and
// forward directions), and a sound placed in the world is heard from its direction relative to the
// view, quieter the farther it is. The gain follows the library's inverse-distance law, clamped, so
// that what the voice planner estimates is what the device then plays.
//
// Threading: plain values; any thread.

#include <glm/vec3.hpp>

namespace orvel {

struct Listener {
    glm::vec3 position{0.0f};
    // Unit vectors of the view: screen right, screen up and the direction it looks in.
    glm::vec3 right{1.0f, 0.0f, 0.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    glm::vec3 forward{0.0f, 0.0f, 1.0f};
};

// Up to kReferenceDistance a sound plays at its own gain; beyond, the gain falls as
// reference / (reference + rolloff · (distance − reference)), and stops falling at kMaxDistance.
// The camera usually flies 20 to 60 units from the ground it looks at.
inline constexpr float kReferenceDistance = 15.0f;
inline constexpr float kRolloffFactor = 1.0f;
inline constexpr float kMaxDistance = 200.0f;

float distanceGain(float distance);

// `point` in the listener's frame as the library takes it: x to the right of the view, y up, and −z
// ahead (a right-handed frame whatever the game's own handedness is).
glm::vec3 toListenerFrame(const Listener& listener, const glm::vec3& point);

}  // namespace orvel
