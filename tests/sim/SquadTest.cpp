// The player's squad on the null backend, through the mouse and keyboard state the event pump fills:
// a Shift drag selects the soldiers inside the rectangle (their bounds stay a developer view), a right click sends
// them to the point under the cursor in formation, a plain left press goes back to one soldier.
#include <gtest/gtest.h>

#include <algorithm>
#include <glm/geometric.hpp>
#include <set>
#include <sstream>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Mission.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/MeshRendererComponentManager.h"
#include "halvo/view/PlayerSettings.h"
#include "support/GameOnNullKit.h"

using testsupport::GameOnNullKit;
using namespace halvo;

namespace {

using Pixel = halvo::PixelPosition;

class SquadOrders : public testing::Test {
protected:
    void SetUp() override {
        std::ostringstream s;
        s << "void LoadMission() {\n";
        for (const glm::vec3& p : places_) {
            s << "    Human().setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, " << p.x << ", " << p.y
              << ", " << p.z << ", 1));\n";
        }
        s << "}\n";
        game_ = std::make_unique<GameOnNullKit>(s.str());
        ASSERT_TRUE(game_->ok());
        game_->game().loadMission(GameContext::kDefaultMission);
        ASSERT_TRUE(game_->runUntil([&] { return world().objectCount() == places_.size(); }));
        for (uint16_t i = 0; i < world().objectCount(); ++i) {
            units_.push_back(dynamic_cast<Unit*>(world().objectAt(world().denseSlots()[i])));
            ASSERT_NE(units_.back(), nullptr);
        }
        ASSERT_TRUE(game_->runUntil([&] { return units_[0]->navigationMeshLoaded(); }));
        game_->frames(5);
    }

    GameWorld& world() { return game_->game().world(); }
    orvel::AppState& input() { return game_->state(); }

    Pixel pixelOf(const glm::vec3& p) const { return game_->pixelOf(p); }
    void mouseAt(Pixel p) { game_->mouseAt(p); }
    void button(orvel::MouseButton which, bool down) {
        input().mouse->setButton(which, down);
        game_->frame();
    }
    void shift(bool down) {
        input().keyboard->update(orvel::Key::LeftShift, down, down ? orvel::Modifier::LeftShift : 0);
    }

    bool boundsShown(const Unit& unit) {
        MeshRendererComponentManager& renderers = *game_->engine().meshRenderers();
        return renderers.showBounds(renderers.handleOf(unit.entityId()));
    }
    glm::vec3 positionOf(const Unit& unit) { return glm::vec3((*unit.transform()->getWorldMatrix())[3]); }

    // Three soldiers close together and one further off.
    const std::vector<glm::vec3> places_{
        {3.0f, 0.5f, -3.0f}, {6.0f, 0.5f, -3.0f}, {4.5f, 0.5f, -5.5f}, {-4.0f, 0.5f, 2.0f}};
    std::unique_ptr<GameOnNullKit> game_;
    std::vector<Unit*> units_;
};

TEST_F(SquadOrders, AShiftDragSelectsTheSoldiersInsideARightClickSendsThemAPlainClickEndsTheSquad) {
    // The rectangle around the first three.
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (size_t i = 0; i < 3; ++i) {
        const Pixel p = pixelOf(positionOf(*units_[i]));
        left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y),
        bottom = std::max(bottom, p.y);
    }
    shift(true);
    mouseAt({left - 20, top - 20});
    button(orvel::MouseButton::Left, true);
    EXPECT_TRUE(game_->game().dragging()) << "the rectangle is drawn as for any drag";
    mouseAt({(left + right) / 2, (top + bottom) / 2});
    game_->frame();
    mouseAt({right + 20, bottom + 20});
    game_->frame();
    EXPECT_TRUE(game_->game().squad().empty()) << "the squad is taken when the button is released";
    button(orvel::MouseButton::Left, false);
    shift(false);

    const std::set<EntityId> squad(game_->game().squad().begin(), game_->game().squad().end());
    EXPECT_EQ(squad, (std::set<EntityId>{units_[0]->entityId(), units_[1]->entityId(), units_[2]->entityId()}));
    for (const Unit* unit : units_) EXPECT_FALSE(boundsShown(*unit)) << "the selection shows rings, not bounds";
    EXPECT_EQ(game_->game().selectedEntity(), 0u);

    // A right click on the ground sends the three, each to its own slot around the point.
    const glm::vec3 target(-3.0f, 0.45f, -9.0f);
    mouseAt(pixelOf(target));
    button(orvel::MouseButton::Right, true);
    button(orvel::MouseButton::Right, false);
    ASSERT_TRUE(game_->answerClicks());
    std::set<std::pair<float, float>> slots;
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(units_[i]->walk().walking()) << "member " << i << " walks";
        const glm::vec3 slot = units_[i]->walk().target();
        EXPECT_LT(glm::length(glm::vec2(slot.x - target.x, slot.z - target.z)), 1.0f);
        slots.insert({slot.x, slot.z});
    }
    EXPECT_EQ(slots.size(), 3u) << "three different slots";
    EXPECT_FALSE(units_[3]->walk().walking()) << "the soldier outside the squad stays";

    // A plain left press on empty ground ends the squad and its highlight.
    mouseAt(pixelOf(glm::vec3(12.0f, 1.0f, -14.0f)));
    button(orvel::MouseButton::Left, true);
    button(orvel::MouseButton::Left, false);
    EXPECT_TRUE(game_->game().squad().empty());
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(boundsShown(*units_[i]));
}

TEST_F(SquadOrders, ADragWithoutShiftSelectsNoSquad) {
    mouseAt({pixelOf(places_[0]).x - 200, pixelOf(places_[0]).y - 200});
    button(orvel::MouseButton::Left, true);
    mouseAt({pixelOf(places_[1]).x + 200, pixelOf(places_[2]).y + 200});
    game_->frame();
    button(orvel::MouseButton::Left, false);
    EXPECT_TRUE(game_->game().squad().empty());
    for (const Unit* unit : units_) EXPECT_FALSE(boundsShown(*unit));
}

// The player's setting "a left drag selects a squad": a plain drag then takes the squad as a Shift drag
// does, even when its press's own pick comes in after the release; a plain click still selects one
// soldier, not toggling it as Shift + click does.
TEST_F(SquadOrders, WithTheSquadDragSettingAPlainDragSelectsTheSquadAndAPlainClickStillOneSoldier) {
    halvo::PlayerSettings settings;
    settings.squadDrag = true;
    game_->game().setSettings(settings);
    // Wide enough that the press at the rectangle's corner picks the soldier nearest it.
    game_->pickUnitsByTheirPixels(200);
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (size_t i = 0; i < 3; ++i) {
        const Pixel p = pixelOf(positionOf(*units_[i]));
        left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y),
        bottom = std::max(bottom, p.y);
    }
    // Pressed over a soldier, released in the same frame beyond the others.
    mouseAt({left - 20, top - 20});
    input().mouse->setButton(orvel::MouseButton::Left, true);
    mouseAt({right + 20, bottom + 20});
    input().mouse->setButton(orvel::MouseButton::Left, false);
    game_->frame();
    ASSERT_TRUE(game_->answerClicks());
    const std::set<EntityId> squad(game_->game().squad().begin(), game_->game().squad().end());
    EXPECT_EQ(squad, (std::set<EntityId>{units_[0]->entityId(), units_[1]->entityId(), units_[2]->entityId()}));
    EXPECT_EQ(game_->game().selectedEntity(), 0u) << "the press's own pick did not undo the squad";

    // A click without a drag on the far soldier selects it alone (long after, or it would be a double
    // click).
    const int kAfterDoubleClick = 60;
    game_->frames(kAfterDoubleClick);
    mouseAt(pixelOf(positionOf(*units_[3])));
    button(orvel::MouseButton::Left, true);
    button(orvel::MouseButton::Left, false);
    ASSERT_TRUE(game_->answerClicks());
    EXPECT_TRUE(game_->game().squad().empty());
    EXPECT_EQ(game_->game().selectedEntity(), units_[3]->entityId());
    // And again on it: still selected, not taken out as Shift + click would.
    game_->frames(kAfterDoubleClick);
    button(orvel::MouseButton::Left, true);
    button(orvel::MouseButton::Left, false);
    ASSERT_TRUE(game_->answerClicks());
    EXPECT_EQ(game_->game().selectedEntity(), units_[3]->entityId());
}

}  // namespace
