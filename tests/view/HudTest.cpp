// The HUD's panel on the null backend: what it says about the selection, the sides, the time, the
// objective the mission set and the feed; F1's developer window; the cursor over an enemy.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <glm/geometric.hpp>
#include <sstream>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Terrain.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/DeveloperMenu.h"
#include "halvo/view/Hud.h"
#include "halvo/view/MessageFeed.h"
#include "halvo/view/Minimap.h"
#include "halvo/view/SelectionRings.h"
#include "orvel/render/DebugLineRenderer.h"
#include "support/GameOnNullKit.h"
#include "support/PrivateUserFolder.h"

using testsupport::GameOnNullKit;
using namespace halvo;

namespace {

// Four GoodGuys and two BadGuys, far out of each other's range, and an objective.
constexpr const char* kObjective = "Hold the ridge until dawn";
// Writes the mission script with one Human line for each place. Places 0 to 3 become GoodGuys and
// 4 and 5 BadGuys, and the tests index units_ by these numbers, so a new place or another order
// changes what they check. The position fills the matrix's last column: place 4 ends its line with
// -18, 0.5, 18, 1.
std::string hudMission() {
    std::ostringstream s;
    s << "void LoadMission() {\n"
      << "    SetObjective(\"" << kObjective << "\");\n";
    const float places[][3] = {{3, 0.5f, -3}, {6, 0.5f, -3},   {4.5f, 0.5f, -5.5f},
                               {-4, 0.5f, 2}, {-18, 0.5f, 18}, {-15, 0.5f, 18}};
    for (int i = 0; i < 6; ++i) {
        s << "    Human(" << (i < 4 ? "UnitFaction::GoodGuys" : "UnitFaction::BadGuys")
          << ").setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, " << places[i][0] << ", " << places[i][1]
          << ", " << places[i][2] << ", 1));\n";
    }
    s << "}\n";
    return s.str();
}

// Gives each test the running mission with its six soldiers. The tests read the panel through
// content(), as plain values from hudContent, so they need no drawn pixels.
class Hud : public testing::Test {
protected:
    void SetUp() override {
        game_ = std::make_unique<GameOnNullKit>(hudMission());
        ASSERT_TRUE(game_->ok());
        game_->game().loadMission(GameContext::kDefaultMission);
        ASSERT_TRUE(game_->runUntil([&] { return game_->units().size() == 6; }));
        units_ = game_->units();
        // The tests that order a soldier to walk need the mesh; without the wait a move could come
        // too early to find a path.
        ASSERT_TRUE(game_->runUntil([&] { return units_[0]->navigationMeshLoaded(); }));
        game_->frames(3);
    }
    // Whether the window is shown is kept outside the game object, so a test that ends with it
    // hidden would pass that on to the next one.
    void TearDown() override { setDeveloperWindowShown(true); }

    // Joins the two places a selection can be in, the squad and the single selected entity, where
    // 0 means none. It reads the state at the moment of the call, so a change to a unit shows
    // without a frame in between.
    HudContent content() {
        GameContext& game = game_->game();
        std::vector<EntityId> selected = game.squad();
        if (game.selectedEntity() != 0) selected.push_back(game.selectedEntity());
        return hudContent(game.world(), selected, game.simulation().tick(), game.feed().linesAt(clock()));
    }
    // The feed's age is counted in simulation ticks, so its lines grow old with the game and not
    // with the wall clock.
    float clock() const { return float(game_->game().simulation().tick()) * Simulation::kTickSeconds; }
    // The key stays down for one whole frame and is up in the next, so a press takes two frames of
    // game time.
    void key(orvel::Key which) {
        game_->state().keyboard->update(which, true, 0);
        game_->frame();
        game_->state().keyboard->update(which, false, 0);
        game_->frame();
    }

    // Declared before game_, so the folder is in place when the game is made and is removed only
    // after the game is gone.
    testsupport::PrivateUserFolder user_;
    std::unique_ptr<GameOnNullKit> game_;
    std::vector<Unit*> units_;
};

TEST_F(Hud, ShowsTheSelectionWithWhatEachDoesTheSidesTheTimeTheObjectiveAndALostSoldier) {
    GameContext& game = game_->game();
    EXPECT_EQ(content().selected.size(), 0u);
    EXPECT_EQ(selectionText(0), "Nothing selected");
    // Sets the squad directly, without a drag; the 0 leaves no single entity selected. The panel
    // keeps this order, which the checks by index below rely on.
    game.restoreSelection(0, {units_[0]->entityId(), units_[1]->entityId(), units_[2]->entityId()});

    // The first stands, the second walks, the third attacks; then the second holds.
    units_[1]->moveTo(glm::vec3(-3.0f, 0.45f, -9.0f));
    // The enemy is more than 30 away, so the attack is still under way when the panel is read.
    units_[2]->attack(units_[4]);
    game_->frame();
    HudContent shown = content();
    ASSERT_EQ(shown.selected.size(), 3u);
    EXPECT_EQ(selectionText(shown.selected.size()), "3 selected");
    EXPECT_EQ(shown.selected[0].activity, SoldierActivity::Standing);
    EXPECT_EQ(shown.selected[1].activity, SoldierActivity::Walking);
    EXPECT_EQ(shown.selected[2].activity, SoldierActivity::Attacking);
    EXPECT_EQ((std::array<int, kFactionCount>{4, 2}), shown.living);
    EXPECT_EQ(shown.objective, kObjective);
    // Both sides read the tick with no frame between them, so they must be equal.
    EXPECT_EQ(shown.tick, game.simulation().tick());

    key(orvel::Key::KeyH);
    shown = content();
    // Holding is shown in place of the walk and the attack that two of them were busy with.
    for (const HudSoldier& soldier : shown.selected) {
        EXPECT_EQ(soldier.activity, SoldierActivity::Holding) << "H makes all three hold";
    }

    // One of them is wounded and then killed: its health shows, then it leaves the panel and the feed
    // says a soldier was lost.
    units_[0]->setHealth(40);
    EXPECT_EQ(content().selected[0].health, 40);
    shown = content();
    // Taken before the death, this shows that a wound alone adds no line, so the one counted later
    // comes from the loss.
    EXPECT_EQ(std::count(shown.messages.begin(), shown.messages.end(), kSoldierLostMessage), 0);
    units_[0]->setHealth(0);
    game_->frames(2);
    shown = content();
    EXPECT_EQ(shown.selected.size(), 2u);
    EXPECT_EQ(shown.living[GoodGuys], 3);
    EXPECT_EQ(std::count(shown.messages.begin(), shown.messages.end(), kSoldierLostMessage), 1)
        << "one line for the one loss";
    // An enemy's death is no loss of the player's.
    units_[5]->setHealth(0);
    game_->frames(2);
    shown = content();
    EXPECT_EQ(std::count(shown.messages.begin(), shown.messages.end(), kSoldierLostMessage), 1);
    EXPECT_EQ(shown.living[BadGuys], 1);

    // "Reload mission": the objective is the mission's again, the feed starts empty.
    game.world().setObjective("stale");
    game.loadMission(GameContext::kDefaultMission);
    // The objective was overwritten just before, so this wait ends only once the reloaded mission
    // has set its own. With the old text still in place it would end at once.
    ASSERT_TRUE(game_->runUntil([&] { return game.world().objective() == kObjective; }));
    EXPECT_TRUE(content().messages.empty());
}

TEST_F(Hud, AFailedLoadIsInTheFeed) {
    game_->game().showNotice("Loading the game failed: no such file");
    game_->game().showNotice("Game saved.", NoticeKind::Done);
    // The whole list is compared, so a line for the second notice would fail the test as well as a
    // missing first one.
    EXPECT_EQ(content().messages, std::vector<std::string>{"Loading the game failed: no such file"})
        << "failures go into the feed; what was done only onto the notice line";
}

TEST_F(Hud, F1HidesTheDeveloperWindowAndShowsItAgain) {
    ASSERT_TRUE(developerWindowShown()) << "shown at start";
    ASSERT_GT(developerWindowRight(), 0.0f);
    key(orvel::Key::F1);
    EXPECT_FALSE(developerWindowShown());
    EXPECT_EQ(developerWindowRight(), 0.0f) << "nothing keeps clear of a hidden window";
    game_->frames(2);
    const ImGuiWindow* window = ImGui::FindWindowByName("Developer tools");
    // ImGui keeps its record of a window that is no longer drawn, so finding it by name proves
    // nothing; WasActive tells whether it was submitted in the frame before.
    EXPECT_TRUE(window == nullptr || !window->WasActive) << "no part of it is drawn";
    key(orvel::Key::F1);
    EXPECT_TRUE(developerWindowShown());
    EXPECT_GT(developerWindowRight(), 0.0f);
}

TEST_F(Hud, TheCursorShowsAnAttackOverALivingEnemyOnly) {
    constexpr int32_t kUnitRadiusPixels = 12;
    game_->pickUnitsByTheirPixels(kUnitRadiusPixels);
    struct Case {
        const char* what;
        glm::vec3 at;
        bool attack;
    };
    // The enemy comes first, so the flag has to turn on and then off again for the player's own
    // soldier. In the other order, false would hold from the start and show nothing.
    const Case cases[] = {
        {"an enemy", units_[4]->position(), true},
        {"one of the player's soldiers", units_[0]->position(), false},
        {"empty ground", glm::vec3(10.0f, 0.5f, -14.0f), false},
    };
    for (const Case& c : cases) {
        game_->mouseAt(game_->pixelOf(c.at));
        ASSERT_TRUE(game_->runUntil([&] { return game_->game().overEnemy() == c.attack; }, std::chrono::seconds(10)))
            << c.what;
        // Where false is expected, the wait above can end at once on an answer for the earlier
        // pointer position. Ten more frames let a late answer arrive before the second check.
        game_->frames(10);
        EXPECT_EQ(game_->game().overEnemy(), c.attack) << c.what;
    }
    // Dead, the enemy is no target.
    game_->mouseAt(game_->pixelOf(units_[4]->position()));
    // The flag has to be on before the enemy dies; only then does false afterwards come from the
    // death, with the pointer unmoved.
    ASSERT_TRUE(game_->runUntil([&] { return game_->game().overEnemy(); }));
    units_[4]->setHealth(0);
    game_->frames(3);
    EXPECT_FALSE(game_->game().overEnemy());
}

// Records every line segment drawn, by its colour.
class RecordingLines : public orvel::DebugLineRenderer {
public:
    RecordingLines() : DebugLineRenderer(0) {}
    struct Segment {
        glm::vec3 from, to;
        uint32_t abgr;
    };
    std::vector<Segment> segments;
    std::vector<Segment> coloured(uint32_t abgr) const {
        std::vector<Segment> found;
        for (const Segment& s : segments) {
            if (s.abgr == abgr) found.push_back(s);
        }
        return found;
    }

protected:
    // Takes the batch as a line list, two indices to a segment: indices 0, 1, 1, 2, 2, 0 give the
    // three sides of a triangle. A last index without a partner is left out. The segment takes the
    // colour of its first vertex, which is how coloured() tells rings from hold marks.
    bool submitBatch(const Vertex* vertices, uint16_t, const uint16_t* indices, uint16_t indexCount) override {
        for (uint16_t i = 0; i + 1 < indexCount; i += 2) {
            const Vertex& a = vertices[indices[i]];
            const Vertex& b = vertices[indices[i + 1]];
            segments.push_back({{a.x, a.y, a.z}, {b.x, b.y, b.z}, a.abgr});
        }
        return true;
    }
};

TEST_F(Hud, RingsLieOnTheGroundRoundTheSelectedAndHoldingSoldiersOfThePlayerCarryAMark) {
    GameWorld& world = game_->game().world();
    // The first two selected (one of them an enemy), the third holds without being selected, an enemy
    // holding gets no mark.
    units_[2]->hold();
    units_[5]->hold();
    const std::vector<EntityId> selected{units_[0]->entityId(), units_[4]->entityId()};
    RecordingLines lines;
    drawSelectionRings(world, selected, lines);

    // Counts the segments that start within the given distance of the unit, measured in x and z
    // only, and lie kGroundMarkLift above the terrain. The height is taken under the segment's own
    // start and not under the unit, so a flat ring on a slope would fail.
    auto round = [&](const std::vector<RecordingLines::Segment>& segments, const Unit& unit, float within) {
        return std::count_if(segments.begin(), segments.end(), [&](const RecordingLines::Segment& s) {
            const glm::vec2 at(unit.position().x, unit.position().z);
            const float ground = world.terrain().heightAt(s.from.x, s.from.z);
            return glm::distance(glm::vec2(s.from.x, s.from.z), at) <= within &&
                   std::abs(s.from.y - ground - kGroundMarkLift) < 0.01f;
        });
    };
    const auto rings = lines.coloured(kSelectionRingColour);
    EXPECT_EQ(rings.size(), 2u * kSelectionRingSegments) << "a ring for each selected soldier";
    EXPECT_EQ(round(rings, *units_[0], kSelectionRingRadius + 0.01f), kSelectionRingSegments)
        << "on the ground round its feet";
    EXPECT_EQ(round(rings, *units_[4], kSelectionRingRadius + 0.01f), kSelectionRingSegments);
    const auto marks = lines.coloured(kHoldMarkColour);
    EXPECT_EQ(marks.size(), 4u) << "one square, for the player's holding soldier alone";
    // A corner of the square lies about 1.41 half sides from its centre, so 1.5 takes in the
    // corners with little to spare.
    EXPECT_EQ(round(marks, *units_[2], kHoldMarkHalfSide * 1.5f), 4);

    // A dead soldier has no ring.
    units_[0]->setHealth(0);
    // A fresh recorder, since the first one still holds the segments of both rings.
    RecordingLines after;
    drawSelectionRings(world, selected, after);
    // The selection still names the dead soldier; only the ring of the other one, units_[4], is
    // left.
    EXPECT_EQ(after.coloured(kSelectionRingColour).size(), size_t(kSelectionRingSegments));
}

TEST(MessageFeedLines, KeepsTheNewestFewForAWhile) {
    MessageFeed feed;
    feed.add("", 0.0f);
    EXPECT_TRUE(feed.linesAt(0.0f).empty()) << "nothing for empty text";
    for (int i = 0; i < int(kFeedLines) + 2; ++i) feed.add("line " + std::to_string(i), float(i));
    const std::vector<std::string> lines = feed.linesAt(float(kFeedLines) + 2.0f);
    ASSERT_EQ(lines.size(), kFeedLines);
    EXPECT_EQ(lines.front(), "line 2") << "the oldest went";
    EXPECT_EQ(lines.back(), "line " + std::to_string(kFeedLines + 1));
    EXPECT_EQ(feed.linesAt(2.0f + kFeedSeconds).size(), kFeedLines - 1) << "each goes kFeedSeconds after it came";
}

TEST(HudTexts, SayTheSelectionAndTheGameTime) {
    struct Case {
        uint64_t tick;
        const char* time;
    };
    // 30 ticks make a second and a begun second does not count, so tick 29 still reads 0:00. 30 *
    // 65 ticks are 65 seconds, or 1:05. Minutes run on past the hour: 3600 seconds read 60:00.
    for (const Case& c :
         {Case{0, "Time 0:00"}, Case{29, "Time 0:00"}, Case{30 * 65, "Time 1:05"}, Case{30 * 3600, "Time 60:00"}}) {
        EXPECT_EQ(gameTimeText(c.tick), c.time) << c.tick;
    }
    EXPECT_EQ(selectionText(1), "1 selected");
    EXPECT_EQ(selectionText(12), "12 selected");
}

// The arguments are the window's width and height and the right edge of the developer window, with
// 0 when that is hidden. The panel and the hit test take the same three, so a point counts as the
// panel's only where the panel lies.
TEST(HudPanel, LiesAlongTheBottomBetweenTheDeveloperWindowAndTheMinimap) {
    const HudRect panel = hudPanel(1280.0f, 720.0f, 0.0f);
    EXPECT_EQ(panel.y + panel.height, 720.0f - kMinimapMargin);
    EXPECT_LE(panel.x + panel.width, 1280.0f - kMinimapSize - kMinimapMargin);
    EXPECT_TRUE(hudContains(1280.0f, 720.0f, 0.0f, {100, 700}));
    EXPECT_FALSE(hudContains(1280.0f, 720.0f, 0.0f, {100, 400}));
    EXPECT_FALSE(hudContains(1280.0f, 720.0f, 0.0f, {1200, 700})) << "the minimap's";
    // Beside the developer window, never under it.
    EXPECT_FALSE(hudContains(1280.0f, 720.0f, 300.0f, {100, 700})) << "the developer window's";
    EXPECT_TRUE(hudContains(1280.0f, 720.0f, 300.0f, {320, 700}));
    // The developer window takes 300 of the 400 pixels and the minimap needs its share of the
    // rest; the width then stops at 0 and does not turn negative.
    EXPECT_EQ(hudPanel(400.0f, 300.0f, 300.0f).width, 0.0f) << "no room: no panel";
    // Cells go in rows that stay inside the selection's column.
    const PixelPosition last = hudCellBar(panel, kHudMaxCells - 1);
    EXPECT_LT(float(last.x), panel.x + panel.width * kHudSidesColumn);
    // Rows fill downwards, so the last cell is in the lowest row, the first to leave the panel if
    // too many were allowed.
    EXPECT_LT(float(last.y), panel.y + panel.height);
}

}  // namespace
