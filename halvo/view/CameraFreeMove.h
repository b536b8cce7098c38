#pragma once

// The player's camera: flies along its own axes with the keyboard (Z/S forward and back, Q/D left and
// right, A/E down and up, by the printed letter) and turns while the middle mouse button is held,
// without ever rolling. The wheel zooms along the view within a height band above the ground, and the
// pointer held at a window edge scrolls it over the ground (CameraZoomScroll.h has the rules). Its
// logic runs in the pre-physics step; the view matrix handed to its render camera is always the
// inverse of its pose.

#include <climits>
#include <functional>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <memory>

#include "halvo/ecs/EntityManager.h"
#include "halvo/ecs/LogicComponentManager.h"
#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/view/CameraZoomScroll.h"
#include "halvo/view/KeyBindings.h"
#include "halvo/view/RenderCameraComponentManager.h"

namespace halvo {

class EngineContext;

// The left-handed look-at matrix (the view looks along +Z).
glm::mat4 lookAtLeftHanded(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& up);

class CameraFreeMove {
public:
    static constexpr float kMoveSpeed = 5.0f;    // world units per second
    static constexpr float kTurnSpeed = 0.002f;  // radians per pixel
    static constexpr glm::vec3 kStartEye{40.0f, 20.0f, -40.0f};
    static constexpr glm::vec3 kStartTarget{0.0f, -5.0f, 0.0f};

    CameraFreeMove(EngineContext* engine, float fovyDegrees, float aspect, float nearPlane, float farPlane);
    ~CameraFreeMove();
    CameraFreeMove(const CameraFreeMove&) = delete;
    CameraFreeMove& operator=(const CameraFreeMove&) = delete;

    // The pre-physics logic callback.
    void update();

    // The ground the zoom keeps its height above (flat at 0 until set).
    void setGround(GroundHeight ground) { ground_ = std::move(ground); }
    // The map the edge scrolling and centring keep the view's middle over (anywhere until set).
    void setMapBounds(MapBounds bounds) { mapBounds_ = std::move(bounds); }
    // Whether a selection is being dragged, which holds the edge scrolling back.
    void setSelectionDragging(std::function<bool()> dragging) { selectionDragging_ = std::move(dragging); }
    // The keys it flies by (the defaults until set; the bindings must outlive the camera), and whether
    // the player's input is held back from it (the pause menu is open): then it neither flies, turns,
    // zooms nor scrolls.
    void setInput(const KeyBindings* keys, std::function<bool()> blocked) {
        keys_ = keys;
        inputBlocked_ = std::move(blocked);
    }
    // World units per second: flying by the keys, and scrolling at the window's edges.
    void setSpeeds(float move, float edgeScroll) {
        moveSpeed_ = move;
        edgeScrollSpeed_ = edgeScroll;
    }
    // Moves the eye so that the middle of the view falls on `point`, keeping the eye's height and the
    // view's direction. A view that does not look down is moved to stand above the point. A point off
    // the map is taken to the map's nearest point.
    void centreOn(const glm::vec3& point);
    // Puts the camera at `world` (its pose; the view is its inverse), as a loaded game had it.
    void setPose(const glm::mat4& world);

    RenderCameraImpl& renderCamera() const { return *renderCamera_; }
    const TransformImpl& transform() const { return *transform_; }
    EntityId entityId() const { return entity_->id; }

private:
    static constexpr int32_t kNoMouse = INT32_MAX;

    // `eye` moved so that the view's middle, on the level halfway up the map's height range, is over
    // the map (eyeKeptOverMap).
    glm::vec3 keptOverMap(const glm::vec3& eye, const glm::vec3& forward) const;

    EngineContext* engine_;
    Entity entity_;
    float moveSpeed_ = kMoveSpeed;
    float turnSpeed_ = kTurnSpeed;
    float edgeScrollSpeed_ = kEdgeScrollSpeed;
    const KeyBindings* keys_ = nullptr;
    std::function<bool()> inputBlocked_;
    int32_t lastMouseX_ = kNoMouse, lastMouseY_ = kNoMouse, lastWheel_ = 0;
    GroundHeight ground_;
    MapBounds mapBounds_;
    std::function<bool()> selectionDragging_;
    std::shared_ptr<LogicImpl<PrePhysicsLogicComponentManager>> logic_;
    std::shared_ptr<TransformImpl> transform_;
    std::shared_ptr<RenderCameraImpl> renderCamera_;
};

}  // namespace halvo
