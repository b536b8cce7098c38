// Missions: "LoadMission" runs once its module has loaded, again on every reload of the mission (in
// the reload's own frame, on the same module), and a mission that does not build leaves the world
// empty.
#include <gtest/gtest.h>

#include "GameOnNullKit.h"
#include "halvo/game/GameObject.h"
#include "halvo/game/GameWorld.h"
#include "halvo/game/Mission.h"
#include "halvo/resources/ScriptManager.h"
#include "halvo/script/ScriptingModule.h"

using gametest::GameOnNullKit;
using namespace halvo;

namespace {

// Runs small mission scripts through GameOnNullKit: each test supplies a source, calls loadMission
// and advances frames until the outcome shows. The world's object count tells what ran. This
// script creates one object, so 1 means a single run on an empty world, while 2 would mean a
// second run or a world that was not cleared.
constexpr const char* kOneTree = "void LoadMission() { Animal(); }\n";

TEST(Mission, LoadMissionRunsOnceTheModuleHasLoaded) {
    GameOnNullKit game(kOneTree);
    game.game().loadMission("default");
    ASSERT_TRUE(game.runUntil([&] { return game.game().mission()->state() == Mission::State::Loaded; }));
    EXPECT_EQ(game.game().world().objectCount(), 1u);
    // A LoadMission called again on each frame would raise the count to 4 here.
    game.frames(3);
    EXPECT_EQ(game.game().world().objectCount(), 1u) << "LoadMission runs once";
}

TEST(Mission, AReloadRecreatesTheObjectsInItsOwnFrameWithoutRebuildingTheModule) {
    GameOnNullKit game(kOneTree);
    GameContext& context = game.game();
    context.loadMission("default");
    ASSERT_TRUE(game.runUntil([&] { return context.mission()->state() == Mission::State::Loaded; }));
    const ScriptManager::ResourcePtr held = game.engine().scriptManager()->get("default");
    // Holding the old module keeps its address taken, so a rebuilt one could not pass the pointer
    // comparison below by chance.
    const std::shared_ptr<ScriptingModule> module = held->value();
    // The id is kept rather than the object, which the reload removes from the world.
    const EntityId first = game.game().world().objectAt(game.game().world().denseSlots()[0])->entityId();

    // The second round reloads a world that itself came from a reload.
    for (int reload = 0; reload < 2; ++reload) {
        context.loadMission("default");
        EXPECT_EQ(context.world().objectCount(), 0u) << "the world was cleared";
        // Exactly one frame, not runUntil, so a run that came a frame late fails.
        game.frame();
        ASSERT_EQ(context.world().objectCount(), 1u) << "LoadMission ran in the reload's frame";
        EXPECT_NE(context.world().objectAt(context.world().denseSlots()[0])->entityId(), first);
        EXPECT_EQ(held->value(), module) << "the loaded module was reused, not rebuilt";
    }
}

struct BrokenMission {
    const char* name;
    const char* source;
};

class MissionThatDoesNotRun : public testing::TestWithParam<BrokenMission> {};

TEST_P(MissionThatDoesNotRun, LeavesTheWorldEmptyAndTheGameRunning) {
    GameOnNullKit game(GetParam().source);
    game.game().loadMission("default");
    // The count is zero before loading too, so the check means something only once the load has
    // had time to finish.
    game.settle();
    game.frames(5);
    EXPECT_EQ(game.game().world().objectCount(), 0u);
}

// The second source would create an object if Other were run in place of the missing LoadMission.
INSTANTIATE_TEST_SUITE_P(Sources, MissionThatDoesNotRun,
                         testing::Values(BrokenMission{"SyntaxError", "void LoadMission() { Animal( }"},
                                         BrokenMission{"NoLoadMission", "void Other() { Animal(); }"},
                                         BrokenMission{"Empty", " "}),
                         [](const testing::TestParamInfo<BrokenMission>& mission) {
                             // The name becomes part of the test's name, so it must be unique and
                             // free of spaces and punctuation.
                             return std::string(mission.param.name);
                         });

}  // namespace
