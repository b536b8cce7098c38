// Formation slots: distinct places one spacing apart around the point, and each unit matched to a slot
// near it.
#include <gtest/gtest.h>

#include <algorithm>
#include <glm/geometric.hpp>
#include <set>

#include "halvo/sim/Formation.h"

using namespace halvo;

namespace {

class FormationOf : public testing::TestWithParam<size_t> {};

TEST_P(FormationOf, SlotsAreDistinctOneSpacingApartAndCloseAroundThePoint) {
    const size_t count = GetParam();
    const glm::vec3 centre(3.0f, 0.7f, -2.0f);
    const std::vector<glm::vec3> slots = formationSlots(centre, count);
    ASSERT_EQ(slots.size(), count);
    const float side = std::ceil(std::sqrt(float(count)));
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i].y, centre.y);
        EXPECT_LE(glm::distance(slots[i], centre), (side - 1.0f) * 0.7072f * kFormationSpacing + 1e-4f);
        for (size_t j = i + 1; j < slots.size(); ++j) {
            EXPECT_GE(glm::distance(slots[i], slots[j]), kFormationSpacing - 1e-4f) << i << " and " << j;
        }
    }
    // An odd square side puts the first slot on the point; one unit goes to the point itself.
    if (size_t(side) % 2 == 1) {
        EXPECT_EQ(slots.front(), centre);
    }
    // Positions far to the side and in a row: every slot is taken once.
    std::vector<glm::vec3> positions;
    for (size_t i = 0; i < count; ++i) positions.emplace_back(-20.0f + float(i) * 0.3f, 0.0f, 15.0f - float(i % 7));
    const std::vector<size_t> assigned = assignSlots(positions, slots);
    ASSERT_EQ(assigned.size(), count);
    EXPECT_EQ(std::set<size_t>(assigned.begin(), assigned.end()).size(), count) << "a slot for each";
    EXPECT_LT(*std::max_element(assigned.begin(), assigned.end()), count);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FormationOf, testing::Values(1u, 2u, 3u, 5u, 9u, 10u, 100u, 300u));

TEST(Formation, EachUnitGetsTheSlotNearItWhenTheSquadStandsAcross) {
    // Two units east and west of the point, the east one listed first: each keeps its side.
    const glm::vec3 point(0.0f, 0.0f, 0.0f);
    const std::vector<glm::vec3> slots = formationSlots(point, 2);
    const std::vector<glm::vec3> positions{{10.0f, 0.0f, 0.2f}, {-10.0f, 0.0f, 0.2f}};
    const std::vector<size_t> assigned = assignSlots(positions, slots);
    EXPECT_GT(slots[assigned[0]].x, slots[assigned[1]].x);
    // A squad of four arriving from the south-west and north-east corners of its square.
    const std::vector<glm::vec3> four = formationSlots(point, 4);
    const std::vector<glm::vec3> corners{
        {5.0f, 0.0f, 5.0f}, {-5.0f, 0.0f, -5.0f}, {5.0f, 0.0f, -5.0f}, {-5.0f, 0.0f, 5.0f}};
    const std::vector<size_t> matched = assignSlots(corners, four);
    for (size_t i = 0; i < corners.size(); ++i) {
        EXPECT_GT(glm::dot(four[matched[i]], corners[i]), 0.0f) << "unit " << i << " goes to the slot on its side";
    }
}

TEST(Formation, NoSlotsForNoUnits) {
    EXPECT_TRUE(formationSlots(glm::vec3(0.0f), 0).empty());
    EXPECT_TRUE(assignSlots({}, {}).empty());
}

}  // namespace
