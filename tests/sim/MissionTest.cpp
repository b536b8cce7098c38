// Missions: "LoadMission" runs once its module has loaded, again on every reload of the mission (in
// the reload's own frame, on the same module unless its file was edited), and a mission that does not
// build leaves the world empty. What goes wrong in a mission's script is said on the screen: a reload
// that does not build (the old build runs on) and the latest script exception, until the next reload;
// what the script prints is shown for a moment.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "halvo/script/ScriptManager.h"
#include "halvo/script/ScriptingModule.h"
#include "halvo/sim/GameObject.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Mission.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/Notice.h"
#include "orvel/physics/PhysicsWorld.h"
#include "script/ScriptTestSupport.h"
#include "support/CapturedLog.h"
#include "support/GameOnNullKit.h"

using testsupport::GameOnNullKit;
using namespace halvo;

namespace {

constexpr const char* kOneTree = "void LoadMission() { Animal(); }\n";

TEST(Mission, LoadMissionRunsOnceTheModuleHasLoaded) {
    GameOnNullKit game(kOneTree);
    game.game().loadMission("default");
    ASSERT_TRUE(game.runUntil([&] { return game.game().mission()->state() == Mission::State::Loaded; }));
    EXPECT_EQ(game.game().world().objectCount(), 1u);
    game.frames(3);
    EXPECT_EQ(game.game().world().objectCount(), 1u) << "LoadMission runs once";
}

// The script makes each soldier at the origin and places it afterwards: the bodies enter the physics
// world where the script put them, without ever meeting at the origin.
TEST(Mission, SoldiersEnterThePhysicsWorldWhereTheScriptPlacedThem) {
    constexpr int kSoldiers = 20;
    const std::string source =
        "void LoadMission() {\n"
        "    for (int i = 0; i < " +
        std::to_string(kSoldiers) +
        "; ++i) {\n"
        "        Human@ h = Human();\n"
        "        h.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,\n"
        "                                    float(i % 5) * 2 - 4, 5, float(i / 5) * 2 - 4, 1));\n"
        "    }\n"
        "}\n";
    GameOnNullKit game(source);
    game.game().loadMission("default");
    ASSERT_TRUE(game.runUntil([&] { return game.game().mission()->state() == Mission::State::Loaded; }));
    btDiscreteDynamicsWorld* physics = game.engine().physicsWorld()->dynamicsWorld();
    const int terrainObjects = physics->getNumCollisionObjects() - kSoldiers;

    // A reload runs the script at once (the module is loaded), with no frame in between.
    game.game().loadMission("default");
    game.game().mission()->update();
    ASSERT_EQ(game.game().world().objectCount(), size_t(kSoldiers));
    EXPECT_EQ(physics->getNumCollisionObjects(), terrainObjects + kSoldiers);
    btOverlappingPairCache* pairs = physics->getBroadphase()->getOverlappingPairCache();
    int soldierPairs = 0;
    for (int i = 0; i < pairs->getNumOverlappingPairs(); ++i) {
        const btBroadphasePair& pair = pairs->getOverlappingPairArray()[i];
        const auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        const auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        if (btRigidBody::upcast(a) != nullptr && !a->isStaticObject() && btRigidBody::upcast(b) != nullptr &&
            !b->isStaticObject()) {
            ++soldierPairs;
        }
    }
    EXPECT_EQ(soldierPairs, 0) << "soldiers two units apart never touch";
    for (uint16_t i = 0; i < game.game().world().objectCount(); ++i) {
        GameObject* object = game.game().world().objectAt(game.game().world().denseSlots()[i]);
        const btRigidBody* body = static_cast<Unit*>(object)->rigidBody()->body();
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(body->isInWorld());
        const glm::mat4& placed = *object->transform()->getWorldMatrix();
        EXPECT_NEAR(body->getWorldTransform().getOrigin().x(), placed[3][0], 1e-5f);
        EXPECT_NEAR(body->getWorldTransform().getOrigin().z(), placed[3][2], 1e-5f);
    }
}

TEST(Mission, AReloadRecreatesTheObjectsInItsOwnFrameWithoutRebuildingTheModule) {
    GameOnNullKit game(kOneTree);
    GameContext& context = game.game();
    context.loadMission("default");
    ASSERT_TRUE(game.runUntil([&] { return context.mission()->state() == Mission::State::Loaded; }));
    const ScriptManager::ResourcePtr held = game.engine().scriptManager()->get("default");
    const std::shared_ptr<ScriptingModule> module = held->value();
    const EntityId first = game.game().world().objectAt(game.game().world().denseSlots()[0])->entityId();

    for (int reload = 0; reload < 2; ++reload) {
        context.loadMission("default");
        EXPECT_EQ(context.world().objectCount(), 0u) << "the world was cleared";
        game.frame();
        ASSERT_EQ(context.world().objectCount(), 1u) << "LoadMission ran in the reload's frame";
        EXPECT_NE(context.world().objectAt(context.world().denseSlots()[0])->entityId(), first);
        EXPECT_EQ(held->value(), module) << "the loaded module was reused, not rebuilt";
    }
}

TEST(Mission, AReloadAfterTheFileWasEditedRunsTheEditedScript) {
    GameOnNullKit game(kOneTree);
    GameContext& context = game.game();
    context.loadMission("default");
    ASSERT_TRUE(game.runUntil([&] { return context.mission()->state() == Mission::State::Loaded; }));
    ASSERT_EQ(context.world().objectCount(), 1u);

    game.sandbox().writeMission("default", "void LoadMission() { Animal(); Animal(); }\n");
    context.loadMission("default");
    game.frame();
    EXPECT_EQ(context.world().objectCount(), 2u) << "the edited file ran";
}

// "Reload scripts" with a syntax error in the running mission's file: the mission's clock goes on, and
// the screen says where the build failed until a build of the fixed file succeeds.
TEST(Mission, AReloadOfScriptsThatDoesNotBuildKeepsTheMissionRunningAndSaysWhere) {
    const std::string counting =
        "int ticks = 0;\n"
        "void LoadMission() { Animal(); }\n"
        "void UpdateMission(float seconds) { ticks += 1; }\n";
    GameOnNullKit game(counting);
    GameContext& context = game.game();
    context.loadMission("default");
    ASSERT_TRUE(game.runUntil([&] { return context.mission()->state() == Mission::State::Loaded; }));
    auto ticks = [&] {
        const int* global = testsupport::globalVariable<int>(*context.mission()->module(), "ticks");
        return global != nullptr ? *global : -1;
    };

    game.sandbox().writeMission("default", "int ticks = 0;\nvoid LoadMission() { Animal( }\n");
    game.engine().scriptManager()->reloadAll();
    game.settle();
    const int before = ticks();
    game.frames(5);
    EXPECT_EQ(ticks(), before + 5) << "the mission went on";
    const std::string error = context.scriptError();
    EXPECT_EQ(error.rfind("default.as:2:", 0), 0u) << error;
    EXPECT_NE(error.find("failed"), std::string::npos) << error;

    game.sandbox().writeMission("default", counting);
    game.engine().scriptManager()->reloadAll();
    game.settle();
    game.frame();
    EXPECT_EQ(context.scriptError(), "");
}

TEST(Mission, AnExceptionRaisedEveryTickIsLoggedWithACountAndShownUntilTheNextReload) {
    GameOnNullKit game(
        "void LoadMission() {}\n"
        "void UpdateMission(float seconds) {\n"
        "    array<int> none;\n"
        "    none[1] = 1;\n"
        "}\n");
    GameContext& context = game.game();
    context.loadMission("default");
    ASSERT_TRUE(game.runUntil([&] { return context.mission()->state() == Mission::State::Loaded; }));
    constexpr int kTicks = 33;  // 1.1 s
    testsupport::CapturedLog log;
    game.frames(kTicks);
    const auto lines = log.linesWith({"default.as:4:", "script exception"});
    ASSERT_EQ(lines.size(), 2u) << log.text();
    EXPECT_NE(lines[1].find("(10 times so far)"), std::string::npos) << lines[1];
    const std::string error = context.scriptError();
    EXPECT_EQ(error.rfind("default.as:4:", 0), 0u) << error;
    EXPECT_NE(error.find("Index out of bounds"), std::string::npos) << error;

    context.loadMission("default");
    EXPECT_EQ(context.scriptError(), "") << "a reload starts without errors";
}

TEST(Mission, WhatTheScriptPrintsIsShownForAMoment) {
    GameOnNullKit game("void LoadMission() {\n    print(\"Hold the bridge\");\n}\n");
    GameContext& context = game.game();
    context.loadMission("default");
    ASSERT_TRUE(game.runUntil([&] { return context.mission()->state() == Mission::State::Loaded; }));
    EXPECT_EQ(context.notice(), "default.as:2: Hold the bridge");
    EXPECT_EQ(context.noticeKind(), NoticeKind::Printed);
    game.frames(int(kNoticeSeconds / GameOnNullKit::kFrameSeconds) + 1);
    EXPECT_EQ(context.notice(), "");
}

struct BrokenMission {
    const char* name;
    const char* source;
};

class MissionThatDoesNotRun : public testing::TestWithParam<BrokenMission> {};

TEST_P(MissionThatDoesNotRun, LeavesTheWorldEmptyAndTheGameRunning) {
    GameOnNullKit game(GetParam().source);
    game.game().loadMission("default");
    game.settle();
    game.frames(5);
    EXPECT_EQ(game.game().world().objectCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sources, MissionThatDoesNotRun,
                         testing::Values(BrokenMission{"SyntaxError", "void LoadMission() { Animal( }"},
                                         BrokenMission{"NoLoadMission", "void Other() { Animal(); }"},
                                         BrokenMission{"Empty", " "}),
                         [](const testing::TestParamInfo<BrokenMission>& mission) {
                             return std::string(mission.param.name);
                         });

// A mission whose globals hold game objects: the loader thread builds the module, and the globals are
// initialised on the application thread before "LoadMission" runs, inside the mission's first frame
// (ThreadSanitizer sees a factory running on the loader thread, next to the frames).
TEST(MissionConcurrent, GlobalGameObjectsAreMadeOnTheApplicationThreadBeforeLoadMission) {
    GameOnNullKit game(
        "Human@ leader = Human(UnitFaction::BadGuys);\n"
        "Animal@ tree = Animal();\n"
        "void LoadMission() { leader.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1)); }\n");
    GameWorld& world = game.game().world();
    const ScriptManager::ResourcePtr script = game.engine().scriptManager()->get("default");
    while (!script->value()) std::this_thread::yield();
    EXPECT_EQ(world.objectCount(), 0u) << "the build on the loader thread made no game object";
    game.game().loadMission("default");
    ASSERT_TRUE(game.runUntil([&] { return game.game().mission()->state() == Mission::State::Loaded; }));
    ASSERT_EQ(world.objectCount(), 2u);
    int soldiers = 0;
    for (uint16_t i = 0; i < world.objectCount(); ++i) {
        const auto* unit = dynamic_cast<const Unit*>(world.objectAt(world.denseSlots()[i]));
        if (unit == nullptr) continue;
        ++soldiers;
        EXPECT_EQ(unit->faction(), BadGuys);
        const glm::vec3 placed((*unit->transform()->getWorldMatrix())[3]);
        EXPECT_NEAR(placed.x, 1.0f, 1e-3f) << "LoadMission ran after the globals were made";
        EXPECT_NEAR(placed.z, 3.0f, 1e-3f);
    }
    EXPECT_EQ(soldiers, 1);
    game.frames(2);
}

}  // namespace
