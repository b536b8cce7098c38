#pragma once

#include <array>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kit/kit.h"

namespace orvel {

class Mesh;

// GPU picking: every selectable instance is drawn in a flat colour that encodes its 32-bit id into a
// tiny target, through a 1-degree camera that looks from the main camera's eye through the point under
// the cursor. The target is copied and read back one or more frames later, once the GPU has got there;
// the id covering most of its texels is the one under the cursor.
//
// Application thread only. The kit writes the read-back data asynchronously: the buffer stays alive (and the
// destructor waits) until a pending read has completed.
class SelectionBuffer {
public:
    static constexpr uint16_t kSize = 8;
    static constexpr uint32_t kTexelCount = uint32_t(kSize) * kSize;
    static constexpr float kFieldOfViewDegrees = 1.0f;

    // Throws std::runtime_error when the GPU cannot blit textures or has no D32 frame-buffer format.
    SelectionBuffer(kit::ViewId pickingView, kit::ViewId copyView, float nearDistance, float farDistance);
    ~SelectionBuffer();
    SelectionBuffer(const SelectionBuffer&) = delete;
    SelectionBuffer& operator=(const SelectionBuffer&) = delete;

    // Red = bits 0-7, green = bits 8-15, blue = bits 16-23, alpha = bits 24-31, each byte / 255.
    static glm::vec4 idColour(uint32_t id);
    // Five vectors of four floats per instance: the world matrix (column 0 first, TexCoord7 … TexCoord4),
    // then the id colour (TexCoord3). 80 bytes.
    static const kit::VertexLayout& instanceLayout();

    // Points the picking view from the camera's eye through `mouse` (window-normalised, 0 … 1 from
    // the top left). Called at the start of the picking pass with the frame's camera matrices.
    void setPickingView(const glm::vec2& mouse, const glm::mat4& view, const glm::mat4& projection);
    void drawMesh(const Mesh& mesh, kit::DynamicVertexBufferHandle instanceBuffer, uint32_t firstInstance,
                  uint32_t instanceCount);
    // Whether a sphere (world space) may show in the picking view as last pointed: false only for one
    // that surely lies outside it. True before the view has been pointed anywhere.
    bool mayShowInPickingView(const glm::vec3& centre, float radius) const;

    // Copies the target drawn this frame and reads it back; false (nothing started) while a read is
    // still on its way.
    bool startRead();
    bool readPending() const { return pendingFrame_ != 0; }
    // Once per frame with the number the last kit frame returned: takes the result of a read that has
    // arrived. Returns the id picked by the last completed read (0 for nothing).
    uint32_t update(uint32_t frameNumber);

    // The texels of the last completed read (row by row); valid until the next frame runs.
    const std::array<uint32_t, kTexelCount>& readBackData() const { return readBack_; }
    uint32_t pendingFrame() const { return pendingFrame_; }
    // Reads started and completed so far. A read started after the picking view was pointed somewhere
    // new names what is there once `readsCompleted` has reached its number.
    uint64_t readsStarted() const { return readsStarted_; }
    uint64_t readsCompleted() const { return readsCompleted_; }
    uint32_t pickedId() const { return pickedId_; }
    const glm::mat4& pickingProjection() const { return pickingProjection_; }
    kit::ProgramHandle program() const { return program_; }
    kit::ViewId pickingView() const { return pickingView_; }
    kit::ViewId copyView() const { return copyView_; }

    // The id covering most of the texels (the lowest of equally frequent ones), 0 when all are 0.
    static uint32_t mostFrequentId(const uint32_t* texels, uint32_t count);

private:
    std::array<uint32_t, kTexelCount> readBack_{};
    glm::mat4 pickingProjection_{0.0f};
    // The picking view's eye and unit direction, as last pointed.
    glm::vec3 pickingEye_{0.0f};
    glm::vec3 pickingDirection_{0.0f};
    bool pickingViewSet_ = false;
    kit::TextureHandle colourTarget_;
    kit::TextureHandle depthTarget_;
    kit::TextureHandle copyTexture_;
    kit::FrameBufferHandle frameBuffer_;
    kit::ProgramHandle program_;
    uint32_t pendingFrame_ = 0;
    uint32_t pickedId_ = 0;
    uint64_t readsStarted_ = 0;
    uint64_t readsCompleted_ = 0;
    // The latest frame number `update` was given: a read pending up to it has completed.
    uint32_t lastFrameSeen_ = 0;
    kit::ViewId pickingView_;
    kit::ViewId copyView_;
};

}  // namespace orvel
