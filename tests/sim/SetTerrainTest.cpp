// A mission's choice of terrain: SetTerrain in LoadMission loads the named terrain's heights and
// navigation mesh before the next tick, soldiers walk on it, and the next mission that chooses none
// plays on the default terrain again; a name that is not a terrain's is refused.
#include <gtest/gtest.h>

#include <string>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Mission.h"
#include "halvo/sim/Unit.h"
#include "support/CapturedLog.h"
#include "support/GameOnNullKit.h"

using testsupport::GameOnNullKit;
using namespace halvo;

namespace {

// One soldier far out on the battlefield (beyond the default terrain's edge), sent 60 units across
// two of its tiles.
constexpr const char* kOnTheBattlefield =
    "Human@ soldier;\n"
    "void LoadMission() {\n"
    "    SetTerrain(\"battlefield\");\n"
    "    @soldier = Human();\n"
    "    soldier.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 300, 2.2, -300, 1));\n"
    "    soldier.moveTo(fvec3(300, 0, -240));\n"
    "}\n";

Unit* onlyUnit(GameWorld& world) {
    for (uint16_t slot = 0; slot < GameWorld::kMaxObjects; ++slot) {
        if (auto* unit = dynamic_cast<Unit*>(world.objectAt(slot))) return unit;
    }
    return nullptr;
}

TEST(SetTerrain, AMissionPlaysOnTheTerrainItChoosesAndTheNextWithoutAChoiceOnTheDefault) {
    GameOnNullKit game(kOnTheBattlefield);
    GameWorld& world = game.game().world();
    EXPECT_EQ(world.terrain().samplesPerSide(), Terrain::kSamplesPerSide);
    game.game().loadMission("default");
    ASSERT_TRUE(game.runUntil([&] { return game.game().mission()->state() == Mission::State::Loaded; }));
    EXPECT_EQ(world.chosenTerrain(), "battlefield");
    EXPECT_EQ(world.terrain().samplesPerSide(), 1025u);
    EXPECT_FLOAT_EQ(world.terrain().bounds()[3], 512.0f);
    ASSERT_TRUE(world.navigationMesh() && world.navigationMesh()->value()) << "loaded within the first tick";

    Unit* soldier = onlyUnit(world);
    ASSERT_NE(soldier, nullptr);
    // It walks its path on the battlefield's navigation mesh, over the ground there.
    ASSERT_TRUE(game.runUntil([&] { return soldier->position().z > -250.0f; }))
        << "stuck at " << soldier->position().x << "," << soldier->position().z;
    const glm::vec3 at = soldier->position();
    EXPECT_NEAR(at.x, 300.0f, 3.0f);
    EXPECT_NEAR(at.y, world.terrain().heightAt(at.x, at.z), 0.5f) << "on the battlefield's ground";

    game.sandbox().writeMission("default", "void LoadMission() { Animal(); }\n");
    game.game().loadMission("default");
    ASSERT_TRUE(game.runUntil([&] { return world.objectCount() == 1 && world.terrain().samplesPerSide() != 1025; }));
    EXPECT_EQ(world.chosenTerrain(), GameWorld::kDefaultTerrainName);
    EXPECT_EQ(world.terrain().samplesPerSide(), Terrain::kSamplesPerSide);
    EXPECT_FLOAT_EQ(world.terrain().bounds()[3], 22.5f);
}

TEST(SetTerrain, ANameThatIsNotATerrainsRaisesAScriptExceptionAndChangesNothing) {
    for (const char* name : {"../default", "", "battle field", "terrains/battlefield"}) {
        SCOPED_TRACE(name);
        testsupport::CapturedLog log;
        GameOnNullKit game(std::string("void LoadMission() { SetTerrain(\"") + name + "\"); Animal(); }\n");
        GameWorld& world = game.game().world();
        game.game().loadMission("default");
        ASSERT_TRUE(game.runUntil([&] { return game.game().mission()->state() == Mission::State::Loaded; }));
        game.frames(2);
        EXPECT_EQ(world.chosenTerrain(), GameWorld::kDefaultTerrainName);
        EXPECT_EQ(world.terrain().samplesPerSide(), Terrain::kSamplesPerSide);
        EXPECT_EQ(world.objectCount(), 0u) << "the exception ends LoadMission";
        EXPECT_EQ(log.linesWith({"is not a terrain's name"}).size(), 1u) << log.text();
    }
}

}  // namespace
