#pragma once

// What the OpenGL backend keeps per kit object (shaders, programs, buffers, textures, uniforms, frame
// buffers) and per view, the transient memory ring, and the back buffer's resolve program.

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/Internal.h"
#include "kit/Matrix.h"

namespace kit::detail {

enum class Predefined : uint8_t {
    None,
    ViewRect,
    ViewTexel,
    View,
    InvView,
    Proj,
    InvProj,
    ViewProj,
    InvViewProj,
    Model,
    ModelView,
    ModelViewProj,
    AlphaRef,
    Ndc,
};

// The predefined uniform a program's uniform name stands for (u_view, u_modelViewProj, bgfx_ndc, …).
Predefined predefinedFromName(const std::string& name);

struct GlShader {
    GLuint id = 0;
    bool compiled = false;
};

struct ProgramUniform {
    GLint location = -1;
    GLenum type = 0;
    GLint size = 1;
    Predefined predefined = Predefined::None;
    std::string name;
    uint16_t handle = kInvalidHandle;  // user uniform, resolved by name
    // What the program holds already: the value version of a user uniform, or the view version of a
    // per-view one (0 = nothing uploaded yet). The model matrices are compared by value.
    uint64_t uploaded = 0;
    std::array<float, 16> uploadedModel{};
};

struct ProgramInput {
    GLint location = -1;
    int8_t attrib = -1;    // kit::Attrib, or −1
    int8_t instance = -1;  // i_dataN, or −1
};

struct GlProgram {
    GLuint id = 0;
    std::vector<ProgramUniform> uniforms;
    std::vector<ProgramInput> inputs;
    uint32_t resolvedGeneration = 0;
};

struct GlBuffer {
    GLuint id = 0;
    uint32_t size = 0;      // bytes in use
    uint32_t capacity = 0;  // bytes allocated
    uint16_t flags = 0;
    VertexLayout layout;
    bool index32 = false;
};

struct GlTexture {
    GLuint id = 0;
    GLenum target = 0;
    TextureDesc desc;
    uint32_t samplerFlags = 0xFFFFFFFF;  // what was last applied
};

struct GlUniform {
    std::string name;
    UniformType type = UniformType::Vec4;
    uint16_t num = 1;
    std::vector<float> value;
    bool set = false;
    uint64_t version = 0;  // changes with every new value; unique across all uniforms
};

// The matrices of one view, kept from frame to frame so that unchanged views cost nothing.
struct ViewMatrices {
    Mat4 view = kIdentity, proj = kIdentity, viewProj = kIdentity;
    Mat4 invView = kIdentity, invProj = kIdentity, invViewProj = kIdentity;
    uint16_t rect[4] = {0, 0, 0, 0};
    bool inversesValid = false;
    uint64_t version = 0;  // 0 = never set up
};

// How the transient ring waits for the GPU to pass a fence. The defaults are the GL calls; a test
// supplies a wait that times out or fails to see what the ring does then.
struct FenceWait {
    // glClientWaitSync's result: GL_ALREADY_SIGNALED, GL_CONDITION_SATISFIED, GL_TIMEOUT_EXPIRED or
    // GL_WAIT_FAILED.
    std::function<GLenum(GLsync fence, GLuint64 timeoutNanoseconds)> wait = [](GLsync fence, GLuint64 timeout) {
        return glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, timeout);
    };
    // Returns once the GPU has carried out every command issued so far.
    std::function<void()> finish = [] { glFinish(); };
};

// The transient vertex and index memory: one persistently mapped buffer holding a segment per frame in
// flight. A frame writes only the bytes it used into its segment, after the fence of the frame that
// used the segment before has passed. When the wait for that fence times out or fails, the ring finishes
// the GL queue before it writes: the GPU may still be reading the segment.
// Segments start small and grow, up to the budget, when a frame uses more than they hold: the driver
// clears a buffer's storage when it is made, and the full budget cost a start-up about 90 ms on a
// software rasteriser for memory most frames never touch.
struct TransientRing {
    static constexpr uint32_t kSegments = 3;
    static constexpr uint32_t kFirstSegmentBytes = 256u << 10;
    static constexpr uint32_t kMinSegmentBytes = 16;
    static constexpr GLuint64 kWaitNanoseconds = 5'000'000'000;
    GLuint buffer = 0;
    uint8_t* mapped = nullptr;
    uint32_t segmentSize = 0;
    uint32_t base = 0;  // byte offset of the current frame's segment
    GLsync fences[kSegments] = {};
    FenceWait fenceWait;

    // `budget`: the most bytes a frame may use.
    void create(uint32_t budget) {
        budget_ = std::max(kMinSegmentBytes, budget);
        allocate(std::min(budget_, kFirstSegmentBytes));
    }

    void destroy() {
        release();
        budget_ = 0;
    }

    // Copies this frame's bytes into the segment of `frame`.
    void upload(uint32_t frame, const uint8_t* data, uint32_t used) {
        const uint32_t segment = frame % kSegments;
        base = segment * segmentSize;
        if (used == 0 || mapped == nullptr) return;
        if (used > segmentSize && segmentSize < budget_) {
            // The frames in flight keep the old buffer alive in the driver until they are done with it.
            uint32_t grown = segmentSize;
            while (grown < used && grown < budget_) grown = std::min(budget_, grown * 2);
            release();
            allocate(grown);
            base = segment * segmentSize;
            if (mapped == nullptr) return;
        }
        if (GLsync& fence = fences[segment]; fence != nullptr) {
            const GLenum result = fenceWait.wait(fence, kWaitNanoseconds);
            if (result != GL_ALREADY_SIGNALED && result != GL_CONDITION_SATISFIED) {
                report(MessageLevel::Warning, "transient buffer: %s waiting for the GPU, finishing the queue",
                       result == GL_TIMEOUT_EXPIRED ? "timed out" : "failed");
                fenceWait.finish();
            }
            glDeleteSync(fence);
            fence = nullptr;
        }
        std::memcpy(mapped + base, data, std::min(used, segmentSize));
        used_ = true;
    }

    // After the frame's draws: the segment may be written again once the GPU has passed this point.
    void fence(uint32_t frame) {
        if (!used_) return;
        used_ = false;
        GLsync& fence = fences[frame % kSegments];
        if (fence != nullptr) glDeleteSync(fence);
        fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }

private:
    void allocate(uint32_t size) {
        segmentSize = size;
        const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        glCreateBuffers(1, &buffer);
        glNamedBufferStorage(buffer, GLsizeiptr(segmentSize) * kSegments, nullptr, flags);
        mapped = static_cast<uint8_t*>(glMapNamedBufferRange(buffer, 0, GLsizeiptr(segmentSize) * kSegments, flags));
    }

    void release() {
        for (GLsync& fence : fences) {
            if (fence != nullptr) glDeleteSync(fence);
            fence = nullptr;
        }
        if (mapped != nullptr) glUnmapNamedBuffer(buffer);
        mapped = nullptr;
        glDeleteBuffers(1, &buffer);
        buffer = 0;
        segmentSize = 0;
    }

    uint32_t budget_ = 0;
    bool used_ = false;
};

// Where the back buffer's views draw this frame (see kit/GlBackend.h).
enum class Presentation : uint8_t { Direct, Resolve, OffScreen };

// Resolves a multisampled colour texture by averaging its samples in a full-screen triangle. On a
// software rasteriser this costs about half of what a multisample resolve blit does.
inline constexpr const char* kResolveVertexShader = R"(#version 450
void main() {
    const vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";
inline constexpr const char* kResolveFragmentShader = R"(#version 450
layout(binding = 0) uniform sampler2DMS s_image;
layout(location = 0) uniform int u_samples;
layout(location = 0) out vec4 o_color;
void main() {
    const ivec2 texel = ivec2(gl_FragCoord.xy);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < u_samples; ++i) sum += texelFetch(s_image, texel, i);
    o_color = sum / float(u_samples);
}
)";
inline constexpr GLint kResolveSamplesLocation = 0;

struct GlFrameBuffer {
    GLuint id = 0;
    uint16_t width = 0, height = 0;
    bool valid = false;
};

}  // namespace kit::detail
