// The picking pass on the null backend, as the game draws it: only when something could have changed
// what lies under the pointer, or when a click waits for what is under it.
#include <gtest/gtest.h>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/MeshSelectableComponentManager.h"
#include "halvo/view/MissionDrawn.h"
#include "kit/Recording.h"
#include "orvel/physics/PhysicsWorld.h"
#include "support/GameOnNullKit.h"
#include "support/SoldiersMission.h"

using testsupport::GameOnNullKit;
using namespace halvo;

namespace {

constexpr int32_t kUnitRadiusPixels = 12;
// Frames enough for anything that would draw the pass to show.
constexpr int kQuietFrames = 20;

class PickOnDemand : public testing::Test {
protected:
    void SetUp() override {
        game_ = std::make_unique<GameOnNullKit>(testsupport::soldiersMission(places_));
        ASSERT_TRUE(game_->ok());
        game_->pickUnitsByTheirPixels(kUnitRadiusPixels);
        game_->game().loadMission(GameContext::kDefaultMission);
        ASSERT_TRUE(game_->runUntil([&] { return game_->game().world().objectCount() == places_.size(); }));
        units_ = game_->units();
        // Every mesh in: one that arrives draws the pass, as it may change what is under the pointer.
        ASSERT_TRUE(game_->runUntil([&] {
            return units_[0]->navigationMeshLoaded() && game_->engine().physicsWorld()->bodiesAtRest() &&
                   missionDrawnInFull(game_->game(), game_->engine()) &&
                   game_->engine().loaderScheduler()->pendingCount() == 0;
        }));
    }

    MeshSelectableComponentManager& selectables() { return *game_->engine().meshSelectables(); }
    PixelPosition pixelOf(const Unit& unit) { return game_->pixelOf(unit.position()); }
    bool pickingPassInLastFrame() {
        return kit::lastRecordedFrame()->findView(orvel::viewOf(orvel::RenderPass::Selection)) != nullptr;
    }
    // Frames while nothing moves: not one draws the pass.
    void expectQuiet(const char* after) {
        const uint64_t drawn = selectables().passesDrawn();
        for (int i = 0; i < kQuietFrames; ++i) {
            game_->frame();
            ASSERT_FALSE(pickingPassInLastFrame()) << "frame " << i << " after " << after;
        }
        EXPECT_EQ(selectables().passesDrawn(), drawn) << after;
    }
    void press(bool down) { game_->state().mouse->setButton(orvel::MouseButton::Left, down); }

    // Two of ours and an enemy out of their range.
    const std::vector<testsupport::PlacedSoldier> places_{
        {{3.0f, 0.5f, -3.0f}}, {{7.0f, 0.5f, -3.0f}}, {{12.0f, 0.5f, 8.0f}, "BadGuys"}};
    std::unique_ptr<GameOnNullKit> game_;
    std::vector<Unit*> units_;
};

}  // namespace

TEST_F(PickOnDemand, ThePassWaitsWhileNothingMovesAndClicksStillPickWhatWasUnderThem) {
    const Unit& first = *units_[0];
    const Unit& second = *units_[1];
    game_->mouseAt(pixelOf(first));
    game_->frame();
    EXPECT_TRUE(pickingPassInLastFrame()) << "the pointer moved";
    game_->frames(2);
    expectQuiet("the pointer came to rest");

    // Pressed on the second soldier, released with the pointer on the first: the press's spot counts.
    game_->mouseAt(pixelOf(second));
    press(true);
    game_->mouseAt(pixelOf(first));
    press(false);
    game_->frame();
    ASSERT_TRUE(game_->answerClicks());
    EXPECT_EQ(game_->game().selectedEntity(), second.entityId());
    game_->frames(2);
    expectQuiet("the click was answered");

    // A click where the pointer rests, the last pick already there: the click draws a pass of its own.
    const uint64_t drawn = selectables().passesDrawn();
    press(true);
    press(false);
    game_->frame();
    ASSERT_TRUE(game_->answerClicks());
    EXPECT_EQ(game_->game().selectedEntity(), first.entityId());
    EXPECT_GT(selectables().passesDrawn(), drawn);

    // A right click where the pointer has rested on the enemy long enough for the pass to stop: an
    // attack on it, from a pick of its own.
    Unit& soldier = *units_[0];
    const Unit& enemy = *units_[2];
    game_->mouseAt(pixelOf(enemy));
    game_->frames(3);
    expectQuiet("the pointer came to rest on the enemy");
    game_->state().mouse->setButton(orvel::MouseButton::Right, true);
    game_->state().mouse->setButton(orvel::MouseButton::Right, false);
    game_->frame();
    ASSERT_TRUE(game_->answerClicks());
    EXPECT_EQ(soldier.fight().target, enemy.entityId()) << "an attack, not a move to the enemy's feet";
}
