// The free-move camera: its start pose, flying with the keys at five units a second along its own
// axes, turning with the middle button without roll, and writing nothing while idle.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "GameOnNullKit.h"
#include "halvo/game/CameraFreeMove.h"

using testsupport::GameOnNullKit;
using namespace halvo;
using orvel::Key;

namespace {

// The mission script defines its entry function and nothing more, so the tests see the camera and
// the terrain without units placed by a mission.
constexpr const char* kEmptyMission = "void LoadMission() {}\n";

// GLM matrices are stored by column: column 3 is the position, and columns 0, 1 and 2 are the
// camera's right, up and forward axes, which axis() returns.
glm::vec3 eye(const CameraFreeMove& camera) { return glm::vec3((*camera.transform().getWorldMatrix())[3]); }
glm::vec3 axis(const CameraFreeMove& camera, int column) {
    return glm::vec3((*camera.transform().getWorldMatrix())[column]);
}

// One call is enough to hold a key: the flight test presses once and expects the camera to move
// through all sixty frames.
void press(orvel::AppState& state, Key key, bool down) { state.keyboard->update(key, down, 0); }

TEST(CameraFreeMove, StartsAtItsLookAtPoseWithTheViewItsInverse) {
    GameOnNullKit game(kEmptyMission);
    const CameraFreeMove& camera = game.game().camera();
    EXPECT_NEAR(glm::distance(eye(camera), glm::vec3(40, 20, -40)), 0.0f, 1e-4f);
    // From (40, 20, -40) to (0, -5, 0) the direction is (-40, -25, 40) before normalizing. The dot
    // product of two unit vectors is 1 only when they point the same way, which is how directions
    // are compared throughout these tests.
    const glm::vec3 toTarget = glm::normalize(glm::vec3(0, -5, 0) - glm::vec3(40, 20, -40));
    EXPECT_NEAR(glm::dot(glm::normalize(axis(camera, 2)), toTarget), 1.0f, 1e-5f) << "looks along +Z at the target";
    // The right axis has no vertical part as long as the horizon is level.
    EXPECT_NEAR(axis(camera, 0).y, 0.0f, 1e-6f) << "no roll";
    // The view matrix times the camera's world matrix has to be the identity. This catches a view
    // matrix that was not brought up to date with the transform.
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
    // The timer and the camera are advanced by hand, so time passes for the camera without any
    // input.
    game.engine().frameTimer().update();
    game.game().camera().update();
    // The changed set is checked besides the position, because writing the same pose again would
    // leave the position as it was.
    EXPECT_FALSE(game.engine().transforms()->changedEntities().contains(id));
    EXPECT_EQ(eye(game.game().camera()), before);
}

// Holding `keys` for sixty frames: the camera moves five units a second along the direction the keys
// name in its own frame, diagonals no faster than straight moves.
struct Flight {
    // Also used as the suffix of the test's name, so it has to be unique within the suite and made
    // of letters, digits or underscores.
    const char* name;
    std::vector<Key> keys;
    // In the camera's frame: x to the right, y up, z ahead.
    glm::vec3 localDirection;
};

class CameraFlight : public testing::TestWithParam<Flight> {};

TEST_P(CameraFlight, MovesFiveUnitsPerSecondAlongItsOwnAxes) {
    GameOnNullKit game(kEmptyMission);
    CameraFreeMove& camera = game.game().camera();
    // Copied by value, since getWorldMatrix gives a pointer and the pose changes during the
    // flight.
    const glm::mat4 start = *camera.transform().getWorldMatrix();
    for (Key key : GetParam().keys) press(game.state(), key, true);
    // The frames take real time of varying length, so the expected distance comes from the sum of
    // the timer's own frame times and not from sixty fixed steps.
    double seconds = 0.0;
    for (int frame = 0; frame < 60; ++frame) {
        game.engine().frameTimer().update();
        seconds += game.engine().frameTimer().frameSeconds();
        camera.update();
    }
    const glm::vec3 moved = eye(camera) - glm::vec3(start[3]);
    // With w = 0 the matrix only rotates the direction and does not add the camera's position.
    const glm::vec3 expected = glm::vec3(start * glm::vec4(GetParam().localDirection, 0.0f));
    // The tolerance grows with the time flown: after one second the camera has to be 5 units away,
    // give or take 0.002.
    EXPECT_NEAR(glm::length(moved), 5.0 * seconds, 1e-3 * (1.0 + seconds));
    EXPECT_NEAR(glm::dot(glm::normalize(moved), glm::normalize(expected)), 1.0f, 1e-4f);
}

// One over the square root of two, which gives the diagonal a length of 1. If two held keys simply
// added up, the speed would be about 7.07 instead of 5 and the distance check would fail.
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
    // The button goes down where the pointer already is, so the only movement during the drag is
    // the 100 pixels to the right. The expected 0.2 radians amount to 0.002 a pixel.
    mouse.setButton(orvel::MouseButton::Middle, true);
    mouse.setPosition(700, 300, 0, 1280, 720);
    camera.update();
    const glm::vec3 forward = glm::normalize(axis(camera, 2));
    // A yaw of 0.2 radians about the camera's own up axis, towards the old right; seen from above, the
    // heading turns by atan(tan 0.2 / cos pitch).
    const float cosPitch = std::sqrt(forwardBefore.x * forwardBefore.x + forwardBefore.z * forwardBefore.z);
    // The heading seen from above, 0 along +Z and growing towards +X. From the start pose it is
    // -0.785; the cosine of the pitch is about 0.915, so the expected turn is about 0.218 radians
    // and not 0.2. The heading stays far from the jump at ±π, so the plain difference below is
    // valid.
    const float horizontalBefore = std::atan2(forwardBefore.x, forwardBefore.z);
    const float horizontal = std::atan2(forward.x, forward.z);
    EXPECT_NEAR(horizontal - horizontalBefore, std::atan(std::tan(0.2f) / cosPitch), 1e-3f);
    // The view has to swing towards the side that was on the right before the drag, whatever the
    // sign convention of the angle.
    EXPECT_GT(glm::dot(forward - forwardBefore, rightBefore), 0.0f);
    EXPECT_NEAR(axis(camera, 0).y, 0.0f, 1e-5f) << "the right axis stays horizontal";

    mouse.setPosition(700, 400, 0, 1280, 720);  // downwards: the view tilts down
    camera.update();
    EXPECT_LT(glm::normalize(axis(camera, 2)).y, forward.y);
    EXPECT_NEAR(axis(camera, 0).y, 0.0f, 1e-5f);
}

}  // namespace
