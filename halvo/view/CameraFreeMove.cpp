/*
 * Flies a camera by mouse and keyboard. The transform's world matrix holds the pose, and each
 * change to it is followed by writing its inverse to the render camera as the view matrix.
 * `update`, registered as pre-physics logic, applies turning, keys, wheel and edge scrolling in
 * that order to a local copy and stores it once at the end; `setPose` and `centreOn` place the
 * camera directly. In the world matrix column 0 is the right axis, column 2 the forward axis and
 * column 3 the eye.
 */
#include "halvo/view/CameraFreeMove.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "halvo/game/EngineContext.h"
#include "halvo/view/DeveloperMenu.h"
#include "orvel/platform/Platform.h"

namespace halvo {

namespace {

// A view whose direction falls slower than this looks level or up, and meets the ground nowhere near.
constexpr float kLookingDown = 0.01f;

}  // namespace

// Builds a world-to-view matrix with +z ahead: forward (0,0,1) and up (0,1,0) give right (1,0,0).
// `target` must differ from `eye`, and the direction must not be parallel to `up`, or a vector of
// zero length is normalised.
glm::mat4 lookAtLeftHanded(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& up) {
    const glm::vec3 f = glm::normalize(target - eye);
    const glm::vec3 s = glm::normalize(glm::cross(up, f));
    const glm::vec3 v = glm::cross(f, s);
    glm::mat4 m(1.0f);
    // Rows s, v, f (column-major storage: m[column][row]).
    for (int c = 0; c < 3; ++c) {
        m[c][0] = s[c];
        m[c][1] = v[c];
        m[c][2] = f[c];
    }
    // The translation brings the eye to the origin: an eye at z -5 looking along +z gets 5 here,
    // and -5 + 5 = 0.
    m[3][0] = -glm::dot(s, eye);
    m[3][1] = -glm::dot(v, eye);
    m[3][2] = -glm::dot(f, eye);
    return m;
}

CameraFreeMove::CameraFreeMove(EngineContext* engine, float fovyDegrees, float aspect, float nearPlane, float farPlane)
    : engine_(engine) {
    // The inverse of a view matrix is the camera's pose in the world, which is what the transform
    // stores.
    const glm::mat4 start = glm::inverse(lookAtLeftHanded(kStartEye, kStartTarget, glm::vec3(0.0f, 1.0f, 0.0f)));
    entity_ = engine_->entityManager()->createEntity();
    transform_ = engine_->transforms()->create(entity_.get(), start);
    // The callback captures `this`, so it must not run after the object is gone; the destructor
    // resets `logic_`.
    logic_ = engine_->prePhysicsLogic()->create(entity_.get(), [this] { update(); });
    renderCamera_ = engine_->renderCameras()->create(entity_.get(), fovyDegrees, aspect, nearPlane, farPlane);
    renderCamera_->setViewMatrix(glm::inverse(*transform_->getWorldMatrix()));
}

CameraFreeMove::~CameraFreeMove() {
    // The components are released before the entity they were created on.
    renderCamera_.reset();
    transform_.reset();
    logic_.reset();
    entity_.reset();
}

void CameraFreeMove::setPose(const glm::mat4& world) {
    transform_->setWorldMatrix(world);
    renderCamera_->setViewMatrix(glm::inverse(*transform_->getWorldMatrix()));
}

void CameraFreeMove::update() {
    const orvel::AppState& app = *engine_->appState();
    const orvel::Mouse::Position mouse = app.mouse->position();
    int32_t dx = 0, dy = 0, notches = 0;
    // The first update has no earlier position to compare with, so the deltas stay 0 and the view
    // does not jump.
    if (lastMouseX_ != kNoMouse) {
        dx = mouse.x - lastMouseX_;
        dy = mouse.y - lastMouseY_;
        notches = mouse.wheel - lastWheel_;
    }
    // Stored before the blocked check, so that mouse movement made while input is blocked is not
    // applied in one leap afterwards.
    lastMouseX_ = mouse.x;
    lastMouseY_ = mouse.y;
    lastWheel_ = mouse.wheel;

    if (inputBlocked_ && inputBlocked_()) return;
    glm::mat4 world = *transform_->getWorldMatrix();
    const bool turning = app.mouse->button(orvel::MouseButton::Middle);
    if (turning) {
        // Not scaled by the frame time: the mouse delta is already the distance moved since the
        // last update.
        const float yaw = float(dx) * turnSpeed_, pitch = float(dy) * turnSpeed_;
        const glm::mat4 rotation = glm::rotate(glm::mat4(1.0f), pitch, glm::vec3(1, 0, 0)) *
                                   glm::rotate(glm::mat4(1.0f), yaw, glm::vec3(0, 1, 0));
        // Multiplied on the right, so the rotation is about the camera's own axes; this can tilt
        // it, which the levelling below undoes.
        world = world * rotation;
        // Level the camera again: its right axis stays horizontal, so it never rolls.
        const glm::vec3 eye(world * glm::vec4(0, 0, 0, 1));
        const glm::vec3 forward(world * glm::vec4(0, 0, 1, 0));
        world = glm::inverse(lookAtLeftHanded(eye, eye + forward, glm::vec3(0, 1, 0)));
    }

    const orvel::Keyboard& keys = *app.keyboard;
    static const KeyBindings kDefaultKeys;
    const KeyBindings& bindings = keys_ != nullptr ? *keys_ : kDefaultKeys;
    // Opposite keys held together cancel to 0.
    auto down = [&](KeyAction action) { return bindings.held(keys, action) ? 1.0f : 0.0f; };
    const glm::vec3 move(down(KeyAction::FlyRight) - down(KeyAction::FlyLeft),
                         down(KeyAction::FlyUp) - down(KeyAction::FlyDown),
                         down(KeyAction::FlyForward) - down(KeyAction::FlyBack));
    const float lengthSquared = glm::dot(move, move);
    bool moved = turning;
    if (lengthSquared > 0.0f) {
        // Divided by its length so that diagonals are no faster: forward and right together give
        // about 0.707 on each axis. The check above keeps a zero length out of the division.
        const glm::vec3 step = move / std::sqrt(lengthSquared) * engine_->frameTimer().frameSeconds() * moveSpeed_;
        // The step is along the camera's axes, so flying forward while looking down also descends.
        world = world * glm::translate(glm::mat4(1.0f), step);
        moved = true;
    }

    // The wheel and the window's edges belong to the developer window while it wants the mouse.
    const bool uiHasMouse = developerWindowWantsMouse();
    if (notches != 0 && !uiHasMouse) {
        const glm::vec3 eye(world[3]);
        const glm::vec3 zoomed = zoomedEye(eye, glm::normalize(glm::vec3(world[2])), notches, ground_);
        // A zoom that leaves the eye where it was does not count as a move.
        moved = moved || zoomed != eye;
        world[3] = glm::vec4(zoomed, 1.0f);
    }
    const glm::ivec2 scroll =
        edgeScrollDirection({mouse.x, mouse.y, app.width, app.height, app.windowFocused, app.pointerInside, uiHasMouse,
                             selectionDragging_ && selectionDragging_()});
    if (scroll != glm::ivec2(0, 0)) {
        // Over the ground: the right axis is level (the camera never rolls), ahead is level beside it.
        const glm::vec3 right = glm::normalize(glm::vec3(world[0]));
        // Taken from the right axis rather than the forward one, so it keeps full length however
        // steeply the camera looks down.
        const glm::vec3 ahead = glm::normalize(glm::cross(right, glm::vec3(0.0f, 1.0f, 0.0f)));
        const glm::vec3 direction = glm::normalize(right * float(scroll.x) + ahead * float(scroll.y));
        world[3] += glm::vec4(direction * (edgeScrollSpeed_ * engine_->frameTimer().frameSeconds()), 0.0f);
        // Runs after the step, so the new position is the one held to the map.
        world[3] = glm::vec4(keptOverMap(glm::vec3(world[3]), glm::normalize(glm::vec3(world[2]))), 1.0f);
        moved = true;
    }
    if (!moved) return;  // idle: nothing is written, so the camera does not enter the changed set
    transform_->setWorldMatrix(world);
    renderCamera_->setViewMatrix(glm::inverse(*transform_->getWorldMatrix()));
}

glm::vec3 CameraFreeMove::keptOverMap(const glm::vec3& eye, const glm::vec3& forward) const {
    if (!mapBounds_) return eye;
    // The middle of the map's height range: a level that does not move with the eye, so that an eye
    // kept at the edge stays there.
    const std::array<float, 6> bounds = mapBounds_();
    // Elements 1 and 4 are the lowest and highest y: heights 0 and 40 give a level of 20.
    return eyeKeptOverMap(eye, forward, bounds, 0.5f * (bounds[1] + bounds[4]));
}

// Moves the eye so that the view's middle falls on the point, first clamped to the map's x and z
// range; direction and, apart from rounding, height stay the same.
void CameraFreeMove::centreOn(const glm::vec3& onGround) {
    glm::vec3 point = onGround;
    if (mapBounds_) {
        const std::array<float, 6> bounds = mapBounds_();
        point.x = std::clamp(point.x, bounds[0], bounds[3]);
        point.z = std::clamp(point.z, bounds[2], bounds[5]);
    }
    glm::mat4 world = *transform_->getWorldMatrix();
    const glm::vec3 eye(world[3]);
    const glm::vec3 forward = glm::normalize(glm::vec3(world[2]));
    // Used when the view is level or looks up: the eye goes straight above or below the point.
    glm::vec3 centred(point.x, eye.y, point.z);
    // Steps back from the point along the view until the eye's height is reached. Eye at 30,
    // ground at 0 and forward (0,-0.6,0.8) give a distance of 50, so the eye lands 40 behind the
    // point at height 30. The threshold also keeps the divisor away from zero.
    if (forward.y < -kLookingDown) centred = point - forward * ((eye.y - point.y) / -forward.y);
    world[3] = glm::vec4(centred, 1.0f);
    transform_->setWorldMatrix(world);
    renderCamera_->setViewMatrix(glm::inverse(*transform_->getWorldMatrix()));
}

}  // namespace halvo
