// The grid of nearby points finds what a look at every point finds, in the same order, on layouts
// where a cell's edges, the grid's own edges, rounding or a spread wider than its most cells could
// make it miss one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <glm/vec3.hpp>
#include <limits>
#include <string>
#include <vector>

#include "halvo/sim/NearbyGrid.h"

using namespace halvo;

namespace {

constexpr float kReach = 1.45f;

std::vector<uint32_t> lookAtEvery(const std::vector<glm::vec3>& points, const glm::vec3& at, float reach) {
    std::vector<uint32_t> found;
    for (size_t i = 0; i < points.size(); ++i) {
        if (withinReach(at, points[i], reach)) found.push_back(uint32_t(i));
    }
    return found;
}

// A small generator of its own, so that the layouts are the same on every run.
struct Scatter {
    uint32_t state;
    float next(float low, float high) {
        state = state * 1664525u + 1013904223u;
        return low + (high - low) * float(state >> 8) / float(1u << 24);
    }
};

struct Layout {
    std::string name;
    std::vector<glm::vec3> points;
    std::vector<glm::vec3> queries;
};

std::vector<Layout> layouts() {
    std::vector<Layout> all;
    {
        // Soldiers 1.25 apart in ranks, as an army stands; asked from every soldier and between them.
        Layout l{"ranks", {}, {}};
        for (int i = 0; i < 400; ++i) l.points.emplace_back(float(i % 20) * 1.25f - 12.0f, 0.5f, float(i / 20) * 1.25f);
        for (const glm::vec3& p : l.points) {
            l.queries.push_back(p);
            l.queries.emplace_back(p.x + 0.625f, 0.0f, p.z + 0.3f);
        }
        all.push_back(l);
    }
    {
        // Points exactly the reach apart along both axes: on the boundary, found by both or by neither.
        Layout l{"exactlyTheReachApart", {}, {}};
        for (int i = 0; i < 30; ++i) l.points.emplace_back(float(i) * kReach, 0.0f, float(i % 3) * kReach);
        l.queries = l.points;
        all.push_back(l);
    }
    {
        // A dense heap in one cell, and queries from far outside the points' box on every side.
        Layout l{"heapAndOutside", {}, {}};
        Scatter s{7};
        for (int i = 0; i < 300; ++i) l.points.emplace_back(s.next(-0.5f, 0.5f), 0.0f, s.next(-0.5f, 0.5f));
        for (const float x : {-1.9f, -1.0f, 0.0f, 1.0f, 1.9f, 50.0f}) {
            for (const float z : {-1.9f, -1.0f, 0.0f, 1.0f, 1.9f, -50.0f}) l.queries.emplace_back(x, 0.0f, z);
        }
        all.push_back(l);
    }
    {
        // Spread over the whole large map and beyond, wider than the grid's most cells at its reach: its
        // cells grow, and clusters far apart must still find each other's members.
        Layout l{"widerThanTheMostCells", {}, {}};
        Scatter s{11};
        for (int i = 0; i < 2000; ++i) {
            const float cx = s.next(-3000.0f, 3000.0f), cz = s.next(-700.0f, 700.0f);
            for (int k = 0; k < 3; ++k) l.points.emplace_back(cx + s.next(-1.0f, 1.0f), 0.0f, cz + s.next(-1.0f, 1.0f));
        }
        for (size_t i = 0; i < l.points.size(); i += 5) l.queries.push_back(l.points[i]);
        all.push_back(l);
    }
    {
        // Far from the origin, where floats are coarse, and a cell's edge falls between close points.
        Layout l{"farFromTheOrigin", {}, {}};
        Scatter s{3};
        for (int i = 0; i < 500; ++i) l.points.emplace_back(s.next(9000.0f, 9030.0f), 0.0f, s.next(-9030.0f, -9000.0f));
        for (size_t i = 0; i < l.points.size(); i += 2) l.queries.push_back(l.points[i]);
        all.push_back(l);
    }
    {
        // A point that is not finite is found by neither; a query that is not finite finds nothing.
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        Layout l{"notFinite", {{0, 0, 0}, {nan, 0, 0}, {0.5f, 0, inf}, {1, 0, 1}, {0, 0, nan}}, {}};
        l.queries = {{0, 0, 0}, {0.5f, 0, 0.5f}, {nan, 0, 0}, {inf, 0, inf}};
        all.push_back(l);
    }
    all.push_back(Layout{"onePoint", {{3, 0, 4}}, {{3, 0, 4}, {4, 0, 5}, {3, 0, 5.45f}, {10, 0, 10}}});
    all.push_back(Layout{"none", {}, {{0, 0, 0}}});
    return all;
}

TEST(NearbyGrid, FindsWhatALookAtEveryPointFindsInTheSameOrderOnATableOfLayouts) {
    for (const Layout& layout : layouts()) {
        NearbyGrid grid;
        grid.build(layout.points, kReach);
        std::vector<uint32_t> found;
        size_t totalFound = 0;
        for (const glm::vec3& at : layout.queries) {
            grid.near(at, found);
            EXPECT_EQ(found, lookAtEvery(layout.points, at, kReach))
                << layout.name << ": asked at " << at.x << ", " << at.z;
            totalFound += found.size();
        }
        if (layout.name == "ranks" || layout.name == "widerThanTheMostCells") {
            EXPECT_GT(totalFound, layout.queries.size()) << layout.name << ": the queries find neighbours at all";
        }
    }
}

TEST(NearbyGrid, ABuiltGridForgetsThePointsOfTheBuildBefore) {
    NearbyGrid grid;
    const std::vector<glm::vec3> first{{0, 0, 0}, {0.5f, 0, 0}, {100, 0, 100}};
    grid.build(first, kReach);
    const std::vector<glm::vec3> second{{100, 0, 100}};
    grid.build(second, kReach);
    std::vector<uint32_t> found;
    grid.near(glm::vec3(0.2f, 0, 0), found);
    EXPECT_TRUE(found.empty());
    grid.near(glm::vec3(100, 0, 100.5f), found);
    EXPECT_EQ(found, std::vector<uint32_t>{0});
}

}  // namespace
