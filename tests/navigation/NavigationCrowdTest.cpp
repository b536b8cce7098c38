// The crowd over a navigation mesh: agents placed where their bodies stand walk their corridors at the
// velocity the crowd gives them, steer round a standing agent before they touch it, and go stale when
// the mesh is replaced or the crowd grows; straight paths along the same corridor as the path query.
#include <gtest/gtest.h>

#include <algorithm>
#include <glm/geometric.hpp>
#include <memory>
#include <span>
#include <vector>

#include "orvel/navigation/NavigationCrowd.h"
#include "tests/navigation/NavigationTestSupport.h"

using namespace orvel;
using testsupport::build;
using testsupport::flatSquare;

namespace {

constexpr float kFrameSeconds = 1.0f / 60.0f;

// Leaves the height out, so a body standing slightly above or below the mesh surface still counts
// as being at the point.
float horizontalDistance(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

// Sums the first pointCount points only; a path of one point or none has length 0.
float polylineLength(const NavigationPath& path) {
    float length = 0.0f;
    for (int i = 1; i < path.pointCount; ++i)
        length += glm::distance(path.points[size_t(i - 1)], path.points[size_t(i)]);
    return length;
}

// A view into the path's own array, cut to the entries in use. It is good only while the path
// lives and is not filled by another query.
std::span<const dtPolyRef> corridorOf(const NavigationPath& path) {
    return {path.corridor.data(), size_t(path.corridorCount)};
}

TEST(StraightPath, FollowsThePathQuerysCorridorThroughItsCornersOnly) {
    struct Case {
        const char* name;
        testsupport::TriangleSoup soup;
        glm::vec3 from, to;
    };
    // A ridge too steep to walk across the middle of the square, with a gap at one end.
    const auto ridge = testsupport::heightGridSoup(
        21, [](float x, float z) { return (std::fabs(x) < 1.5f && z > -5.0f) ? 3.0f : 0.0f; });
    // The ridge raises the samples at x = -1, 0 and 1 to 3 units, a climb of 3 in 1 or about 72
    // degrees, wherever z is above -5. The second case starts and ends at z = 6 on opposite sides,
    // so its path has to go down to the gap at the low end of z and come back.
    const Case cases[] = {
        {"flat", flatSquare(), {-5.0f, 0.0f, -5.0f}, {5.0f, 0.0f, 5.0f}},
        {"round a ridge", ridge, {-6.0f, 0.0f, 6.0f}, {6.0f, 0.0f, 6.0f}},
    };
    for (const Case& c : cases) {
        NavigationMeshGeometry geometry;
        ASSERT_TRUE(build(geometry, c.soup)) << c.name;
        NavigationPath dense;
        NavigationPath corners;
        findPath(dense, geometry, c.from, c.to);
        findStraightPath(corners, geometry, c.from, c.to);
        ASSERT_GT(dense.pointCount, 1) << c.name;
        ASSERT_GE(corners.pointCount, 2) << c.name;
        // The path carries the generation of the mesh it was found on, which ties its polygon
        // references to that mesh.
        EXPECT_EQ(corners.generation, geometry.data()->generation()) << c.name;
        ASSERT_EQ(corners.corridorCount, dense.corridorCount) << c.name;
        // The counts were asserted equal just before, so dense's count is a valid length for both
        // corridors.
        EXPECT_TRUE(
            std::equal(dense.corridor.begin(), dense.corridor.begin() + dense.corridorCount, corners.corridor.begin()))
            << c.name;
        EXPECT_LT(horizontalDistance(corners.points[0], dense.points[0]), 1e-3f) << c.name;
        EXPECT_LT(horizontalDistance(corners.points[size_t(corners.pointCount - 1)],
                                     dense.points[size_t(dense.pointCount - 1)]),
                  1e-3f)
            << c.name;
        EXPECT_LE(corners.pointCount, 8) << c.name << ": corners, not samples";
        // The tolerance is relative: the flat case is about 14.1 units long, so the two lengths
        // may differ by about 0.7.
        EXPECT_NEAR(polylineLength(corners), polylineLength(dense), 0.05f * polylineLength(dense)) << c.name;
    }
    NavigationMeshGeometry geometry;
    ASSERT_TRUE(build(geometry, ridge));
    NavigationPath corners;
    findStraightPath(corners, geometry, {-6.0f, 0.0f, 6.0f}, {6.0f, 0.0f, 6.0f});
    // Two points would be a straight line through the ridge, so at least one corner must lie
    // between start and end.
    EXPECT_GE(corners.pointCount, 3) << "the way round the ridge turns";
}

// Gives each test a crowd already bound to a flat mesh. The tests move the bodies themselves: the
// crowd is told positions with place, steps, and is then asked for velocities.
class Crowd : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(build(geometry_, flatSquare()));
        crowd_.bind(geometry_.data());
    }
    // A path for `agent` from `from` to `to`, handed to the crowd.
    void walk(const NavigationAgent& agent, const glm::vec3& from, const glm::vec3& to) {
        // The target handed to the crowd is the path's last point, not `to`, so that it belongs to
        // the corridor passed with it. path_ is scratch space that each call overwrites. A failed
        // ASSERT here leaves only this helper, not the test that called it.
        findStraightPath(path_, geometry_, from, to);
        ASSERT_GT(path_.corridorCount, 0);
        ASSERT_TRUE(crowd_.walk(agent, path_.points[size_t(path_.pointCount - 1)], corridorOf(path_)));
    }

    // Declared before the crowd bound to its data, and so destroyed after it.
    NavigationMeshGeometry geometry_;
    NavigationCrowd crowd_;
    NavigationPath path_;
};

TEST_F(Crowd, AWalkerSteersRoundAStandingAgentBeforeTouchingItAndArrives) {
    const NavigationAgentShape shape;
    glm::vec3 walker(-6.0f, 0.0f, 0.0f);
    const glm::vec3 stander(0.0f, 0.0f, 0.0f), target(6.0f, 0.0f, 0.0f);
    const NavigationAgent a = crowd_.add(walker, shape);
    const NavigationAgent b = crowd_.add(stander, shape);
    ASSERT_TRUE(crowd_.alive(a) && crowd_.alive(b));
    walk(a, walker, target);
    float nearest = 1e9f, slowest = 1e9f;
    // At most 600 frames, or 10 seconds, to cover the 11.7 units from the start to within 0.3 of
    // the target: an average of about 1.2 units a second is enough.
    for (int frame = 0; frame < 600 && horizontalDistance(walker, target) > 0.3f; ++frame) {
        // Both bodies are placed before each step, since the crowd avoids agents from the
        // positions it is given. The walker then moves by the velocity it gets back, as a game
        // would move its own body.
        crowd_.place(a, walker);
        crowd_.place(b, stander);
        crowd_.update(kFrameSeconds);
        const glm::vec3 v = crowd_.velocity(a);
        walker += glm::vec3(v.x, 0.0f, v.z) * kFrameSeconds;
        nearest = std::min(nearest, horizontalDistance(walker, stander));
        // Leaves out the first half second, when the walker is still speeding up, and the last 2
        // units, where it may slow down to arrive. What remains is the stretch past the standing
        // agent.
        if (frame > 30 && horizontalDistance(walker, target) > 2.0f) slowest = std::min(slowest, glm::length(v));
        EXPECT_EQ(crowd_.velocity(b), glm::vec3(0.0f)) << "a standing agent wants no velocity";
    }
    EXPECT_LE(horizontalDistance(walker, target), 0.3f) << "it arrives";
    // Bodies touch when their centres are two radii apart; a tenth of that is allowed as overlap,
    // so a distance below 1.8 radii fails.
    EXPECT_GE(nearest, 2.0f * shape.radius * 0.9f) << "it went round, never into, the standing agent";
    EXPECT_GT(slowest, shape.maxSpeed * 0.5f) << "without stopping on the way";
}

TEST_F(Crowd, AgentsGoStaleWhenTheMeshIsReplacedOrTheCrowdGrowsAndCanJoinAgain) {
    // Room for two, so the third add is the one that finds the crowd full.
    NavigationCrowd small(2);
    small.bind(geometry_.data());
    NavigationAgent first = small.add({-2.0f, 0.0f, 0.0f}, {});
    NavigationAgent second = small.add({0.0f, 0.0f, 0.0f}, {});
    ASSERT_TRUE(small.alive(first) && small.alive(second));
    const NavigationAgent third = small.add({2.0f, 0.0f, 0.0f}, {});
    EXPECT_TRUE(small.alive(third));
    EXPECT_EQ(small.capacity(), 4) << "a full crowd doubles";
    EXPECT_FALSE(small.alive(first) || small.alive(second)) << "and starts over";
    // One and not three: growing drops the agents already there, and their owners have to add them
    // again.
    EXPECT_EQ(small.agentCount(), 1);

    NavigationMeshGeometry rebuilt;
    ASSERT_TRUE(build(rebuilt, flatSquare()));
    // The new mesh is built from the same flat square, yet the handles still go stale: what counts
    // is that the mesh data is another, not that its shape differs.
    small.bind(rebuilt.data());
    EXPECT_FALSE(small.alive(third)) << "another mesh, another crowd";
    // A stale handle may still be asked for its velocity and gets zero.
    EXPECT_EQ(small.velocity(third), glm::vec3(0.0f));
    EXPECT_EQ(small.agentCount(), 0);
    NavigationAgent again = small.add({2.0f, 0.0f, 0.0f}, {});
    EXPECT_TRUE(small.alive(again));
    NavigationAgent stale = third;
    small.remove(stale);
    EXPECT_EQ(small.agentCount(), 1) << "removing a stale handle leaves the new agent in its slot alone";
    small.remove(again);
    EXPECT_FALSE(small.alive(again));
    EXPECT_EQ(small.agentCount(), 0);

    small.bind(nullptr);
    EXPECT_FALSE(small.alive(small.add({0.0f, 0.0f, 0.0f}, {}))) << "no mesh, no agents";
}

TEST_F(Crowd, NoAgentWhereTheMeshHasNoPolygonAndNoWalkWithoutAPath) {
    // A refused add shows only in the handle it returns, so callers have to ask alive before they
    // rely on it.
    EXPECT_FALSE(crowd_.alive(crowd_.add({30.0f, 0.0f, 0.0f}, {})));
    EXPECT_FALSE(crowd_.alive(crowd_.add({0.0f, 5.0f, 0.0f}, {}))) << "far above the mesh";
    const NavigationAgent agent = crowd_.add({0.0f, 0.0f, 0.0f}, {});
    ASSERT_TRUE(crowd_.alive(agent));
    // A live agent is not enough: an empty corridor is refused, and walk reports that by returning
    // false.
    EXPECT_FALSE(crowd_.walk(agent, {5.0f, 0.0f, 0.0f}, {}));
    EXPECT_FALSE(crowd_.walk(NavigationAgent{}, {5.0f, 0.0f, 0.0f}, corridorOf(path_)));
}

// A unit that stands off the mesh is added again every frame until it walks back onto it: the crowd
// counts only the agents it placed, so that a full crowd still grows for the units that land on it.
TEST_F(Crowd, AnAgentThatDidNotLandOnTheMeshIsNotCountedAndAFullCrowdStillGrows) {
    constexpr int kCapacity = 2;
    constexpr int kOffMeshTries = 5;
    NavigationCrowd small(kCapacity);
    small.bind(geometry_.data());
    for (int i = 0; i < kOffMeshTries; ++i) EXPECT_FALSE(small.alive(small.add({30.0f, 0.0f, 0.0f}, {})));
    EXPECT_EQ(small.agentCount(), 0) << "no agent stands off the mesh";
    std::vector<NavigationAgent> agents;
    for (int i = 0; i <= kCapacity; ++i) {
        agents.push_back(small.add({float(i) * 2.0f, 0.0f, 0.0f}, {}));
        EXPECT_TRUE(small.alive(agents.back())) << "agent " << i;
    }
    EXPECT_EQ(small.capacity(), 2 * kCapacity) << "the full crowd grew for the agent beyond it";
    EXPECT_EQ(small.agentCount(), 1);
}

// The step on the crowd's own thread gives every agent the velocity the same step on the calling thread
// gives, frame after frame, while the caller asks the crowd in the middle of the step (the call waits
// for it); a crowd destroyed mid-step ends its step first.
TEST_F(Crowd, ConcurrentStepGivesTheVelocitiesOfAStepOnTheCallingThread) {
    const NavigationAgentShape shape;
    constexpr int kWalkers = NavigationCrowd::kOwnThreadAgents;  // enough for the crowd's own thread
    NavigationCrowd threaded;
    threaded.bind(geometry_.data());
    std::vector<glm::vec3> here, there;
    std::vector<NavigationAgent> inlineAgents, threadedAgents;
    for (int i = 0; i < kWalkers; ++i) {
        // Two blocks of two columns walking through each other, so that they steer round one another.
        constexpr float kColumns[] = {-7.0f, -6.0f, 6.0f, 7.0f};
        // Agents fill rows of four: agent 5 is in column 1, row 1, so it starts at (-6, -6.5) and
        // heads for (6, 6.5), the point opposite through the origin. The blocks therefore meet in
        // the middle.
        const float z = float(i / 4) - 7.5f;
        const glm::vec3 from(kColumns[i % 4], 0.0f, z), to(-from.x, 0.0f, -z);
        here.push_back(from);
        // Both crowds get the same agents, targets and corridors in the same order, so a
        // difference in velocity can come only from how the step was run.
        inlineAgents.push_back(crowd_.add(from, shape));
        threadedAgents.push_back(threaded.add(from, shape));
        ASSERT_TRUE(crowd_.alive(inlineAgents.back()) && threaded.alive(threadedAgents.back()));
        findStraightPath(path_, geometry_, from, to);
        ASSERT_GT(path_.corridorCount, 0);
        const glm::vec3 end = path_.points[size_t(path_.pointCount - 1)];
        ASSERT_TRUE(crowd_.walk(inlineAgents.back(), end, corridorOf(path_)));
        ASSERT_TRUE(threaded.walk(threadedAgents.back(), end, corridorOf(path_)));
    }
    there = here;
    float fastest = 0.0f;
    for (int frame = 0; frame < 120; ++frame) {
        for (int i = 0; i < kWalkers; ++i) {
            // Each crowd is fed the positions its own velocities led to, so any divergence would
            // carry into the following frames.
            crowd_.place(inlineAgents[size_t(i)], here[size_t(i)]);
            threaded.place(threadedAgents[size_t(i)], there[size_t(i)]);
        }
        crowd_.update(kFrameSeconds);
        threaded.startUpdate(kFrameSeconds);
        for (int i = 0; i < kWalkers; ++i) {
            const glm::vec3 expected = crowd_.velocity(inlineAgents[size_t(i)]);
            // Asked straight after startUpdate, with no explicit wait in between, so the first
            // call of a frame may well arrive while the step is running.
            const glm::vec3 got = threaded.velocity(threadedAgents[size_t(i)]);
            // Compared exactly, without a tolerance: the same step on the same input has to give
            // the same floats on either thread.
            ASSERT_EQ(got, expected) << "agent " << i << ", frame " << frame;
            here[size_t(i)] += expected * kFrameSeconds;
            there[size_t(i)] += got * kFrameSeconds;
            fastest = std::max(fastest, glm::length(got));
        }
    }
    // Two crowds that both stood still would agree as well, so the comparison means something only
    // if somebody walked.
    EXPECT_GT(fastest, shape.maxSpeed * 0.5f) << "the agents walked";
    // Nothing waits for this last step, so `threaded` may be destroyed while it runs. As a local
    // it goes before the fixture's geometry_, which keeps the mesh alive until the step has ended.
    threaded.startUpdate(kFrameSeconds);
}

}  // namespace
