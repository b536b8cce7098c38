// Standing soldiers making way for walking ones of their side, on the null backend with a mission that
// orders its soldiers with moveTo, measured in game time: two blocks ordered through each other all
// reach their places, those who arrived first stepping aside for those still coming and going back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/MakingWay.h"
#include "halvo/sim/Mission.h"
#include "halvo/sim/Unit.h"
#include "support/GameOnNullKit.h"

using testsupport::GameOnNullKit;
using namespace halvo;

namespace {

// Each block: four across (along z) and two deep (along x), one unit apart, its middle this far from
// the field's middle on x; so the blocks stand 17 units apart.
constexpr int kAcross = 4, kDeep = 2;
constexpr float kBlockMiddle = 8.5f, kRowZ = -6.0f;
// The mission orders its soldiers once it has run this long, after they have stood on the ground.
constexpr float kOrderSeconds = 1.0f;
// A soldier within this of its place has reached it.
constexpr float kReachedRadius = 0.5f;
// Two capsules may press this far into each other for this long.
constexpr float kOverlapAllowance = 0.1f, kLongestOverlapSeconds = 0.5f;
constexpr float kLongestRunSeconds = 40.0f;

float horizontalDistance(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

// The places of the blocks' soldiers: the west block's, then the east block's (only the west one's first
// soldier of its front row when `alone`).
std::vector<glm::vec3> blockPlaces(bool alone) {
    std::vector<glm::vec3> places;
    for (const float middle : {-kBlockMiddle, kBlockMiddle}) {
        for (int i = 0; i < kAcross * kDeep; ++i) {
            places.emplace_back(middle + float(i / kAcross) - 0.5f * float(kDeep - 1), 0.5f,
                                kRowZ + float(i % kAcross));
        }
    }
    if (alone) return {places[kAcross]};
    return places;
}

// Soldiers at `places`, each ordered by the script to its mirror place across x = 0.
std::string crossingMission(const std::vector<glm::vec3>& places) {
    std::ostringstream s;
    s << "array<Human@> soldiers;\narray<fvec3@> goals;\nfloat clock = 0;\nbool sent = false;\n"
      << "void LoadMission() {\n    soldiers.resize(0); goals.resize(0); clock = 0; sent = false;\n";
    for (const glm::vec3& p : places) {
        s << "    { Human@ h = Human(); h.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, " << p.x
          << ", 1.0, " << p.z << ", 1)); soldiers.insertLast(h); goals.insertLast(fvec3(" << -p.x << ", 0.5, " << p.z
          << ")); }\n";
    }
    s << "}\nvoid UpdateMission(float seconds) {\n    clock += seconds;\n    if (sent || clock < " << kOrderSeconds
      << ") return;\n    sent = true;\n"
      << "    for (uint i = 0; i < soldiers.length(); ++i) soldiers[i].moveTo(goals[i]);\n}\n";
    return s.str();
}

struct Crossing {
    // Game time from the order until every soldier stood at its place, or kLongestRunSeconds.
    float seconds = 0.0f;
    int reached = 0;
    float longestOverlap = 0.0f;
    // Soldiers seen stepping aside at some frame.
    int madeWay = 0;
    // The simulation's tick and state hash at the end.
    uint64_t tick = 0, hash = 0;
};

Crossing cross(const std::vector<glm::vec3>& places) {
    Crossing result;
    GameOnNullKit game(crossingMission(places));
    EXPECT_TRUE(game.ok());
    game.game().loadMission(GameContext::kDefaultMission);
    EXPECT_TRUE(game.runUntil([&] { return game.game().world().objectCount() == places.size(); }));
    const std::vector<Unit*> units = game.units();
    EXPECT_TRUE(game.runUntil([&] { return units[0]->walk().walking(); })) << "the mission ordered them";
    const double ordered = game.game().mission()->seconds();
    std::vector<float> overlapping(units.size() * units.size(), 0.0f);
    std::vector<bool> steppedAside(units.size(), false);
    auto reached = [&] {
        int count = 0;
        for (size_t i = 0; i < units.size(); ++i) {
            const glm::vec3 goal(-places[i].x, 0.0f, places[i].z);
            const bool standing = !units[i]->walk().walking() && !units[i]->makingWay();
            count += standing && horizontalDistance(units[i]->position(), goal) <= kReachedRadius ? 1 : 0;
        }
        return count;
    };
    while (game.game().mission()->seconds() - ordered < kLongestRunSeconds && reached() < int(units.size())) {
        game.frame();
        for (size_t i = 0; i < units.size(); ++i) {
            if (units[i]->makingWay() && !steppedAside[i]) {
                steppedAside[i] = true;
                ++result.madeWay;
            }
        }
        const float seconds = float(GameOnNullKit::kFrameSeconds);
        for (size_t a = 0; a < units.size(); ++a) {
            for (size_t b = a + 1; b < units.size(); ++b) {
                const float apart = horizontalDistance(units[a]->position(), units[b]->position());
                float& time = overlapping[a * units.size() + b];
                time = apart < 2.0f * Human::kCapsuleRadius - kOverlapAllowance ? time + seconds : 0.0f;
                result.longestOverlap = std::max(result.longestOverlap, time);
            }
        }
    }
    result.seconds = float(game.game().mission()->seconds() - ordered);
    result.reached = reached();
    result.tick = game.simulation().tick();
    result.hash = game.simulation().stateHash().value_or(0);
    return result;
}

TEST(MakingWay, TwoBlocksOrderedThroughEachOtherAllReachTheirPlacesWithinTwiceALoneSoldiersTimeAndThreeSeconds) {
    const Crossing lone = cross(blockPlaces(true));
    ASSERT_EQ(lone.reached, 1) << "a lone soldier walks the way";
    const std::vector<glm::vec3> places = blockPlaces(false);
    const Crossing both = cross(places);
    EXPECT_EQ(both.reached, int(places.size())) << "after " << both.seconds << " s";
    EXPECT_LE(both.seconds, 2.0f * lone.seconds + 3.0f) << "a lone soldier took " << lone.seconds << " s";
    EXPECT_LE(both.longestOverlap, kLongestOverlapSeconds) << "no two soldiers pressed into each other for long";
    const Crossing again = cross(places);
    EXPECT_EQ(again.tick, both.tick) << "the same crossing plays the same";
    EXPECT_EQ(again.hash, both.hash);
}

TEST(MakingWay, TheGridOfPlacesMakesTheSameSoldiersStepAsideAsALookAtEveryOne) {
    const std::vector<glm::vec3> places = blockPlaces(false);
    const Crossing grid = cross(places);
    setMakingWayGrid(false);
    const Crossing everyOne = cross(places);
    setMakingWayGrid(true);
    EXPECT_GT(grid.madeWay, 0) << "soldiers stepped aside in the crossing";
    EXPECT_EQ(everyOne.madeWay, grid.madeWay);
    EXPECT_EQ(everyOne.tick, grid.tick);
    EXPECT_EQ(everyOne.hash, grid.hash);
}

}  // namespace
