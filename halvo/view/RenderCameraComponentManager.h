#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "halvo/ecs/ComponentManager.h"

namespace halvo {

class RenderCameraComponentManager;
extern const char RenderCameraComponentName[];

struct Ray {
    glm::vec3 start;
    glm::vec3 end;
};

struct RenderCameraImpl : ComponentImpl<RenderCameraComponentManager> {
    const glm::mat4* getProjectionMatrix() const;
    const glm::mat4* getViewMatrix() const;
    void setViewMatrix(const glm::mat4& matrix);
    void setAspectRatio(float aspect);
    // `point` in normalised window coordinates (0 … 1, y down); a segment of `length` world units
    // (1 when length is not positive) from the near plane through that point.
    Ray screenRay(glm::vec2 point, float length) const;
};

// The 28-byte projection record: perspective (kind 0: fovy, aspect) or orthographic (kind 1: left,
// right, bottom, top).
struct ProjectionParams {
    uint32_t kind = 0;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float p0 = 0.0f;
    float p1 = 0.0f;
    float p2 = 0.0f;
    float p3 = 0.0f;
};
static_assert(sizeof(ProjectionParams) == 28);

class RenderCameraComponentManager final
    : public ComponentManager<RenderCameraComponentManager, RenderCameraImpl, RenderCameraComponentName, 65534>,
      public ComponentCreator<RenderCameraImpl, float, float, float, float>,
      public ComponentCreator<RenderCameraImpl, float, float, float, float, float, float> {
public:
    static constexpr uint32_t kPerspective = 0;
    static constexpr uint32_t kOrthographic = 1;
    // Cameras are few: the arrays grow by this many entries.
    static constexpr size_t kGrowStep = 8;

    using ComponentManager::create;
    // Perspective projection.
    std::shared_ptr<RenderCameraImpl> create(EntityImpl* entity, float fovyDegrees, float aspect, float nearPlane,
                                             float farPlane) override;
    // Orthographic projection.
    std::shared_ptr<RenderCameraImpl> create(EntityImpl* entity, float left, float right, float bottom, float top,
                                             float nearPlane, float farPlane) override;

    void onCreate(uint16_t handle, EntityImpl* entity) override;
    void onDestroy(uint16_t handle) override;

    const glm::mat4* projectionMatrix(uint16_t handle);
    const glm::mat4* viewMatrix(uint16_t handle) const { return &viewMatrices_[handle]; }
    void setViewMatrix(uint16_t handle, const glm::mat4& matrix) { viewMatrices_[handle] = matrix; }
    void setAspectRatio(uint16_t handle, float aspect);
    Ray screenRay(uint16_t handle, glm::vec2 point, float length);

    const ProjectionParams& params(uint16_t handle) const { return params_[handle]; }
    bool isProjectionDirty(uint16_t handle) const { return projections_[handle].dirty != 0; }
    size_t arraySize() const { return params_.size(); }

private:
    struct CachedProjection {
        glm::mat4 matrix{1.0f};
        uint8_t dirty = 1;
    };

    std::vector<ProjectionParams> params_;
    std::vector<CachedProjection> projections_;
    std::vector<glm::mat4> viewMatrices_;
};

}  // namespace halvo
