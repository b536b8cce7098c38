// An order across most of a large map: the soldier walks the whole way, and the path drawn for the
// order reaches its point, far beyond the hundred units a path query's default room holds; on ground
// of many small polygons (a forest of spikes), where one path query stops short, the drawing goes in
// pieces, as the soldier does (it asks for a new path from where the first left it).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <string>
#include <vector>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Mission.h"
#include "halvo/sim/NavigationRebuild.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/Terrain.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/PathDrawing.h"
#include "orvel/core/FileIO.h"
#include "support/GameOnNullKit.h"
#include "support/RecordingLines.h"
#include "tests/assets/HeightFileBuilder.h"

namespace {

using testsupport::GameOnNullKit;
using testsupport::GameSandbox;

constexpr float kArrivalRadius = 1.5f;
constexpr float kDropHeight = 2.2f;

// 256 units a side of low ground with a spike every 8 units, rows staggered: the paths weave between
// them over hundreds of small polygons, more than one query's search reaches from one corner to the
// other.
constexpr const char* kSpikesName = "spikes";
constexpr uint32_t kSpikesSide = 4 * (halvo::Terrain::kLargeTileSamples - 1) + 1;
constexpr uint32_t kSpikePeriod = 8;
constexpr uint8_t kGround = 60, kSpike = 255;

void writeSpikes(const GameSandbox& sandbox) {
    std::vector<uint8_t> samples(size_t(kSpikesSide) * kSpikesSide, kGround);
    for (uint32_t z = 0; z < kSpikesSide; z += kSpikePeriod) {
        const uint32_t shift = (z / kSpikePeriod) % 2 == 1 ? kSpikePeriod / 2 : 0;
        for (uint32_t x = 0; x < kSpikesSide; ++x) {
            if ((x + shift) % kSpikePeriod == 0) samples[size_t(z) * kSpikesSide + x] = kSpike;
        }
    }
    const std::filesystem::path folder = sandbox.gameDir() / "terrains" / kSpikesName;
    std::filesystem::create_directories(folder);
    const std::filesystem::path heights = folder / (std::string(kSpikesName) + ".hff");
    const std::vector<uint8_t> file = testsupport::hffFile(samples, kSpikesSide, kSpikesSide);
    std::ofstream(heights, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    halvo::Terrain terrain(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
    orvel::FileReader reader;
    ASSERT_TRUE(terrain.load(reader, heights));
    orvel::NavigationMeshGeometry geometry;
    ASSERT_TRUE(halvo::rebuildNavigationMesh(terrain, geometry, folder / "humans.navmesh"));
}

struct Way {
    const char* terrain;
    std::function<void(const GameSandbox&)> prepare;
    glm::vec2 from;
    glm::vec2 to;
};

const Way kWays[] = {
    // On the battlefield, from the south army's side to the north's through both ridges' passes.
    {"battlefield", {}, {0.0f, -380.0f}, {0.0f, 380.0f}},
    {kSpikesName, writeSpikes, {-120.0f, -120.0f}, {120.0f, 120.0f}},
};

float horizontalDistance(const glm::vec3& a, const glm::vec3& b) {
    return glm::distance(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z));
}

TEST(LongOrder, WalksTheWholeWayAndItsDrawnPathReachesThePoint) {
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.terrain);
        const std::string mission =
            std::string("void LoadMission() {\n    SetTerrain(\"") + way.terrain +
            "\");\n    Human(UnitFaction::GoodGuys).setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, "
            "0, 0, 0, 0, 1, 0, " +
            std::to_string(way.from.x) + ", " + std::to_string(kDropHeight) + ", " + std::to_string(way.from.y) +
            ", 1));\n}\n";
        GameOnNullKit game(mission, way.prepare);
        ASSERT_TRUE(game.ok());
        game.game().loadMission(halvo::GameContext::kDefaultMission);
        ASSERT_TRUE(game.runUntil([&] { return game.units().size() == 1 && game.units()[0]->navigationMeshLoaded(); }));
        // Let it come down onto the ground first.
        game.frames(30);
        halvo::Unit& soldier = *game.units()[0];
        const halvo::Terrain& terrain = game.game().world().terrain();
        const glm::vec3 target(way.to.x, terrain.heightAt(way.to.x, way.to.y), way.to.y);
        ASSERT_LT(horizontalDistance(soldier.position(), glm::vec3(way.from.x, 0.0f, way.from.y)), kArrivalRadius);
        soldier.moveTo(target);

        testsupport::RecordingLines lines;
        lines.begin();
        halvo::drawPath(soldier, lines);
        lines.end();
        ASSERT_FALSE(lines.segments.empty());
        const auto& last = lines.segments.back();
        EXPECT_LT(horizontalDistance(glm::vec3(last.x, last.y, last.z), target), kArrivalRadius)
            << "the drawn path ends at " << last.x << "," << last.z;

        // Ticks for twice the straight way at the walking speed: for the turns and the crowd.
        constexpr float kWalkingSpeed = 3.0f;
        const float straight = glm::distance(way.from, way.to);
        const auto ticks = uint64_t(2.0f * straight / kWalkingSpeed / halvo::Simulation::kTickSeconds);
        halvo::Simulation& simulation = game.simulation();
        for (uint64_t tick = 0; tick < ticks && horizontalDistance(soldier.position(), target) > kArrivalRadius;
             ++tick) {
            simulation.runTick();
        }
        EXPECT_LT(horizontalDistance(soldier.position(), target), kArrivalRadius)
            << "stopped at " << soldier.position().x << "," << soldier.position().z;
    }
}

}  // namespace
