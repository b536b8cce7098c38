// The free-move camera: its start pose, flying with the keys at five units a second along its own
// axes, turning with the middle button without roll, writing nothing while idle, zooming with the
// wheel within its height band and scrolling with the pointer at a window edge.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Terrain.h"
#include "halvo/view/CameraFreeMove.h"
#include "halvo/view/CameraZoomScroll.h"
#include "halvo/view/PlayerSettings.h"
#include "support/GameOnNullKit.h"

using testsupport::GameOnNullKit;
using namespace halvo;
using orvel::Key;

namespace {

constexpr const char* kEmptyMission = "void LoadMission() {}\n";

glm::vec3 eye(const CameraFreeMove& camera) { return glm::vec3((*camera.transform().getWorldMatrix())[3]); }
glm::vec3 axis(const CameraFreeMove& camera, int column) {
    return glm::vec3((*camera.transform().getWorldMatrix())[column]);
}

void press(orvel::AppState& state, Key key, bool down) { state.keyboard->update(key, down, 0); }

TEST(CameraFreeMove, StartsAtItsLookAtPoseWithTheViewItsInverse) {
    GameOnNullKit game(kEmptyMission);
    const CameraFreeMove& camera = game.game().camera();
    EXPECT_NEAR(glm::distance(eye(camera), glm::vec3(40, 20, -40)), 0.0f, 1e-4f);
    const glm::vec3 toTarget = glm::normalize(glm::vec3(0, -5, 0) - glm::vec3(40, 20, -40));
    EXPECT_NEAR(glm::dot(glm::normalize(axis(camera, 2)), toTarget), 1.0f, 1e-5f) << "looks along +Z at the target";
    EXPECT_NEAR(axis(camera, 0).y, 0.0f, 1e-6f) << "no roll";
    const glm::mat4 product = *camera.renderCamera().getViewMatrix() * *camera.transform().getWorldMatrix();
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(product[c][r], c == r ? 1.0f : 0.0f, 1e-4f);
    }
}

TEST(CameraFreeMove, IdleFramesWriteNothing) {
    GameOnNullKit game(kEmptyMission);
    game.frames(3);
    const EntityId id = game.game().camera().entityId();
    const glm::vec3 before = eye(game.game().camera());
    game.engine().transforms()->clearChanged();
    game.engine().frameTimer().update();
    game.game().camera().update();
    EXPECT_FALSE(game.engine().transforms()->changedEntities().contains(id));
    EXPECT_EQ(eye(game.game().camera()), before);
}

// Holding `keys` for sixty frames: the camera moves five units a second along the direction the keys
// name in its own frame, diagonals no faster than straight moves.
struct Flight {
    const char* name;
    std::vector<Key> keys;
    glm::vec3 localDirection;
};

class CameraFlight : public testing::TestWithParam<Flight> {};

TEST_P(CameraFlight, MovesFiveUnitsPerSecondAlongItsOwnAxes) {
    GameOnNullKit game(kEmptyMission);
    CameraFreeMove& camera = game.game().camera();
    const glm::mat4 start = *camera.transform().getWorldMatrix();
    for (Key key : GetParam().keys) press(game.state(), key, true);
    double seconds = 0.0;
    for (int frame = 0; frame < 60; ++frame) {
        game.engine().frameTimer().update();
        seconds += game.engine().frameTimer().frameSeconds();
        camera.update();
    }
    const glm::vec3 moved = eye(camera) - glm::vec3(start[3]);
    const glm::vec3 expected = glm::vec3(start * glm::vec4(GetParam().localDirection, 0.0f));
    EXPECT_NEAR(glm::length(moved), 5.0 * seconds, 1e-3 * (1.0 + seconds));
    EXPECT_NEAR(glm::dot(glm::normalize(moved), glm::normalize(expected)), 1.0f, 1e-4f);
}

const float kDiagonal = 0.70710678f;
INSTANTIATE_TEST_SUITE_P(Keys, CameraFlight,
                         testing::Values(Flight{"Forward", {Key::KeyZ}, {0, 0, 1}},
                                         Flight{"Back", {Key::KeyS}, {0, 0, -1}},
                                         Flight{"Left", {Key::KeyQ}, {-1, 0, 0}}, Flight{"Up", {Key::KeyE}, {0, 1, 0}},
                                         Flight{"Down", {Key::KeyA}, {0, -1, 0}},
                                         Flight{"ForwardRight", {Key::KeyZ, Key::KeyD}, {kDiagonal, 0, kDiagonal}}),
                         [](const testing::TestParamInfo<Flight>& flight) { return std::string(flight.param.name); });

TEST(CameraFreeMove, AMiddleDragToTheRightTurnsRightWithoutRoll) {
    GameOnNullKit game(kEmptyMission);
    CameraFreeMove& camera = game.game().camera();
    orvel::Mouse& mouse = *game.state().mouse;
    mouse.setPosition(600, 300, 0, 1280, 720);
    camera.update();  // the first frame takes no delta
    const glm::vec3 forwardBefore = glm::normalize(axis(camera, 2));
    const glm::vec3 rightBefore = glm::normalize(axis(camera, 0));
    mouse.setButton(orvel::MouseButton::Middle, true);
    mouse.setPosition(700, 300, 0, 1280, 720);
    camera.update();
    const glm::vec3 forward = glm::normalize(axis(camera, 2));
    // A yaw of 0.2 radians about the camera's own up axis, towards the old right; seen from above, the
    // heading turns by atan(tan 0.2 / cos pitch).
    const float cosPitch = std::sqrt(forwardBefore.x * forwardBefore.x + forwardBefore.z * forwardBefore.z);
    const float horizontalBefore = std::atan2(forwardBefore.x, forwardBefore.z);
    const float horizontal = std::atan2(forward.x, forward.z);
    EXPECT_NEAR(horizontal - horizontalBefore, std::atan(std::tan(0.2f) / cosPitch), 1e-3f);
    EXPECT_GT(glm::dot(forward - forwardBefore, rightBefore), 0.0f);
    EXPECT_NEAR(axis(camera, 0).y, 0.0f, 1e-5f) << "the right axis stays horizontal";

    mouse.setPosition(700, 400, 0, 1280, 720);  // downwards: the view tilts down
    camera.update();
    EXPECT_LT(glm::normalize(axis(camera, 2)).y, forward.y);
    EXPECT_NEAR(axis(camera, 0).y, 0.0f, 1e-5f);
}

// ---- Wheel zoom ----------------------------------------------------------------------------------

float heightAboveGround(GameOnNullKit& game) {
    const glm::vec3 at = eye(game.game().camera());
    return at.y - game.game().world().terrain().heightAt(at.x, at.z);
}

void turnWheel(GameOnNullKit& game, int32_t notches) {
    orvel::Mouse& mouse = *game.state().mouse;
    const orvel::Mouse::Position at = mouse.position();
    mouse.setPosition(at.x, at.y, at.wheel + notches, GameOnNullKit::kWidth, GameOnNullKit::kHeight);
}

TEST(CameraFreeMove, AWheelNotchMovesTheEyeAlongTheViewWithoutTurningIt) {
    GameOnNullKit game(kEmptyMission);
    CameraFreeMove& camera = game.game().camera();
    game.state().mouse->setPosition(640, 360, 0, GameOnNullKit::kWidth, GameOnNullKit::kHeight);
    game.frames(2);
    const glm::vec3 start = eye(camera), forward = glm::normalize(axis(camera, 2));
    turnWheel(game, 1);
    game.frame();
    EXPECT_NEAR(glm::distance(eye(camera), start + forward * kZoomStep), 0.0f, 1e-4f) << "one notch in";
    EXPECT_NEAR(glm::dot(glm::normalize(axis(camera, 2)), forward), 1.0f, 1e-6f);
    game.frame();
    EXPECT_NEAR(glm::distance(eye(camera), start + forward * kZoomStep), 0.0f, 1e-4f) << "a notch counts once";
    turnWheel(game, -3);
    game.frame();
    EXPECT_NEAR(glm::distance(eye(camera), start - forward * (2.0f * kZoomStep)), 0.0f, 1e-4f) << "three notches out";
}

TEST(CameraFreeMove, ZoomStopsAtTheEdgesOfItsHeightBandAboveTheGround) {
    GameOnNullKit game(kEmptyMission);
    game.state().mouse->setPosition(640, 360, 0, GameOnNullKit::kWidth, GameOnNullKit::kHeight);
    game.frames(2);
    const glm::vec3 forward = glm::normalize(axis(game.game().camera(), 2));
    for (int i = 0; i < 40; ++i) {
        turnWheel(game, 1);
        game.frame();
        ASSERT_GE(heightAboveGround(game), kMinZoomHeight - 1e-3f) << "after notch " << i + 1 << " in";
    }
    EXPECT_NEAR(heightAboveGround(game), kMinZoomHeight, 1e-3f) << "the zoom in stops at the lowest height";
    turnWheel(game, -200);
    game.frame();
    EXPECT_NEAR(heightAboveGround(game), kMaxZoomHeight, 1e-3f) << "the zoom out stops at the highest";
    EXPECT_NEAR(glm::dot(glm::normalize(axis(game.game().camera(), 2)), forward), 1.0f, 1e-6f);
}

// zoomedEye over ground of a given shape, from an eye at a given height: where the notches end.
struct ZoomCase {
    const char* name;
    float groundSlope;  // the ground's height is groundSlope × x
    glm::vec3 eye;
    glm::vec3 forward;
    int32_t notches;
    glm::vec3 expected;
};

class ZoomRule : public testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomRule, EndsWhereTheBandAllows) {
    const ZoomCase& c = GetParam();
    const float slope = c.groundSlope;
    const glm::vec3 got =
        zoomedEye(c.eye, glm::normalize(c.forward), c.notches, [slope](float x, float) { return slope * x; });
    EXPECT_NEAR(glm::distance(got, c.expected), 0.0f, 1e-3f)
        << "got (" << got.x << ", " << got.y << ", " << got.z << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZoomRule,
    testing::Values(
        ZoomCase{"StraightDownWithinTheBand", 0.0f, {0, 20, 0}, {0, -1, 0}, 2, {0, 20 - 2 * kZoomStep, 0}},
        ZoomCase{"StraightDownStopsAtTheLowestHeight", 0.0f, {0, 5, 0}, {0, -1, 0}, 1, {0, kMinZoomHeight, 0}},
        ZoomCase{"StraightUpStopsAtTheHighestHeight", 0.0f, {0, 58, 0}, {0, -1, 0}, -1, {0, kMaxZoomHeight, 0}},
        // Towards rising ground the height above it falls faster than the eye: the stop comes earlier.
        ZoomCase{"TowardsRisingGround", 1.0f, {0, 4, 0}, {1, 0, 0}, 1, {1, 4, 0}},
        // Flown below the band with the keys: zooming in stays, zooming out climbs back.
        ZoomCase{"BelowTheBandInStays", 0.0f, {0, 1, 0}, {0, -1, 0}, 1, {0, 1, 0}},
        ZoomCase{"BelowTheBandOutClimbs", 0.0f, {0, 1, 0}, {0, -1, 0}, -1, {0, 1 + kZoomStep, 0}},
        ZoomCase{"AboveTheBandOutStays", 0.0f, {0, 70, 0}, {0, -1, 0}, -1, {0, 70, 0}},
        ZoomCase{"LevelViewOverFlatGroundMovesFreely", 0.0f, {0, 10, 0}, {0, 0, 1}, 3, {0, 10, 3 * kZoomStep}}),
    [](const testing::TestParamInfo<ZoomCase>& c) { return std::string(c.param.name); });

// ---- Keeping the view over the map ---------------------------------------------------------------

TEST(EyeKeptOverMap, BringsTheViewsMiddleOntoTheMapLevelAndLeavesAnEyeOverItAlone) {
    // A map from -10 to 10 on x and z; the ground at height 1.
    const std::array<float, 6> bounds{-10.0f, 0.0f, -10.0f, 10.0f, 2.0f, 10.0f};
    const glm::vec3 down45 = glm::normalize(glm::vec3(0.0f, -1.0f, 1.0f));
    struct Case {
        const char* name;
        glm::vec3 eye, forward, expected;
    };
    const Case cases[] = {
        // Looking down at 45 degrees along +z from 5 above the ground: the middle is 5 ahead.
        {"middle over the map", {0, 6, -12}, down45, {0, 6, -12}},
        {"middle past the far edge", {0, 6, 8}, down45, {0, 6, 5}},
        {"middle past the left edge", {-15, 6, 0}, down45, {-10, 6, 0}},
        {"middle past a corner", {20, 6, 20}, down45, {10, 6, 5}},
        {"a level view: the point beneath the eye", {14, 6, -13}, {1, 0, 0}, {10, 6, -10}},
        {"an eye below the ground: the point beneath it", {14, 0.5f, 0}, down45, {10, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        const glm::vec3 got = eyeKeptOverMap(c.eye, c.forward, bounds, 1.0f);
        EXPECT_NEAR(got.x, c.expected.x, 1e-4f) << c.name;
        EXPECT_EQ(got.y, c.expected.y) << c.name;
        EXPECT_NEAR(got.z, c.expected.z, 1e-4f) << c.name;
    }
}

// ---- Edge scrolling ------------------------------------------------------------------------------

struct EdgeCase {
    const char* name;
    EdgeScrollInput input;
    glm::ivec2 expected;
};

class EdgeScrollRule : public testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeScrollRule, ScrollsOnlyAtAnEdgeOfAFocusedWindowTheUiLeavesAlone) {
    const glm::ivec2 got = edgeScrollDirection(GetParam().input);
    EXPECT_EQ(got, GetParam().expected) << "got (" << got.x << ", " << got.y << ")";
}

// A window 1280 × 720 with the focus and the pointer, at (x, y).
EdgeScrollInput at(int32_t x, int32_t y) { return {x, y, 1280, 720, true, true, false, false}; }
EdgeScrollInput with(EdgeScrollInput input, bool focused, bool inside, bool ui, bool dragging) {
    input.windowFocused = focused;
    input.pointerInside = inside;
    input.uiWantsMouse = ui;
    input.selectionDragging = dragging;
    return input;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeScrollRule,
    testing::Values(EdgeCase{"Middle", at(640, 360), {0, 0}}, EdgeCase{"LeftEdge", at(0, 360), {-1, 0}},
                    EdgeCase{"LastPixelOfTheLeftMargin", at(kEdgeScrollMargin - 1, 360), {-1, 0}},
                    EdgeCase{"JustInsideTheLeftMargin", at(kEdgeScrollMargin, 360), {0, 0}},
                    EdgeCase{"RightEdge", at(1279, 360), {1, 0}}, EdgeCase{"TopEdgeGoesAhead", at(640, 0), {0, 1}},
                    EdgeCase{"BottomEdgeGoesBack", at(640, 719), {0, -1}},
                    EdgeCase{"BottomRightCorner", at(1279, 719), {1, -1}},
                    EdgeCase{"PastTheWindow", at(-3, 360), {0, 0}}, EdgeCase{"BelowTheWindow", at(640, 720), {0, 0}},
                    EdgeCase{"WithoutTheFocus", with(at(0, 360), false, true, false, false), {0, 0}},
                    EdgeCase{"PointerOutside", with(at(0, 360), true, false, false, false), {0, 0}},
                    EdgeCase{"OverTheDeveloperWindow", with(at(0, 360), true, true, true, false), {0, 0}},
                    EdgeCase{"DuringASelectionDrag", with(at(0, 360), true, true, false, true), {0, 0}}),
    [](const testing::TestParamInfo<EdgeCase>& c) { return std::string(c.param.name); });

class EdgeScrolling : public testing::Test {
protected:
    EdgeScrolling() : game_(kEmptyMission) {
        game_.state().windowFocused = true;
        game_.state().pointerInside = true;
        pointerAt(640, 360);
        game_.frames(2);
    }
    void pointerAt(int32_t x, int32_t y) {
        game_.state().mouse->setPosition(x, y, 0, GameOnNullKit::kWidth, GameOnNullKit::kHeight);
    }
    // Runs `count` frames; the seconds they took.
    double run(int count) {
        double seconds = 0.0;
        for (int i = 0; i < count; ++i) {
            game_.frame();
            seconds += game_.engine().frameTimer().frameSeconds();
        }
        return seconds;
    }
    CameraFreeMove& camera() { return game_.game().camera(); }

    GameOnNullKit game_;
};

TEST_F(EdgeScrolling, ThePointerAtTheLeftEdgeScrollsLeftOverTheGround) {
    const glm::vec3 start = eye(camera()), right = glm::normalize(axis(camera(), 0));
    const glm::vec3 forward = glm::normalize(axis(camera(), 2));
    pointerAt(0, 360);
    const double seconds = run(20);
    const glm::vec3 moved = eye(camera()) - start;
    EXPECT_NEAR(moved.y, 0.0f, 1e-4f) << "the height stays";
    EXPECT_NEAR(glm::length(moved), kEdgeScrollSpeed * seconds, 1e-3 * (1.0 + seconds));
    EXPECT_NEAR(glm::dot(glm::normalize(moved), -right), 1.0f, 1e-4f) << "towards the view's left";
    EXPECT_NEAR(glm::dot(glm::normalize(axis(camera(), 2)), forward), 1.0f, 1e-6f) << "the view does not turn";

    // At the top edge it goes ahead, level.
    const glm::vec3 before = eye(camera());
    pointerAt(640, 0);
    run(5);
    const glm::vec3 ahead = eye(camera()) - before;
    EXPECT_NEAR(ahead.y, 0.0f, 1e-4f);
    EXPECT_GT(glm::dot(ahead, forward), 0.0f);
    EXPECT_NEAR(glm::dot(ahead, right), 0.0f, 1e-4f);

    // Back in the middle it stops.
    pointerAt(640, 360);
    game_.frame();
    const glm::vec3 stopped = eye(camera());
    run(3);
    EXPECT_EQ(eye(camera()), stopped);
}

// The point in the middle of the view on the level halfway up the map's height range.
glm::vec3 viewMiddle(GameOnNullKit& game) {
    const CameraFreeMove& camera = game.game().camera();
    const glm::vec3 at = eye(camera), forward = glm::normalize(axis(camera, 2));
    const std::array<float, 6> bounds = game.game().world().terrain().bounds();
    const float ground = 0.5f * (bounds[1] + bounds[4]);
    return at + forward * ((at.y - ground) / -forward.y);
}

TEST_F(EdgeScrolling, ScrollingStopsWithTheViewsMiddleOnTheMapsEdgeAndReachesItsFarCorner) {
    const std::array<float, 6> bounds = game_.game().world().terrain().bounds();
    struct Case {
        const char* name;
        int32_t x, y;
    };
    // The start view looks across the map's diagonal: left and right scroll along the other diagonal
    // to its two corners, ahead and back along the view to the far and near corners.
    for (const Case& c :
         {Case{"left", 0, 360}, Case{"right", 1279, 360}, Case{"ahead", 640, 0}, Case{"back", 640, 719}}) {
        pointerAt(c.x, c.y);
        // Until the scrolling has stopped for a few frames that took time, or has left the map.
        const auto offMap = [&](const glm::vec3& p) {
            constexpr float kFarOff = 1.0f;
            return p.x < bounds[0] - kFarOff || p.x > bounds[3] + kFarOff || p.z < bounds[2] - kFarOff ||
                   p.z > bounds[5] + kFarOff;
        };
        glm::vec3 last = eye(camera());
        for (int still = 0; still < 3 && !offMap(viewMiddle(game_));) {
            run(1);
            // A still eye may still round by a few ulps as it is held at the edge.
            constexpr float kStill = 1e-4f;
            const bool tookTime = game_.engine().frameTimer().frameSeconds() > 0.0;
            still = glm::length(eye(camera()) - last) < kStill && tookTime ? still + 1 : 0;
            last = eye(camera());
        }
        const glm::vec3 middle = viewMiddle(game_);
        EXPECT_GE(middle.x, bounds[0] - 1e-3f) << c.name;
        EXPECT_LE(middle.x, bounds[3] + 1e-3f) << c.name;
        EXPECT_GE(middle.z, bounds[2] - 1e-3f) << c.name;
        EXPECT_LE(middle.z, bounds[5] + 1e-3f) << c.name;
        // Stopped on an edge of the map, not short of it.
        const float toEdge =
            std::min({middle.x - bounds[0], bounds[3] - middle.x, middle.z - bounds[2], bounds[5] - middle.z});
        EXPECT_LT(toEdge, 1e-3f) << c.name << ": stopped at " << middle.x << "," << middle.z;
    }
}

TEST_F(EdgeScrolling, NeitherALostFocusNorAPointerOutsideNorADragScrolls) {
    const glm::vec3 start = eye(camera());
    pointerAt(0, 360);
    game_.state().windowFocused = false;
    run(5);
    EXPECT_EQ(eye(camera()), start) << "without the focus";
    game_.state().windowFocused = true;
    game_.state().pointerInside = false;
    run(5);
    EXPECT_EQ(eye(camera()), start) << "with the pointer gone from the window";
    game_.state().pointerInside = true;
    // A left press in the world starts a selection drag, which the pointer may take to the edge.
    pointerAt(700, 400);
    game_.state().mouse->setButton(orvel::MouseButton::Left, true);
    game_.frame();
    ASSERT_TRUE(game_.game().dragging());
    pointerAt(0, 360);
    run(5);
    EXPECT_EQ(eye(camera()), start) << "during a selection drag";
    game_.state().mouse->setButton(orvel::MouseButton::Left, false);
    run(3);
    EXPECT_NE(eye(camera()), start) << "the drag over, the edge scrolls again";
}

TEST_F(EdgeScrolling, TheDeveloperWindowAtTheEdgeKeepsTheWheelAndTheEdge) {
    // The developer window moved against the left edge, the pointer over it there.
    ImGui::SetWindowPos("Developer tools", ImVec2(0.0f, 100.0f));
    pointerAt(2, 120);
    run(3);
    ASSERT_TRUE(ImGui::GetIO().WantCaptureMouse) << "the pointer is over the developer window";
    const glm::vec3 start = eye(camera());
    run(5);
    turnWheel(game_, 2);
    run(2);
    EXPECT_EQ(eye(camera()), start) << "neither the edge nor the wheel moves the camera";
    // The other edge, away from the window, scrolls.
    pointerAt(GameOnNullKit::kWidth - 2, 120);
    run(3);
    EXPECT_NE(eye(camera()), start);
}

}  // namespace

// The player's settings: the keys bound in place of Z fly, Z no longer does, and the speeds are theirs.
TEST(CameraFreeMove, FliesByTheKeysAndAtTheSpeedsThePlayerSet) {
    GameOnNullKit game(kEmptyMission);
    halvo::PlayerSettings settings;
    std::string why;
    ASSERT_TRUE(settings.keys.bind(KeyAction::FlyForward, 0, Key::Up, why)) << why;
    settings.cameraSpeed = 10.0f;
    settings.edgeScrollSpeed = 30.0f;
    game.game().setSettings(settings);
    CameraFreeMove& camera = game.game().camera();
    const auto fly = [&](Key key) {
        const glm::vec3 start = eye(camera);
        press(game.state(), key, true);
        double seconds = 0.0;
        for (int frame = 0; frame < 30; ++frame) {
            game.engine().frameTimer().update();
            seconds += game.engine().frameTimer().frameSeconds();
            camera.update();
        }
        press(game.state(), key, false);
        return std::make_pair(glm::length(eye(camera) - start), seconds);
    };
    EXPECT_EQ(fly(Key::KeyZ).first, 0.0f) << "Z is free now";
    const auto [distance, seconds] = fly(Key::Up);
    EXPECT_NEAR(distance, 10.0 * seconds, 1e-3 * (1.0 + seconds));

    game.state().windowFocused = true;
    game.state().pointerInside = true;
    game.state().mouse->setPosition(0, 360, 0, GameOnNullKit::kWidth, GameOnNullKit::kHeight);
    game.frame();
    const glm::vec3 start = eye(camera);
    double scrolled = 0.0;
    for (int frame = 0; frame < 10; ++frame) {
        game.frame();
        scrolled += game.engine().frameTimer().frameSeconds();
    }
    EXPECT_NEAR(glm::length(eye(camera) - start), 30.0 * scrolled, 1e-3 * (1.0 + scrolled));

    // While the pause menu holds the input back, neither the keys nor the edge move it.
    game.game().setInputBlocked(true);
    const glm::vec3 held = eye(camera);
    press(game.state(), Key::Up, true);
    game.frames(5);
    EXPECT_EQ(eye(camera), held);
}
