// Where a sound is heard from: the listener's frame follows the view, and the gain the distance.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "orvel/audio/SoundPlacement.h"

TEST(SoundPlacement, TheGainFallsWithDistanceAsTheLibrarysClampedInverseLaw) {
    struct Case {
        float distance, gain;
    };
    for (const Case c : {Case{0.0f, 1.0f}, Case{orvel::kReferenceDistance, 1.0f}, Case{30.0f, 0.5f}, Case{60.0f, 0.25f},
                         Case{orvel::kMaxDistance, 0.075f}, Case{1000.0f, 0.075f}}) {
        EXPECT_NEAR(orvel::distanceGain(c.distance), c.gain, 1e-5f) << c.distance;
    }
}

TEST(SoundPlacement, TheListenersFrameIsTheViewsRightUpAndAhead) {
    // The game's camera: left-handed, looking along +x from (2, 3, 4) with +z on its left.
    orvel::Listener listener;
    listener.position = {2.0f, 3.0f, 4.0f};
    listener.forward = {1.0f, 0.0f, 0.0f};
    listener.up = {0.0f, 1.0f, 0.0f};
    listener.right = {0.0f, 0.0f, -1.0f};
    struct Case {
        glm::vec3 world, heard;
    };
    for (const Case c : {Case{{7, 3, 4}, {0, 0, -5}},    // ahead: −z for the library
                         Case{{2, 3, 9}, {-5, 0, 0}},    // on the view's left
                         Case{{2, 3, -1}, {5, 0, 0}},    // on its right
                         Case{{2, 5, 4}, {0, 2, 0}}}) {  // above
        const glm::vec3 heard = orvel::toListenerFrame(listener, c.world);
        EXPECT_LT(glm::distance(heard, c.heard), 1e-5f) << c.world.x << " " << c.world.y << " " << c.world.z;
    }
}
