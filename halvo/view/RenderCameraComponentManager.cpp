/*
 * Keeps each camera's projection parameters, cached projection matrix and view matrix in three
 * arrays indexed by the component's handle. RenderCameraImpl holds no camera data and passes its
 * calls on to the manager with that handle. Projection matrices are built lazily: a change marks
 * the cached one dirty, and the next projectionMatrix call, screenRay's included, rebuilds it.
 */
#include "halvo/view/RenderCameraComponentManager.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace halvo {

const char RenderCameraComponentName[] = "RenderCamera";

const glm::mat4* RenderCameraImpl::getProjectionMatrix() const { return manager->projectionMatrix(handle); }
const glm::mat4* RenderCameraImpl::getViewMatrix() const { return manager->viewMatrix(handle); }
void RenderCameraImpl::setViewMatrix(const glm::mat4& matrix) { manager->setViewMatrix(handle, matrix); }
void RenderCameraImpl::setAspectRatio(float aspect) { manager->setAspectRatio(handle, aspect); }
Ray RenderCameraImpl::screenRay(glm::vec2 point, float length) const {
    return manager->screenRay(handle, point, length);
}

std::shared_ptr<RenderCameraImpl> RenderCameraComponentManager::create(EntityImpl* entity, float fovyDegrees,
                                                                       float aspect, float nearPlane, float farPlane) {
    // The cached projection is not marked dirty here: a slot starts dirty, both when onCreate adds
    // it and after onDestroy has reset it.
    return createWith(entity, [&](uint16_t handle) {
        params_[handle] = ProjectionParams{kPerspective, nearPlane, farPlane, fovyDegrees, aspect, 0.0f, 0.0f};
    });
}

std::shared_ptr<RenderCameraImpl> RenderCameraComponentManager::create(EntityImpl* entity, float left, float right,
                                                                       float bottom, float top, float nearPlane,
                                                                       float farPlane) {
    return createWith(entity, [&](uint16_t handle) {
        params_[handle] = ProjectionParams{kOrthographic, nearPlane, farPlane, left, right, bottom, top};
    });
}

void RenderCameraComponentManager::onCreate(uint16_t handle, EntityImpl*) {
    if (handle >= params_.size()) {
        // One step is enough only while the handle is below the old size plus kGrowStep: with 8
        // entries, handle 8 grows the arrays to 16. The three grow together, as params_ alone is
        // tested. Growing moves the entries, so matrix pointers handed out earlier must not be
        // kept across the creation of a camera.
        const size_t size = params_.size() + kGrowStep;
        params_.resize(size);
        projections_.resize(size);
        viewMatrices_.resize(size, glm::mat4(1.0f));
    }
}

void RenderCameraComponentManager::onDestroy(uint16_t handle) {
    params_[handle] = ProjectionParams{};
    projections_[handle] = CachedProjection{};
    viewMatrices_[handle] = glm::mat4(1.0f);
}

const glm::mat4* RenderCameraComponentManager::projectionMatrix(uint16_t handle) {
    CachedProjection& cached = projections_[handle];
    if (cached.dirty != 0) {
        const ProjectionParams& p = params_[handle];
        const float n = p.nearPlane;
        const float f = p.farPlane;
        glm::mat4 m(0.0f);
        if (p.kind == kPerspective) {
            // The factor is pi / 360, degrees to radians and halved: a fovy of 90 gives tan(45
            // degrees) = 1, so m[1][1] is 1.
            const float t = std::tan(p.p0 * 0.008726646f);
            m[0][0] = 1.0f / (t * p.p1);
            m[1][1] = 1.0f / t;
            m[2][2] = (f + n) / (f - n);
            // Puts the view-space z into w, so the camera looks along +z. After the division by w,
            // nearPlane lands at depth -1 and farPlane at 1, as in the orthographic case.
            m[2][3] = 1.0f;
            m[3][2] = -(2.0f * f * n) / (f - n);
        } else {
            const float left = p.p0, right = p.p1, bottom = p.p2, top = p.p3;
            m[0][0] = 2.0f / (right - left);
            m[1][1] = 2.0f / (top - bottom);
            m[2][2] = 2.0f / (f - n);
            m[3][0] = -(left + right) / (right - left);
            m[3][1] = -(top + bottom) / (top - bottom);
            m[3][2] = -(f + n) / (f - n);
            m[3][3] = 1.0f;
        }
        cached.matrix = m;
        cached.dirty = 0;
    }
    return &cached.matrix;
}

void RenderCameraComponentManager::setAspectRatio(uint16_t handle, float aspect) {
    // For a perspective camera only: in an orthographic one p1 is the right edge.
    params_[handle].p1 = aspect;
    projections_[handle].dirty = 1;
}

Ray RenderCameraComponentManager::screenRay(uint16_t handle, glm::vec2 point, float length) {
    const float nx = 2.0f * point.x - 1.0f;
    // Window y runs down and clip y runs up, so the point (0, 0) becomes (-1, 1) and (0.5, 0.5)
    // becomes (0, 0).
    const float ny = 2.0f * (1.0f - point.y) - 1.0f;
    const glm::mat4 inverse = glm::inverse(*projectionMatrix(handle) * viewMatrices_[handle]);
    glm::vec4 start = inverse * glm::vec4(nx, ny, 0.0f, 1.0f);
    glm::vec4 farPoint = inverse * glm::vec4(nx, ny, 1.0f, 1.0f);
    // The inverse of a perspective matrix leaves w other than 1, so both points need the division
    // before they are world positions.
    start /= start.w;
    farPoint /= farPoint.w;
    // Written as a negation so that NaN gets the length 1 too.
    if (!(length > 0.0f)) {
        length = 1.0f;
    }
    const glm::vec3 origin(start);
    const glm::vec3 direction = glm::normalize(glm::vec3(farPoint) - origin);
    return Ray{origin, origin + direction * length};
}

}  // namespace halvo
