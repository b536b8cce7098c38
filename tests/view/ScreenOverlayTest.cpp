// The game's cursor and selection rectangle as the null backend records them in the overlay view: the
// rectangle (while dragging) first, then the cursor, with their parameters in window pixels.
#include <gtest/gtest.h>

#include "halvo/view/ScreenOverlay.h"
#include "kit/Recording.h"
#include "orvel/render/Renderer.h"
#include "support/GameOnNullKit.h"

using testsupport::GameOnNullKit;

namespace {

// A mission script whose LoadMission does nothing, so the tests need no mission content.
constexpr const char* kEmptyMission = "void LoadMission() {}\n";
constexpr kit::ViewId kOverlayView = kit::ViewId(orvel::RenderPass::Overlay);

// Values of the first uniform recorded under this name, or an empty vector if the draw set none. A
// missing uniform thus fails a comparison with expected values.
std::vector<float> uniform(const kit::RecordedDraw& draw, const std::string& name) {
    for (const kit::RecordedUniform& u : draw.uniforms) {
        if (u.name == name) return u.values;
    }
    return {};
}

// Copies the overlay view's draws out of the last recorded frame, in recorded order. No frame yet,
// or a frame without that view, gives an empty list, which lets the tests poll this while programs
// load.
std::vector<kit::RecordedDraw> overlayDraws() {
    const kit::RecordedFrame* frame = kit::lastRecordedFrame();
    if (frame == nullptr) return {};
    const kit::RecordedView* view = frame->findView(kOverlayView);
    if (view == nullptr) return {};
    std::vector<kit::RecordedDraw> draws;
    for (const kit::RecordedDraw& draw : view->draws) {
        // A touch submits the view without drawing anything. Counting it would end the wait for
        // the cursor too early.
        if (!draw.touchOnly) draws.push_back(draw);
    }
    return draws;
}

// Presses the left button at `from` outside the developer tools, moves to `to`, and draws a frame.
void drag(GameOnNullKit& game, int fromX, int fromY, int toX, int toY) {
    orvel::Mouse& mouse = *game.state().mouse;
    mouse.setPosition(fromX, fromY, 0, GameOnNullKit::kWidth, GameOnNullKit::kHeight);
    mouse.setButton(orvel::MouseButton::Left, true);
    // The press needs a frame of its own at the start point. If the mouse moved first, the game
    // would see only the end position. The button stays down on return, so the caller must release
    // it.
    game.frame();
    mouse.setPosition(toX, toY, 0, GameOnNullKit::kWidth, GameOnNullKit::kHeight);
    game.frame();
}

TEST(ScreenOverlay, TheCursorFollowsTheMouseOnceItsProgramAndTextureHaveLoaded) {
    GameOnNullKit game(kEmptyMission);
    game.state().mouse->setPosition(0, 0, 0, GameOnNullKit::kWidth, GameOnNullKit::kHeight);
    ASSERT_TRUE(game.runUntil([] { return !overlayDraws().empty(); })) << "the cursor never appeared";
    std::vector<kit::RecordedDraw> draws = overlayDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(uniform(draws[0], "u_cursorParams"), (std::vector<float>{0, 0, 32, 0}));
    EXPECT_EQ(draws[0].state, halvo::kOverlayState);
    ASSERT_FALSE(draws[0].textures.empty());

    game.state().mouse->setPosition(640, 360, 0, GameOnNullKit::kWidth, GameOnNullKit::kHeight);
    game.frame();
    draws = overlayDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(uniform(draws[0], "u_cursorParams"), (std::vector<float>{640, 360, 32, 0}));
}

// Window pixels where the drag starts and ends, and the u_selectionParams expected for it: start
// x, start y, width to the right, height upward.
struct Drag {
    int fromX, fromY, toX, toY;
    std::vector<float> params;
};

class SelectionDrag : public testing::TestWithParam<Drag> {};

TEST_P(SelectionDrag, DrawsTheRectangleBeforeTheCursorWithTheUpwardHeight) {
    GameOnNullKit game(kEmptyMission);
    ASSERT_TRUE(game.runUntil([] { return !overlayDraws().empty(); }));
    // The wait above ends with the cursor's first draw, when the selection program may still be
    // loading. Without settling, the rectangle could be missing.
    game.settle();  // the selection program too
    const Drag& d = GetParam();
    drag(game, d.fromX, d.fromY, d.toX, d.toY);
    const std::vector<kit::RecordedDraw> draws = overlayDraws();
    ASSERT_EQ(draws.size(), 2u) << "rectangle and cursor";
    EXPECT_EQ(uniform(draws[0], "u_selectionParams"), d.params);
    EXPECT_EQ(uniform(draws[0], "u_selectionColorAndFillAlpha"), (std::vector<float>{0, 1, 0, 0.5f}));
    EXPECT_FALSE(uniform(draws[1], "u_cursorParams").empty()) << "the cursor is drawn last, on top";

    game.state().mouse->setButton(orvel::MouseButton::Left, false);
    game.frame();
    EXPECT_EQ(overlayDraws().size(), 1u) << "the rectangle goes with the button";
}

// Width is end minus start, height is start minus end, because window y grows downward. From (500,
// 500) to (700, 650) gives 200 and 500 - 650 = -150. The signs are kept: a drag to the left has a
// negative width, and its start is not moved to a corner.
INSTANTIATE_TEST_SUITE_P(Drags, SelectionDrag,
                         testing::Values(Drag{500, 500, 700, 450, {500, 500, 200, 50}},
                                         Drag{500, 500, 700, 650, {500, 500, 200, -150}},
                                         Drag{900, 300, 600, 200, {900, 300, -300, 100}}));

TEST(ScreenOverlay, NoRectangleStartsOverTheDeveloperTools) {
    GameOnNullKit game(kEmptyMission);
    ASSERT_TRUE(game.runUntil([] { return !overlayDraws().empty(); }));
    game.settle();
    game.frames(2);  // the developer tools window has been laid out
    // The press at (40, 60) falls on the developer tools window and the release point lies far
    // from it, so the place of the press decides that no drag begins. The one draw left is the
    // cursor.
    drag(game, 40, 60, 400, 400);
    EXPECT_FALSE(game.game().dragging());
    EXPECT_EQ(overlayDraws().size(), 1u);
}

}  // namespace
