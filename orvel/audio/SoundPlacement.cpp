// The listener's frame and the distance law.

#include "orvel/audio/SoundPlacement.h"

#include <algorithm>
#include <glm/geometric.hpp>

namespace orvel {

// Turns distances and world points into what the listener hears: at 30 units the gain is 15 / (15
// + 15) = 0.5, and from 200 on 0.075.
float distanceGain(float distance) {
    const float d = std::clamp(distance, kReferenceDistance, kMaxDistance);
    return kReferenceDistance / (kReferenceDistance + kRolloffFactor * (d - kReferenceDistance));
}

glm::vec3 toListenerFrame(const Listener& listener, const glm::vec3& point) {
    const glm::vec3 d = point - listener.position;
    // Forward is negated, so a point ahead gets a negative z.
    return {glm::dot(d, listener.right), glm::dot(d, listener.up), -glm::dot(d, listener.forward)};
}

}  // namespace orvel
