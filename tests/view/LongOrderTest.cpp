// An order across most of the large map: the soldier walks the whole way, and the path drawn for the
// order reaches its point, far beyond the hundred units a path query's default room holds.

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Mission.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/PathDrawing.h"
#include "support/GameOnNullKit.h"
#include "support/RecordingLines.h"

namespace {

using testsupport::GameOnNullKit;

// From the south army's side to the north's, through both ridges' passes: 760 units.
constexpr float kFromZ = -380.0f;
constexpr float kToZ = 380.0f;
constexpr float kArrivalRadius = 1.5f;

constexpr const char* kMission =
    "void LoadMission() {\n"
    "    SetTerrain(\"battlefield\");\n"
    "    Human(UnitFaction::GoodGuys).setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2.2, -380, "
    "1));\n"
    "}\n";

float horizontalDistance(const glm::vec3& a, const glm::vec3& b) {
    return glm::distance(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z));
}

TEST(LongOrder, WalksTheWholeWayAndItsDrawnPathReachesThePoint) {
    GameOnNullKit game(kMission);
    ASSERT_TRUE(game.ok());
    game.game().loadMission(halvo::GameContext::kDefaultMission);
    ASSERT_TRUE(game.runUntil([&] { return game.units().size() == 1 && game.units()[0]->navigationMeshLoaded(); }));
    // Let it come down onto the ground first.
    game.frames(30);
    halvo::Unit& soldier = *game.units()[0];
    const halvo::Terrain& terrain = game.game().world().terrain();
    const glm::vec3 target(0.0f, terrain.heightAt(0.0f, kToZ), kToZ);
    ASSERT_LT(soldier.position().z, kFromZ + kArrivalRadius);
    soldier.moveTo(target);

    testsupport::RecordingLines lines;
    lines.begin();
    halvo::drawPath(soldier, lines);
    lines.end();
    ASSERT_FALSE(lines.segments.empty());
    const auto& last = lines.segments.back();
    EXPECT_LT(horizontalDistance(glm::vec3(last.x, last.y, last.z), target), kArrivalRadius)
        << "the drawn path ends at " << last.x << "," << last.z;

    // Ticks for the way at the walking speed, and as many again for the turns and the crowd.
    constexpr float kWalkingSpeed = 3.0f;
    const auto ticks = uint64_t(2.0f * (kToZ - kFromZ) / kWalkingSpeed / halvo::Simulation::kTickSeconds);
    halvo::Simulation& simulation = game.simulation();
    for (uint64_t tick = 0; tick < ticks && horizontalDistance(soldier.position(), target) > kArrivalRadius; ++tick) {
        simulation.runTick();
    }
    EXPECT_LT(horizontalDistance(soldier.position(), target), kArrivalRadius)
        << "stopped at " << soldier.position().x << "," << soldier.position().z;
}

}  // namespace
