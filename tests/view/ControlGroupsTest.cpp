// The player's controls beyond click and drag, on the null backend through the mouse and keyboard state
// the event pump fills: control groups, stop, hold, queued moves, and the timing of double presses.
#include <gtest/gtest.h>

#include <chrono>
#include <glm/geometric.hpp>
#include <thread>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/CameraFreeMove.h"
#include "halvo/view/ControlGroups.h"
#include "halvo/view/PlayerSettings.h"
#include "support/GameOnNullKit.h"
#include "support/SoldiersMission.h"

using testsupport::GameOnNullKit;
using namespace halvo;

namespace {

using Pixel = halvo::PixelPosition;

class Controls : public testing::Test {
protected:
    void SetUp() override {
        game_ = std::make_unique<GameOnNullKit>(testsupport::soldiersMission(places_));
        ASSERT_TRUE(game_->ok());
        game_->game().loadMission(GameContext::kDefaultMission);
        ASSERT_TRUE(game_->runUntil([&] { return world().objectCount() == places_.size(); }));
        units_ = game_->units();
        ASSERT_EQ(units_.size(), places_.size());
        ASSERT_TRUE(game_->runUntil([&] { return units_[0]->navigationMeshLoaded(); }));
        game_->frames(5);
    }

    GameWorld& world() { return game_->game().world(); }
    orvel::AppState& input() { return game_->state(); }
    Pixel pixelOf(const glm::vec3& p) const { return game_->pixelOf(p); }
    void mouseAt(Pixel p) { game_->mouseAt(p); }
    // A press and a release within one frame.
    void click(orvel::MouseButton which) {
        input().mouse->setButton(which, true);
        input().mouse->setButton(which, false);
        game_->frame();
    }
    void modifier(orvel::Key key, uint8_t bit, bool down) { input().keyboard->update(key, down, down ? bit : 0); }
    void shift(bool down) { modifier(orvel::Key::LeftShift, orvel::Modifier::LeftShift, down); }
    void key(orvel::Key which, uint8_t modifiers = 0) {
        input().keyboard->update(which, true, modifiers);
        input().keyboard->update(which, false, modifiers);
        game_->frame();
    }
    // Selects the units at `indices` with a Shift drag round them.
    void selectByDrag(std::initializer_list<size_t> indices) {
        int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
        for (size_t i : indices) {
            const Pixel p = pixelOf(units_[i]->position());
            left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y),
            bottom = std::max(bottom, p.y);
        }
        shift(true);
        mouseAt({left - 10, top - 10});
        input().mouse->setButton(orvel::MouseButton::Left, true);
        game_->frame();
        mouseAt({right + 10, bottom + 10});
        input().mouse->setButton(orvel::MouseButton::Left, false);
        game_->frame();
        shift(false);
    }
    std::vector<EntityId> selection() {
        std::vector<EntityId> selected = game_->game().squad();
        if (game_->game().selectedEntity() != 0) selected.push_back(game_->game().selectedEntity());
        std::sort(selected.begin(), selected.end());
        return selected;
    }
    std::vector<EntityId> ids(std::initializer_list<size_t> indices) {
        std::vector<EntityId> result;
        for (size_t i : indices) result.push_back(units_[i]->entityId());
        std::sort(result.begin(), result.end());
        return result;
    }
    void rightClickOn(const glm::vec3& ground, bool withShift = false) {
        mouseAt(pixelOf(ground));
        if (withShift) shift(true);
        click(orvel::MouseButton::Right);
        if (withShift) shift(false);
        ASSERT_TRUE(game_->answerClicks());
    }

    // Three of ours close together, one further off, and an enemy out of range.
    const std::vector<testsupport::PlacedSoldier> places_{{{3.0f, 0.5f, -3.0f}},
                                                          {{6.0f, 0.5f, -3.0f}},
                                                          {{4.5f, 0.5f, -5.5f}},
                                                          {{-4.0f, 0.5f, 2.0f}},
                                                          {{12.0f, 0.5f, 8.0f}, "BadGuys"}};
    std::unique_ptr<GameOnNullKit> game_;
    std::vector<Unit*> units_;
};

constexpr uint8_t kCtrl = orvel::Modifier::LeftCtrl;
// Longer than the physics step's most sub-steps, far shorter than a double press.
constexpr std::chrono::milliseconds kSlowFrame{50};

TEST_F(Controls, CtrlDigitStoresTheSelectionTheDigitRecallsItTheDeadDropOutAndTwiceCentresTheCamera) {
    selectByDrag({0, 1, 2});
    ASSERT_EQ(selection(), ids({0, 1, 2}));
    key(orvel::Key::Key2, kCtrl);
    selectByDrag({3});
    ASSERT_EQ(selection(), ids({3})) << "a drag round one soldier selects it alone";

    key(orvel::Key::Key2);
    EXPECT_EQ(selection(), ids({0, 1, 2})) << "2 selects the group again";
    key(orvel::Key::Key5);
    EXPECT_TRUE(selection().empty()) << "an empty group selects nothing";

    units_[1]->setHealth(0);
    game_->frame();
    key(orvel::Key::Key2);
    EXPECT_EQ(selection(), ids({0, 2})) << "a dead soldier drops out of its group";

    // The same digit again at once: the camera slides over the group, keeping its height and direction.
    // It centres on where the soldiers stand when the key is read, before the frame's physics step
    // moves them on (they still settle): a slow frame, as on a busy machine, moves them the most.
    const glm::mat4 before = *game_->game().camera().transform().getWorldMatrix();
    const glm::vec3 centre = (units_[0]->position() + units_[2]->position()) * 0.5f;
    std::this_thread::sleep_for(kSlowFrame);
    key(orvel::Key::Key2);
    const glm::mat4 after = *game_->game().camera().transform().getWorldMatrix();
    EXPECT_NEAR(after[3].y, before[3].y, 1e-4f) << "height kept";
    EXPECT_LT(glm::distance(glm::vec3(after[2]), glm::vec3(before[2])), 1e-5f) << "direction kept";
    const glm::vec3 eye(after[3]), forward = glm::normalize(glm::vec3(after[2]));
    const glm::vec3 lookedAt = eye + forward * ((centre.y - eye.y) / forward.y);
    EXPECT_LT(glm::distance(lookedAt, centre), 1e-3f) << "the view's centre is on the group";
}

TEST_F(Controls, SpaceStopsHHoldsAndAHoldingSoldierGoesNowhereUntilAMoveOrder) {
    selectByDrag({0});
    ASSERT_EQ(selection(), ids({0}));
    Unit& soldier = *units_[0];
    const glm::vec3 far(-6.0f, 0.45f, -12.0f);
    rightClickOn(far);
    ASSERT_TRUE(soldier.walk().walking());
    game_->frames(10);

    key(orvel::Key::Space);
    game_->frames(3);
    EXPECT_FALSE(soldier.walk().walking()) << "Space: no order, no path";
    EXPECT_EQ(soldier.fight().target, 0u);
    const glm::vec3 stoppedAt = soldier.position();
    game_->frames(30);
    EXPECT_LT(glm::distance(soldier.position(), stoppedAt), 0.1f) << "it stands where it stopped";

    // Hold: an attack order on an enemy out of sight makes it wait where it stands.
    rightClickOn(far);
    ASSERT_TRUE(soldier.walk().walking());
    key(orvel::Key::KeyH);
    EXPECT_TRUE(soldier.holding());
    soldier.attack(units_[4]);
    game_->frames(30);
    EXPECT_FALSE(soldier.walk().walking()) << "a holding soldier does not walk to its target";
    EXPECT_EQ(soldier.fight().target, units_[4]->entityId()) << "but keeps it, to fire once it comes in sight";

    rightClickOn(far);
    EXPECT_FALSE(soldier.holding()) << "a move order ends the hold";
    EXPECT_TRUE(soldier.walk().walking());
}

TEST_F(Controls, KeysBoundAgainAnswerInPlaceOfTheDefaultsAndTheMenuHoldsThemBack) {
    halvo::PlayerSettings settings;
    std::string why;
    ASSERT_TRUE(settings.keys.bind(halvo::KeyAction::Stop, 0, orvel::Key::KeyX, why)) << why;
    ASSERT_TRUE(settings.keys.bind(halvo::groupAction(2), 0, orvel::Key::F2, why)) << why;
    game_->game().setSettings(settings);
    selectByDrag({0});
    Unit& soldier = *units_[0];
    const glm::vec3 far(-6.0f, 0.45f, -12.0f);
    rightClickOn(far);
    ASSERT_TRUE(soldier.walk().walking());
    key(orvel::Key::Space);
    game_->frames(3);
    EXPECT_TRUE(soldier.walk().walking()) << "Space stops no more";
    // The pause menu open, the player's keys reach nothing.
    game_->game().setInputBlocked(true);
    key(orvel::Key::KeyX);
    game_->game().setInputBlocked(false);
    game_->frames(3);
    EXPECT_TRUE(soldier.walk().walking()) << "a key pressed behind the menu gives no order";
    key(orvel::Key::KeyX);
    game_->frames(3);
    EXPECT_FALSE(soldier.walk().walking()) << "X stops";

    // Ctrl with the group's key stores, the key alone recalls; the digit no longer does.
    key(orvel::Key::F2, orvel::Modifier::LeftCtrl);
    selectByDrag({1});
    key(orvel::Key::Key2);
    EXPECT_EQ(selection(), ids({1}));
    key(orvel::Key::F2);
    EXPECT_EQ(selection(), ids({0}));
}

TEST_F(Controls, ARightClickOnAnEnemyInTheFrameThePointerArrivesAttacksIt) {
    constexpr int32_t kUnitRadiusPixels = 12;
    game_->pickUnitsByTheirPixels(kUnitRadiusPixels);
    selectByDrag({0});
    ASSERT_EQ(selection(), ids({0}));
    Unit& soldier = *units_[0];
    const Unit& enemy = *units_[4];
    // The pointer rests on the ground long enough for the pick that follows it to name nothing.
    mouseAt(pixelOf({-3.0f, 0.45f, -9.0f}));
    game_->frames(5);

    mouseAt(pixelOf(enemy.position()));
    click(orvel::MouseButton::Right);
    ASSERT_TRUE(game_->answerClicks());
    EXPECT_EQ(soldier.fight().target, enemy.entityId()) << "an attack, not a move to the enemy's feet";
}

TEST_F(Controls, ShiftRightClicksQueueMovesThatFollowInTurnAndAPlainOrderReplacesThem) {
    selectByDrag({0});
    Unit& soldier = *units_[0];
    const glm::vec3 first(1.0f, 0.45f, -3.0f), second(1.0f, 0.45f, -6.0f), third(3.0f, 0.45f, -7.0f);
    rightClickOn(first, true);
    ASSERT_TRUE(soldier.walk().walking()) << "a queued move with nothing before it starts at once";
    EXPECT_TRUE(soldier.queuedMoves().empty());
    rightClickOn(second, true);
    rightClickOn(third, true);
    ASSERT_EQ(soldier.queuedMoves().size(), 2u);
    EXPECT_LT(glm::distance(soldier.queuedMoves()[0], second), 0.2f);
    EXPECT_LT(glm::distance(soldier.queuedMoves()[1], third), 0.2f);

    ASSERT_TRUE(game_->runUntil([&] { return soldier.queuedMoves().size() == 1; }))
        << "arrived at the first point, it walks on to the second";
    EXPECT_TRUE(soldier.walk().walking());
    EXPECT_LT(glm::distance(soldier.walk().target(), second), 0.2f);

    const glm::vec3 elsewhere(6.0f, world().terrain().heightAt(6.0f, -8.0f), -8.0f);
    rightClickOn(elsewhere);
    EXPECT_TRUE(soldier.queuedMoves().empty()) << "a plain order replaces the queue";
    EXPECT_LT(glm::distance(soldier.walk().target(), elsewhere), 0.2f);
}

TEST(DoublePress, SecondPressesCountWhenSoonNearAndOfTheSameThing) {
    struct Press {
        int what;
        float seconds;
        halvo::PixelPosition at;
        bool repeats;
    };
    const std::vector<Press> presses{
        {1, 0.0f, {100, 100}, false}, {1, 0.2f, {102, 99}, true},  // soon and near: a double press
        {1, 0.3f, {102, 99}, false},                               // a third starts again
        {1, 0.9f, {102, 99}, false},                               // too late
        {2, 1.0f, {102, 99}, false},                               // another key
        {2, 1.1f, {120, 99}, false},                               // too far for a double click
        {2, 1.2f, {121, 100}, true},  {3, 2.0f, {}, false},       {3, 2.0f + DoublePress::kSeconds * 0.9f, {}, true},
    };
    DoublePress detector;
    for (size_t i = 0; i < presses.size(); ++i) {
        const Press& p = presses[i];
        EXPECT_EQ(detector.press(p.what, p.seconds, p.at), p.repeats) << "press " << i;
    }
}

}  // namespace
