/*
 * Finds the object under the cursor by drawing ids as colours and reading them back from the GPU.
 * Each frame `setPickingView` aims and clears the small target, `mayShowInPickingView` can rule
 * instances out, and `drawMesh` draws the rest. `startRead` then queues a copy and a read, and a
 * later `update` turns the arrived texels into the picked id. `pendingFrame_` ties these together:
 * while it is non-zero the read owns `readBack_`, and no second one starts.
 */
#include "orvel/render/SelectionBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>
#include <stdexcept>

#include "fs_picking.bin.h"
#include "orvel/assets/Mesh.h"
#include "orvel/render/InstanceLayout.h"
#include "vs_picking.bin.h"

namespace orvel {

namespace {

// Point sampling keeps an encoded id intact; a blend of two ids would decode as a third.
constexpr uint64_t kTargetFlags =
    kit::kSamplerMinPoint | kit::kSamplerMagPoint | kit::kSamplerMipPoint | kit::kSamplerUClamp | kit::kSamplerVClamp;
// Doubles as the clear colour and as the id `mostFrequentId` skips, so an object given id 0 can
// never be picked.
constexpr uint32_t kBackgroundId = 0;
constexpr float kDepthClear = 1.0f;
constexpr float kByteScale = 255.0f;

// A left-handed perspective projection with depth −1 … 1 and aspect ratio 1.
glm::mat4 pickingProjectionFor(float nearDistance, float farDistance) {
    const float focal = 1.0f / std::tan(glm::radians(SelectionBuffer::kFieldOfViewDegrees) * 0.5f);
    glm::mat4 m(0.0f);
    m[0][0] = focal;
    m[1][1] = focal;
    // With near 1 and far 3 this is 2 and `m[3][2]` is -3: depth 1 gives (2 - 3) / 1 = -1 and
    // depth 3 gives (6 - 3) / 3 = 1. The two distances must differ.
    m[2][2] = (farDistance + nearDistance) / (farDistance - nearDistance);
    m[2][3] = 1.0f;
    m[3][2] = -(2.0f * farDistance * nearDistance) / (farDistance - nearDistance);
    return m;
}

}  // namespace

SelectionBuffer::SelectionBuffer(kit::ViewId pickingView, kit::ViewId copyView, float nearDistance, float farDistance)
    : pickingView_(pickingView), copyView_(copyView) {
    // Both checks come before anything is created: a constructor that throws never reaches the
    // destructor, so earlier handles would leak.
    const kit::Caps* caps = kit::getCaps();
    if (caps == nullptr || (caps->supported & kit::kCapsTextureBlit) == 0) {
        throw std::runtime_error("Cannot use SelectionBuffer, texture blitting is not supported by the GPU!");
    }
    if ((caps->formats[size_t(kit::TextureFormat::D32)] & kit::kCapsFormatFrameBuffer) == 0) {
        throw std::runtime_error("Cannot use selection buffer, D32 texture format not supported for depth buffer");
    }

    const kit::ShaderHandle vertex = kit::createShader(kit::makeRef(vs_picking, sizeof(vs_picking)));
    const kit::ShaderHandle fragment = kit::createShader(kit::makeRef(fs_picking, sizeof(fs_picking)));
    program_ = kit::createProgram(vertex, fragment, true);

    kit::setViewClear(pickingView_, kit::kClearColor | kit::kClearDepth, kBackgroundId, kDepthClear, 0);
    kit::setViewRect(pickingView_, 0, 0, kSize, kSize);
    pickingProjection_ = pickingProjectionFor(nearDistance, farDistance);

    colourTarget_ = kit::createTexture2D(kSize, kSize, false, 1, kit::TextureFormat::RGBA8,
                                         kit::kTextureRenderTarget | kTargetFlags);
    depthTarget_ =
        kit::createTexture2D(kSize, kSize, false, 1, kit::TextureFormat::D32, kit::kTextureRenderTarget | kTargetFlags);
    const kit::TextureHandle attachments[] = {colourTarget_, depthTarget_};
    frameBuffer_ = kit::createFrameBuffer(2, attachments, false);
    copyTexture_ = kit::createTexture2D(kSize, kSize, false, 1, kit::TextureFormat::RGBA8,
                                        kit::kTextureBlitDst | kit::kTextureReadBack | kTargetFlags);
}

SelectionBuffer::~SelectionBuffer() {
    // The kit writes into readBack_ until the pending frame has run.
    if (pendingFrame_ != 0 && kit::isInitialized()) {
        uint32_t frame = lastFrameSeen_;
        // Nobody else may be running frames by now, so the wait advances them itself. A frame
        // number that fails to rise ends it, as the loop could otherwise spin forever.
        while (!kit::readArrived(pendingFrame_)) {
            const uint32_t next = kit::frame();
            if (next <= frame) break;  // the kit is no longer counting frames
            frame = next;
        }
    }
    kit::destroy(program_);
    kit::destroy(frameBuffer_);
    kit::destroy(colourTarget_);
    kit::destroy(depthTarget_);
    kit::destroy(copyTexture_);
}

// Id 0x01020304 gives red 4/255, green 3/255, blue 2/255 and alpha 1/255. Alpha carries the top
// byte, so blending or dropping it would change the id.
glm::vec4 SelectionBuffer::idColour(uint32_t id) {
    return glm::vec4(float(id & 0xFF) / kByteScale, float((id >> 8) & 0xFF) / kByteScale,
                     float((id >> 16) & 0xFF) / kByteScale, float(id >> 24) / kByteScale);
}

const kit::VertexLayout& SelectionBuffer::instanceLayout() {
    static const kit::VertexLayout layout = [] {
        kit::VertexLayout l;
        // The world matrix, then the id colour in i_data4.
        addInstanceMatrix(l.begin()).add(kit::Attrib::TexCoord3, 4, kit::AttribType::Float).end();
        return l;
    }();
    return layout;
}

void SelectionBuffer::setPickingView(const glm::vec2& mouse, const glm::mat4& view, const glm::mat4& projection) {
    kit::setViewFrameBuffer(pickingView_, frameBuffer_);
    // The target is cleared every frame, even when nothing selectable is drawn: otherwise the ids of
    // objects that are gone would still be read back.
    kit::touch(pickingView_);
    // The inverse view matrix maps the camera's origin to world space, so its last column is the
    // eye.
    const glm::vec3 eye = glm::vec3(glm::inverse(view)[3]);
    // Window coordinates become clip coordinates with y flipped: (0, 0) maps to (-1, 1) and (0.5,
    // 0.5) to (0, 0). Under a perspective projection any depth on the cursor's ray gives the same
    // direction, so 0 serves.
    const glm::vec4 onNearPlane =
        glm::inverse(projection * view) * glm::vec4(2.0f * mouse.x - 1.0f, 1.0f - 2.0f * mouse.y, 0.0f, 1.0f);
    const glm::vec3 target = glm::vec3(onNearPlane) / onNearPlane.w;
    const glm::mat4 lookAt = glm::lookAtLH(eye, target, glm::vec3(0.0f, 1.0f, 0.0f));
    kit::setViewTransform(pickingView_, &lookAt[0][0], &pickingProjection_[0][0]);
    pickingEye_ = eye;
    pickingDirection_ = glm::normalize(target - eye);
    pickingViewSet_ = true;
}

bool SelectionBuffer::mayShowInPickingView(const glm::vec3& centre, float radius) const {
    if (!pickingViewSet_) return true;
    // The square view's corners lie √2 times as far off its axis as its edges' middles.
    static const float kHalfAngle = std::atan(std::sqrt(2.0f) * std::tan(glm::radians(kFieldOfViewDegrees) * 0.5f));
    // Splits the offset to the centre into a part along the view's axis and a distance from it.
    // For a centre 100 ahead and radius 1, the limit is 100 × 0.01234 + 1.0001, about 2.23 off the
    // axis.
    const glm::vec3 toCentre = centre - pickingEye_;
    const float along = glm::dot(toCentre, pickingDirection_);
    if (along < -radius) return false;  // behind the eye
    const float offAxis = glm::length(toCentre - along * pickingDirection_);
    // Within the cone round the view, widened by the radius measured across the cone's side.
    return offAxis <= std::max(along, 0.0f) * std::tan(kHalfAngle) + radius / std::cos(kHalfAngle);
}

void SelectionBuffer::drawMesh(const Mesh& mesh, kit::DynamicVertexBufferHandle instanceBuffer, uint32_t firstInstance,
                               uint32_t instanceCount) {
    mesh.draw(pickingView_, program_, instanceBuffer, firstInstance, instanceCount, kMeshStateDefault);
}

// Counts each texel's id over the whole array, quadratic but small for the 64 texels `update`
// passes. In {0, 0, 0, 7, 7, 5, 5} the zeros are skipped, 7 leads with two, and 5 ties and wins as
// the lower id.
uint32_t SelectionBuffer::mostFrequentId(const uint32_t* texels, uint32_t count) {
    uint32_t best = kBackgroundId;
    uint32_t bestCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = texels[i];
        if (id == kBackgroundId) continue;
        const uint32_t n = uint32_t(std::count(texels, texels + count, id));
        if (n > bestCount || (n == bestCount && id < best)) {
            best = id;
            bestCount = n;
        }
    }
    return best;
}

bool SelectionBuffer::startRead() {
    // A second read would write into `readBack_` while the first is still using it.
    if (pendingFrame_ != 0) return false;
    kit::blit(copyView_, copyTexture_, 0, 0, colourTarget_);
    pendingFrame_ = kit::readTexture(copyTexture_, readBack_.data(), 0);
    ++readsStarted_;
    return true;
}

uint32_t SelectionBuffer::update(uint32_t frameNumber) {
    lastFrameSeen_ = frameNumber;
    if (pendingFrame_ != 0 && kit::readArrived(pendingFrame_)) {
        // Cleared only once the data is in, which lets `startRead` run again. Until then the
        // previous pick is returned unchanged.
        pendingFrame_ = 0;
        pickedId_ = mostFrequentId(readBack_.data(), kTexelCount);
        ++readsCompleted_;
    }
    return pickedId_;
}

}  // namespace orvel
