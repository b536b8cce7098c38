// Bodies pushed apart where physics no longer keeps them apart: bodies made on one spot part, a walker
// pressing on a standing body pushes it ahead and never into it, and bodies that do not touch keep their
// velocities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <limits>
#include <vector>

#include "halvo/sim/BodySeparation.h"

using namespace halvo;

namespace {

constexpr float kRadius = 0.25f;
constexpr float kTick = 1.0f / 30.0f;

float horizontalDistance(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

float nearestPair(const std::vector<glm::vec3>& at) {
    float nearest = std::numeric_limits<float>::max();
    for (size_t a = 0; a < at.size(); ++a)
        for (size_t b = a + 1; b < at.size(); ++b) nearest = std::min(nearest, horizontalDistance(at[a], at[b]));
    return nearest;
}

// Ticks of bodies that want `wanted` velocities: each tick the velocities start from what the bodies
// want, are separated, and take the bodies on. The nearest two came over the ticks after the first
// `settleTicks`.
struct Ticks {
    std::vector<glm::vec3> at;
    std::vector<glm::vec3> wanted;
    float nearestAfterSettling = std::numeric_limits<float>::max();

    void run(int ticks, int settleTicks = 0) {
        for (int t = 0; t < ticks; ++t) {
            std::vector<glm::vec3> velocities = wanted;
            separateBodies(at, velocities, kRadius, kTick);
            for (size_t i = 0; i < at.size(); ++i) at[i] += velocities[i] * kTick;
            if (t >= settleTicks) nearestAfterSettling = std::min(nearestAfterSettling, nearestPair(at));
        }
    }
};

struct PileCase {
    const char* name;
    int bodies;
    // Spread of the pile: 0 puts every body on one spot.
    float spread;
};

class Pile : public testing::TestWithParam<PileCase> {};

// Bodies made on one spot, or nearly (a mission's soldiers all at one point), step apart within a
// second and a half, each ending at most two radii from where the pile's outer ring would need it.
TEST_P(Pile, PartsUntilNoTwoBodiesOverlap) {
    Ticks ticks;
    for (int i = 0; i < GetParam().bodies; ++i) {
        ticks.at.emplace_back(GetParam().spread * std::cos(float(i)), 0.9f, GetParam().spread * std::sin(float(i)));
        ticks.wanted.emplace_back(0.0f);
    }
    ticks.run(45);
    EXPECT_GE(nearestPair(ticks.at), 2.0f * kRadius - 2.0f * kSeparationSlop);
    const float pileRadius = 2.0f * kRadius * std::sqrt(float(GetParam().bodies));
    for (const glm::vec3& p : ticks.at) EXPECT_LE(horizontalDistance(p, glm::vec3(0.0f)), pileRadius + 2.0f * kRadius);
    std::vector<glm::vec3> velocities(ticks.at.size(), glm::vec3(0.0f));
    EXPECT_EQ(separateBodies(ticks.at, velocities, kRadius, kTick), 0) << "once apart they stand";
}

INSTANTIATE_TEST_SUITE_P(Cases, Pile,
                         testing::Values(PileCase{"TwoOnOneSpot", 2, 0.0f}, PileCase{"TwelveOnOneSpot", 12, 0.0f},
                                         PileCase{"FortyCrowded", 40, 0.3f}),
                         [](const testing::TestParamInfo<PileCase>& pile) { return std::string(pile.param.name); });

// A walker that walks straight at a standing body pushes it along ahead of it, no nearer than the two
// bodies touch; once the walker stops, the pushed body stops too.
TEST(BodySeparation, AWalkerPressingOnAStandingBodyPushesItAheadAndNeverIntoIt) {
    Ticks ticks;
    ticks.at = {glm::vec3(0.0f, 0.9f, 0.0f), glm::vec3(1.0f, 0.9f, 0.02f)};
    ticks.wanted = {glm::vec3(3.0f, 0.0f, 0.0f), glm::vec3(0.0f)};
    ticks.run(30);
    EXPECT_GE(ticks.nearestAfterSettling, 2.0f * kRadius - 2.0f * kSeparationSlop);
    EXPECT_GT(ticks.at[1].x, 1.5f) << "the standing body was pushed ahead";
    ticks.wanted[0] = glm::vec3(0.0f);
    const glm::vec3 stopped = ticks.at[1];
    ticks.run(10);
    EXPECT_LT(horizontalDistance(ticks.at[1], stopped), 0.05f) << "and stops once the push ends";
}

// Bodies apart keep their velocities bit for bit; a body whose place is not finite is left out.
TEST(BodySeparation, BodiesThatDoNotTouchKeepTheirVelocities) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<glm::vec3> at = {{0.0f, 0.9f, 0.0f}, {0.7f, 0.9f, 0.0f}, {0.0f, 0.9f, 0.7f}, {nan, 0.9f, 0.0f}};
    const std::vector<glm::vec3> wanted = {
        {0.3f, 0.1f, 0.0f}, {-0.3f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.3f}, {0.0f, 0.0f, 0.0f}};
    std::vector<glm::vec3> velocities = wanted;
    EXPECT_EQ(separateBodies(at, velocities, kRadius, kTick), 0);
    for (size_t i = 0; i < wanted.size(); ++i) EXPECT_EQ(velocities[i], wanted[i]) << i;
}

}  // namespace
