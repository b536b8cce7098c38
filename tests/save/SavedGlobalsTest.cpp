// "Reload scripts" keeps the running mission's state: the rebuilt module takes the old module's
// globals where their names and types still match, its handles still on the same game objects, and
// LoadMission does not run again.

#include <gtest/gtest.h>

#include "halvo/script/AngelScript.h"
// After AngelScript.h, which sets the library's namespace.
#include <angelscript/scriptarray.h>

#include <memory>
#include <string>

#include "halvo/game/GameContext.h"
#include "halvo/script/ScriptManager.h"
#include "halvo/script/ScriptingModule.h"
#include "halvo/sim/Mission.h"
#include "support/GameOnNullKit.h"

namespace {

using halvo::GameContext;
using testsupport::GameOnNullKit;

const std::string kBefore = R"(
int frames = 0;
int loads = 0;
int retyped = 3;
string dropped = "gone";
array<Human@> soldiers;

void LoadMission()
{
    ++loads;
    retyped = 5;
    soldiers.insertLast(Human());
    soldiers[0].setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -6, 0.5, -6, 1));
}

void UpdateMission(float seconds)
{
    ++frames;
}
)";

// The edited mission: `dropped` is gone, `retyped` changed its type, `added` is new.
const std::string kAfter = R"(
int frames = 0;
int loads = 0;
double retyped = 1.5;
int added = 7;
array<Human@> soldiers;

void LoadMission()
{
    ++loads;
}

void UpdateMission(float seconds)
{
    frames += 1;
}
)";

class ReloadScripts : public testing::Test {
protected:
    void SetUp() override {
        game_ = std::make_unique<GameOnNullKit>(kBefore);
        ASSERT_TRUE(game_->ok());
        game().loadMission(GameContext::kDefaultMission);
    }

    GameContext& game() { return game_->game(); }
    halvo::asIScriptModule* module() {
        const std::shared_ptr<halvo::ScriptingModule> module = game().mission()->module();
        return module ? module->module() : nullptr;
    }
    // The global's address, or null when the module has no such global.
    void* global(const char* name) {
        halvo::asIScriptModule* m = module();
        const int index = m != nullptr ? m->GetGlobalVarIndexByName(name) : -1;
        return index >= 0 ? m->GetAddressOfGlobalVar(halvo::asUINT(index)) : nullptr;
    }
    int intGlobal(const char* name) { return global(name) != nullptr ? *static_cast<int*>(global(name)) : -1; }

    std::unique_ptr<GameOnNullKit> game_;
};

TEST_F(ReloadScripts, KeepTheGlobalsThatStillMatchAndDoNotLoadTheMissionAgain) {
    constexpr int kFramesBefore = 30;
    ASSERT_TRUE(game_->runUntil([&] { return intGlobal("frames") >= kFramesBefore; }));
    const int framesBefore = intGlobal("frames");
    ASSERT_EQ(game_->units().size(), 1u);
    halvo::Unit* soldier = game_->units()[0];

    game_->sandbox().writeMission("default", kAfter);
    game_->engine().scriptManager()->reloadAll();
    game_->settle();
    ASSERT_TRUE(game_->runUntil([&] { return global("added") != nullptr; }));
    // Its globals as the next call finds them (a frame may have run it already).
    ASSERT_TRUE(game().mission()->module()->initialiseGlobals());

    // A fresh module would count from 0; this one goes on.
    EXPECT_GE(intGlobal("frames"), framesBefore);
    game_->frame();
    EXPECT_GT(intGlobal("frames"), framesBefore);
    EXPECT_EQ(intGlobal("loads"), 1);
    EXPECT_EQ(intGlobal("added"), 7);
    EXPECT_EQ(*static_cast<double*>(global("retyped")), 1.5);
    EXPECT_EQ(global("dropped"), nullptr);
    auto* soldiers = static_cast<AngelScript::CScriptArray*>(global("soldiers"));
    ASSERT_NE(soldiers, nullptr);
    ASSERT_EQ(soldiers->GetSize(), 1u);
    EXPECT_EQ(*static_cast<void**>(soldiers->At(0)), static_cast<void*>(soldier));
    ASSERT_EQ(game_->units().size(), 1u);
    EXPECT_EQ(game_->units()[0], soldier);

    // "Reload mission" still starts over: the world is made anew by LoadMission.
    game().loadMission(GameContext::kDefaultMission);
    ASSERT_TRUE(game_->runUntil([&] { return intGlobal("loads") == 2; }));
}

}  // namespace
