#pragma once

// What the null backend records of each frame: the views that ran, in id order, with their settings,
// blits and draws (state, buffers, instances, transform, uniforms and textures). Tests and benchmarks
// read it to see what the game asked the kit to draw.
//
// Threading: application thread (the record is replaced by the next kit::frame).

#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit {

// What the null backend saw of one frame, in the order the views ran.
struct RecordedUniform {
    std::string name;
    UniformType type = UniformType::Vec4;
    std::vector<float> values;  // samplers: the stage number as one float
};

struct RecordedStream {
    enum class Kind : uint8_t { None, Static, Dynamic, Transient } kind = Kind::None;
    uint16_t handle = kInvalidHandle;  // transient: kInvalidHandle
    uint32_t start = 0;
    uint32_t num = 0;
    // Transient streams: the bytes the draw reads (vertices, or 16/32-bit indices).
    std::vector<uint8_t> transientData;
};

struct RecordedTexture {
    uint8_t stage = 0;
    std::string sampler;
    TextureHandle texture;
    uint32_t flags = 0;
};

struct RecordedDraw {
    ViewId view = 0;
    ProgramHandle program;
    uint64_t state = 0;
    uint32_t rgba = 0;
    uint32_t depth = 0;
    std::vector<RecordedStream> vertexStreams;
    RecordedStream indexBuffer;
    DynamicVertexBufferHandle instanceBuffer;
    uint32_t instanceStart = 0;
    uint32_t instanceCount = 1;             // 1 without instancing
    std::vector<float> transform;           // 16 floats per matrix; empty = identity
    std::vector<RecordedUniform> uniforms;  // uniforms set for this draw, in call order
    std::vector<RecordedTexture> textures;
    uint16_t scissor[4] = {0, 0, 0, 0};
    bool touchOnly = false;
};

struct RecordedBlit {
    TextureHandle dst, src;
    uint16_t dstX = 0, dstY = 0, srcX = 0, srcY = 0, width = 0, height = 0;
};

struct RecordedView {
    ViewId id = 0;
    uint16_t clearFlags = 0;
    uint32_t clearRgba = 0;
    float clearDepth = 1.0f;
    uint8_t clearStencil = 0;
    uint16_t rect[4] = {0, 0, 0, 0};
    float view[16] = {};
    float proj[16] = {};
    FrameBufferHandle frameBuffer;
    ViewMode mode = ViewMode::Default;
    std::vector<RecordedBlit> blits;
    std::vector<RecordedDraw> draws;  // in execution order (sorted by the view mode), touches included
};

struct RecordedFrame {
    uint32_t frameNumber = 0;
    uint16_t width = 0, height = 0;
    uint32_t resetFlags = 0;
    uint32_t debugFlags = 0;
    std::string statsText;            // the application's line of the statistics overlay
    std::vector<RecordedView> views;  // only the views that ran, in id order
    uint32_t numDraws() const;
    const RecordedView* findView(ViewId id) const;
};

// The last frame recorded by the null backend; null with another backend or before the first frame.
const RecordedFrame* lastRecordedFrame();

}  // namespace kit
