// The OpenGL 4.5 core backend. Every call here runs on the thread whose GL context was current at
// kit::init.
//
// Where the views of the back buffer draw, cheapest first:
// - straight into the window, when the window has the kit's size, a depth-stencil buffer of its own and
//   no multisampling is asked for;
// - into a multisampled target that is resolved once, straight into the window, when multisampling is
//   asked for and the window has the kit's size;
// - into an off-screen target (resolved first when multisampled) that is scaled into the window, when
//   the window's size differs from the kit's or it has no depth-stencil buffer to draw into.

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "kit/DebugFont.h"
#include "kit/Internal.h"
#include "fs_kit_overlay.bin.h"
#include "vs_kit_overlay.bin.h"

namespace kit::detail {

namespace {

// ---- Matrices (column-major) ---------------------------------------------------------------------

using Mat4 = std::array<float, 16>;

Mat4 mul(const float* a, const float* b) {  // a × b
    Mat4 r{};
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    }
    return r;
}

Mat4 inverse(const float* m) {
    Mat4 inv{};
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0f) return Mat4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (float& v : inv) v /= det;
    return inv;
}

constexpr Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// ---- Formats -------------------------------------------------------------------------------------

struct GlFormat {
    GLenum internal;
    GLenum internalSrgb;
    GLenum format;
    GLenum type;
};

constexpr GlFormat kGlFormats[size_t(TextureFormat::Count)] = {
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0},
    {GL_COMPRESSED_RED_RGTC1, GL_COMPRESSED_RED_RGTC1, 0, 0},
    {GL_COMPRESSED_RG_RGTC2, GL_COMPRESSED_RG_RGTC2, 0, 0},
    {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0, 0},
    {GL_COMPRESSED_RGBA_BPTC_UNORM, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 0, 0},
    {0, 0, 0, 0},
    {GL_R8, GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {GL_RG8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE},
    {GL_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT},
    {GL_RG16F, GL_RG16F, GL_RG, GL_HALF_FLOAT},
    {GL_RGBA16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {GL_R32F, GL_R32F, GL_RED, GL_FLOAT},
    {GL_RGBA32F, GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {0, 0, 0, 0},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
    {GL_DEPTH24_STENCIL8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
    {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
    {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT},
};

constexpr GLenum kAttribTypes[size_t(AttribType::Count)] = {
    GL_UNSIGNED_BYTE, GL_UNSIGNED_INT_2_10_10_10_REV, GL_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
    GL_INT, GL_UNSIGNED_INT, GL_HALF_FLOAT, GL_FLOAT};

constexpr GLenum kBlendFactors[14] = {
    GL_ZERO, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE,
    GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR};

constexpr GLenum kBlendEquations[5] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};

constexpr GLenum kDepthFuncs[9] = {GL_ALWAYS, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_NEVER, GL_ALWAYS};

constexpr GLenum kPrimitives[5] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_LINES, GL_LINE_STRIP, GL_POINTS};

// ---- Objects -------------------------------------------------------------------------------------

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

Predefined predefinedFromName(const std::string& name) {
    static const std::pair<const char*, Predefined> kNames[] = {
        {"u_viewRect", Predefined::ViewRect},   {"u_viewTexel", Predefined::ViewTexel},
        {"u_view", Predefined::View},           {"u_invView", Predefined::InvView},
        {"u_proj", Predefined::Proj},           {"u_invProj", Predefined::InvProj},
        {"u_viewProj", Predefined::ViewProj},   {"u_invViewProj", Predefined::InvViewProj},
        {"u_model", Predefined::Model},         {"u_modelView", Predefined::ModelView},
        {"u_modelViewProj", Predefined::ModelViewProj}, {"u_alphaRef4", Predefined::AlphaRef},
        {"bgfx_ndc", Predefined::Ndc},
    };
    for (const auto& [n, p] : kNames) {
        if (name == n) return p;
    }
    return Predefined::None;
}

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

// The transient vertex and index memory: one persistently mapped buffer holding a segment per frame in
// flight. A frame writes only the bytes it used into its segment, after the fence of the frame that
// used the segment before has passed.
struct TransientRing {
    static constexpr uint32_t kSegments = 3;
    GLuint buffer = 0;
    uint8_t* mapped = nullptr;
    uint32_t segmentSize = 0;
    uint32_t base = 0;  // byte offset of the current frame's segment
    GLsync fences[kSegments] = {};

    void create(uint32_t size) {
        segmentSize = std::max<uint32_t>(16, size);
        const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        glCreateBuffers(1, &buffer);
        glNamedBufferStorage(buffer, GLsizeiptr(segmentSize) * kSegments, nullptr, flags);
        mapped = static_cast<uint8_t*>(glMapNamedBufferRange(buffer, 0, GLsizeiptr(segmentSize) * kSegments, flags));
    }

    void destroy() {
        for (GLsync& fence : fences) {
            if (fence != nullptr) glDeleteSync(fence);
            fence = nullptr;
        }
        if (mapped != nullptr) glUnmapNamedBuffer(buffer);
        mapped = nullptr;
        glDeleteBuffers(1, &buffer);
        buffer = 0;
    }

    // Copies this frame's bytes into the segment of `frame`.
    void upload(uint32_t frame, const uint8_t* data, uint32_t used) {
        const uint32_t segment = frame % kSegments;
        base = segment * segmentSize;
        if (used == 0 || mapped == nullptr) return;
        if (GLsync& fence = fences[segment]; fence != nullptr) {
            constexpr GLuint64 kWaitNanoseconds = 5'000'000'000;
            glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitNanoseconds);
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
    bool used_ = false;
};

// Where the back buffer's views draw this frame (see the top of this file).
enum class Presentation : uint8_t { Direct, Resolve, OffScreen };

// Resolves a multisampled colour texture by averaging its samples in a full-screen triangle. On a
// software rasteriser this costs about half of what a multisample resolve blit does.
constexpr const char* kResolveVertexShader = R"(#version 450
void main() {
    const vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";
constexpr const char* kResolveFragmentShader = R"(#version 450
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
constexpr GLint kResolveSamplesLocation = 0;

struct GlFrameBuffer {
    GLuint id = 0;
    uint16_t width = 0, height = 0;
    bool valid = false;
};

class GlBackend final : public Backend {
public:
    bool init(const Init& init, Caps& caps) override {
        if (epoxy_gl_version() < 45) return false;
        swap_ = init.swapBuffers;
        caps.rendererType = RendererType::OpenGL;
        caps.supported = kCapsTextureBlit | kCapsTextureReadBack | kCapsInstancing | kCapsIndex32 | kCapsTexture3D |
                         kCapsCompute;
        GLint maxSize = 0, maxAttachments = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &maxAttachments);
        caps.maxTextureSize = uint32_t(maxSize);
        caps.maxFrameBufferAttachments = uint16_t(maxAttachments);
        const bool s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
        for (size_t i = 0; i < size_t(TextureFormat::Count); ++i) {
            const TextureFormat f = TextureFormat(i);
            const GlFormat& gf = kGlFormats[i];
            if (gf.internal == 0) continue;
            if (isCompressed(f) && f <= TextureFormat::BC3 && !s3tc) continue;
            GLint supported = 0;
            glGetInternalformativ(GL_TEXTURE_2D, gf.internal, GL_INTERNALFORMAT_SUPPORTED, 1, &supported);
            if (!supported) continue;
            uint16_t bits = kCapsFormatTexture2D | kCapsFormatTextureCube;
            if (!isDepth(f)) bits |= kCapsFormatTexture3D;
            GLint renderable = GL_NONE;
            glGetInternalformativ(GL_TEXTURE_2D, gf.internal, GL_FRAMEBUFFER_RENDERABLE, 1, &renderable);
            if (renderable == GL_FULL_SUPPORT && !isCompressed(f)) bits |= kCapsFormatFrameBuffer | kCapsFormatMsaa;
            caps.formats[i] = bits;
        }
        shaders_.resize(kKindCapacity[size_t(Kind::Shader)]);
        programs_.resize(kKindCapacity[size_t(Kind::Program)]);
        for (Kind k : {Kind::VertexBuffer, Kind::IndexBuffer, Kind::DynamicVertexBuffer, Kind::DynamicIndexBuffer}) {
            buffers_[bufferSlot(k)].resize(kKindCapacity[size_t(k)]);
        }
        textures_.resize(kKindCapacity[size_t(Kind::Texture)]);
        frameBuffers_.resize(kKindCapacity[size_t(Kind::FrameBuffer)]);
        uniforms_.resize(kKindCapacity[size_t(Kind::Uniform)]);

        glCreateVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        transientVb_.create(init.transientVertexBufferSize);
        transientIb_.create(init.transientIndexBufferSize);
        glCreateBuffers(1, &overlayVb_);
        windowSize_ = init.windowSize;
        GLint depthBits = 0, stencilBits = 0;
        glGetNamedFramebufferAttachmentParameteriv(0, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depthBits);
        glGetNamedFramebufferAttachmentParameteriv(0, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencilBits);
        constexpr GLint kBackBufferDepthBits = 24, kBackBufferStencilBits = 8;
        windowHasDepthStencil_ = depthBits >= kBackBufferDepthBits && stencilBits >= kBackBufferStencilBits;
        overlayProgram_ = buildInternalProgram(vs_kit_overlay, sizeof(vs_kit_overlay), fs_kit_overlay,
                                               sizeof(fs_kit_overlay));
        resolveProgram_ = buildProgram(kResolveVertexShader, kResolveFragmentShader);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
        return true;
    }

    void shutdown() override {
        destroyBackBuffer();
        if (overlayProgram_.id != 0) glDeleteProgram(overlayProgram_.id);
        if (resolveProgram_.id != 0) glDeleteProgram(resolveProgram_.id);
        glDeleteBuffers(1, &overlayVb_);
        transientVb_.destroy();
        transientIb_.destroy();
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vao_);
    }

    RendererType type() const override { return RendererType::OpenGL; }

    // ---- Resources ---------------------------------------------------------------------------

    void createShader(uint16_t handle, const ShaderBinary& binary) override {
        GlShader& s = shaders_[handle];
        s = GlShader{};
        const GLenum stage = binary.stage == ShaderStage::Vertex     ? GL_VERTEX_SHADER
                             : binary.stage == ShaderStage::Fragment ? GL_FRAGMENT_SHADER
                                                                     : GL_COMPUTE_SHADER;
        s.id = compileShader(stage, binary.code);
        s.compiled = s.id != 0;
    }

    void createProgram(uint16_t handle, uint16_t vertex, uint16_t fragment) override {
        GlProgram& p = programs_[handle];
        p = GlProgram{};
        if (!shaders_[vertex].compiled || !shaders_[fragment].compiled) return;
        p = linkProgram(shaders_[vertex].id, shaders_[fragment].id);
    }

    void createBuffer(Kind kind, uint16_t handle, const Memory* memory, uint32_t size, const VertexLayout* layout,
                      uint16_t flags) override {
        GlBuffer& b = buffers_[bufferSlot(kind)][handle];
        b = GlBuffer{};
        b.flags = flags;
        b.index32 = (flags & kBufferIndex32) != 0;
        if (layout != nullptr) b.layout = *layout;
        b.size = memory != nullptr ? memory->size : size;
        b.capacity = std::max<uint32_t>(b.size, 4);
        glCreateBuffers(1, &b.id);
        const bool dynamic = kind == Kind::DynamicVertexBuffer || kind == Kind::DynamicIndexBuffer;
        glNamedBufferData(b.id, b.capacity, memory != nullptr ? memory->data : nullptr,
                          dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    }

    void updateBuffer(Kind kind, uint16_t handle, uint32_t start, const Memory* memory) override {
        GlBuffer& b = buffers_[bufferSlot(kind)][handle];
        if (b.id == 0) return;
        const uint32_t unit = kind == Kind::DynamicVertexBuffer ? b.layout.stride() : (b.index32 ? 4 : 2);
        const uint64_t offset = uint64_t(start) * unit;
        uint64_t size = memory->size;
        if (offset + size > b.size) {
            if ((b.flags & kBufferAllowResize) && offset + size <= 0x7FFFFFFF) {
                if (offset + size > b.capacity) {
                    const uint32_t grown = uint32_t(std::max<uint64_t>(offset + size, uint64_t(b.capacity) * 2));
                    GLuint id = 0;
                    glCreateBuffers(1, &id);
                    glNamedBufferData(id, grown, nullptr, GL_DYNAMIC_DRAW);
                    if (b.size > 0) glCopyNamedBufferSubData(b.id, id, 0, 0, b.size);
                    glDeleteBuffers(1, &b.id);
                    b.id = id;
                    b.capacity = grown;
                }
                b.size = uint32_t(offset + size);
            } else {
                size = offset < b.size ? b.size - offset : 0;
            }
        }
        if (size > 0) glNamedBufferSubData(b.id, GLintptr(offset), GLsizeiptr(size), memory->data);
    }

    void createTexture(uint16_t handle, const TextureDesc& desc, const Memory* memory) override {
        GlTexture& t = textures_[handle];
        t = GlTexture{};
        t.desc = desc;
        const GlFormat& gf = kGlFormats[size_t(desc.format)];
        const GLenum internal = (desc.flags & kTextureSrgb) ? gf.internalSrgb : gf.internal;
        if (desc.cubeMap) {
            t.target = desc.numLayers > 1 ? GL_TEXTURE_CUBE_MAP_ARRAY : GL_TEXTURE_CUBE_MAP;
        } else if (desc.depth > 1) {
            t.target = GL_TEXTURE_3D;
        } else {
            t.target = desc.numLayers > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
        }
        glCreateTextures(t.target, 1, &t.id);
        switch (t.target) {
            case GL_TEXTURE_2D:
            case GL_TEXTURE_CUBE_MAP:
                glTextureStorage2D(t.id, desc.numMips, internal, desc.width, desc.height);
                break;
            case GL_TEXTURE_3D:
                glTextureStorage3D(t.id, desc.numMips, internal, desc.width, desc.height, desc.depth);
                break;
            case GL_TEXTURE_2D_ARRAY:
                glTextureStorage3D(t.id, desc.numMips, internal, desc.width, desc.height, desc.numLayers);
                break;
            case GL_TEXTURE_CUBE_MAP_ARRAY:
                glTextureStorage3D(t.id, desc.numMips, internal, desc.width, desc.height, desc.numLayers * 6);
                break;
        }
        glTextureParameteri(t.id, GL_TEXTURE_MAX_LEVEL, desc.numMips - 1);
        applySampler(t, uint32_t(desc.flags));
        if (memory == nullptr) return;
        // Data order: for each layer, for each face, for each mip level.
        const uint32_t faces = desc.cubeMap ? 6 : 1;
        size_t at = 0;
        for (uint32_t layer = 0; layer < desc.numLayers; ++layer) {
            for (uint32_t face = 0; face < faces; ++face) {
                for (uint8_t mip = 0; mip < desc.numMips; ++mip) {
                    const uint32_t size = mipSize(desc.format, desc.width, desc.height, desc.depth, mip);
                    if (at + size > memory->size) return;
                    upload(t, layer * faces + face, mip, 0, 0, std::max(1, desc.width >> mip),
                           std::max(1, desc.height >> mip), memory->data + at, size);
                    at += size;
                }
            }
        }
    }

    void updateTexture(uint16_t handle, const TextureRegion& r, const Memory* memory) override {
        GlTexture& t = textures_[handle];
        if (t.id == 0) return;
        if (!isCompressed(t.desc.format)) {
            const uint32_t bpp = bitsPerPixel(t.desc.format) / 8;
            glPixelStorei(GL_UNPACK_ROW_LENGTH, bpp > 0 ? r.pitch / bpp : 0);
        }
        upload(t, r.layer, r.mip, r.x, r.y, r.width, r.height, memory->data, memory->size);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }

    void createFrameBuffer(uint16_t handle, const std::vector<uint16_t>& textures) override {
        GlFrameBuffer& fb = frameBuffers_[handle];
        fb = GlFrameBuffer{};
        glCreateFramebuffers(1, &fb.id);
        std::vector<GLenum> drawBuffers;
        for (uint16_t th : textures) {
            const GlTexture& t = textures_[th];
            if (t.id == 0) continue;
            fb.width = t.desc.width;
            fb.height = t.desc.height;
            if (isDepth(t.desc.format)) {
                const GLenum point =
                    t.desc.format == TextureFormat::D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
                glNamedFramebufferTexture(fb.id, point, t.id, 0);
            } else {
                const GLenum point = GL_COLOR_ATTACHMENT0 + GLenum(drawBuffers.size());
                glNamedFramebufferTexture(fb.id, point, t.id, 0);
                drawBuffers.push_back(point);
            }
        }
        if (drawBuffers.empty()) {
            glNamedFramebufferDrawBuffer(fb.id, GL_NONE);
        } else {
            glNamedFramebufferDrawBuffers(fb.id, GLsizei(drawBuffers.size()), drawBuffers.data());
        }
        fb.valid = glCheckNamedFramebufferStatus(fb.id, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    void createUniform(uint16_t handle, const std::string& name, UniformType type, uint16_t num) override {
        GlUniform& u = uniforms_[handle];
        u = GlUniform{name, type, num, std::vector<float>(uniformFloats(type) * num, 0.0f), false, ++valueVersion_};
        uniformByName_[name] = handle;
        ++uniformGeneration_;
    }

    void destroy(Kind kind, uint16_t handle) override {
        switch (kind) {
            case Kind::Shader:
                if (shaders_[handle].id != 0) glDeleteShader(shaders_[handle].id);
                shaders_[handle] = GlShader{};
                break;
            case Kind::Program:
                if (programs_[handle].id != 0) glDeleteProgram(programs_[handle].id);
                programs_[handle] = GlProgram{};
                break;
            case Kind::Texture:
                if (textures_[handle].id != 0) glDeleteTextures(1, &textures_[handle].id);
                textures_[handle] = GlTexture{};
                break;
            case Kind::FrameBuffer:
                if (frameBuffers_[handle].id != 0) glDeleteFramebuffers(1, &frameBuffers_[handle].id);
                frameBuffers_[handle] = GlFrameBuffer{};
                break;
            case Kind::Uniform: {
                auto it = uniformByName_.find(uniforms_[handle].name);
                if (it != uniformByName_.end() && it->second == handle) uniformByName_.erase(it);
                uniforms_[handle] = GlUniform{};
                ++uniformGeneration_;
                break;
            }
            default: {
                GlBuffer& b = buffers_[bufferSlot(kind)][handle];
                if (b.id != 0) glDeleteBuffers(1, &b.id);
                b = GlBuffer{};
                break;
            }
        }
    }

    // ---- Frame -------------------------------------------------------------------------------

    void submit(const FrameData& f, bool resetChanged, const Stats& lastStats, BackendStats& stats) override {
        if (resetChanged || !backBufferSet_) setBackBuffer(f.width, f.height, f.resetFlags);
        choosePresentation();
        transientVb_.upload(f.frameNumber, f.transientVb.data(), f.transientVbUsed);
        transientIb_.upload(f.frameNumber, f.transientIb.data(), f.transientIbUsed);
        glBindVertexArray(vao_);
        stateValid_ = false;
        const bool wireframe = (f.debugFlags & kDebugWireframe) != 0;
        glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);

        size_t next = 0;
        for (ViewId id = 0; id < kMaxViews; ++id) {
            if (!f.viewUsed[id]) continue;
            ++stats.numViewsDrawn;
            const ViewState& vs = f.views[id];
            if (!beginView(id, vs)) {
                while (next < f.order.size() && f.draws[f.order[next]].view <= id) ++next;
                continue;
            }
            for (const BlitItem& b : f.blits) {
                if (b.view == id && runBlit(b)) ++stats.numBlit;
            }
            while (next < f.order.size() && f.draws[f.order[next]].view < id) ++next;
            while (next < f.order.size() && f.draws[f.order[next]].view == id) {
                const DrawItem& d = f.draws[f.order[next++]];
                if (!d.touch && draw(f, d)) ++stats.numDraw;
            }
        }
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDisable(GL_SCISSOR_TEST);

        for (const ReadItem& read : f.reads) {
            if (read.texture == kInvalidHandle) {
                readBackBuffer(read);
            } else {
                readTexture(read);
            }
        }
        transientVb_.fence(f.frameNumber);
        transientIb_.fence(f.frameNumber);
        present(f, lastStats);
    }

private:
    static size_t bufferSlot(Kind kind) {
        switch (kind) {
            case Kind::VertexBuffer: return 0;
            case Kind::IndexBuffer: return 1;
            case Kind::DynamicVertexBuffer: return 2;
            default: return 3;
        }
    }

    static GLuint compileShader(GLenum stage, const std::string& code) {
        GLuint id = glCreateShader(stage);
        const char* text = code.c_str();
        glShaderSource(id, 1, &text, nullptr);
        glCompileShader(id);
        GLint ok = GL_FALSE;
        glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            glDeleteShader(id);
            return 0;
        }
        return id;
    }

    GlProgram linkProgram(GLuint vertex, GLuint fragment) {
        GlProgram p;
        p.id = glCreateProgram();
        glAttachShader(p.id, vertex);
        glAttachShader(p.id, fragment);
        glLinkProgram(p.id);
        glDetachShader(p.id, vertex);
        glDetachShader(p.id, fragment);
        GLint ok = GL_FALSE;
        glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
        if (!ok) {
            glDeleteProgram(p.id);
            return GlProgram{};
        }
        GLint count = 0;
        char name[256];
        glGetProgramiv(p.id, GL_ACTIVE_ATTRIBUTES, &count);
        for (GLint i = 0; i < count; ++i) {
            GLint size;
            GLenum type;
            glGetActiveAttrib(p.id, GLuint(i), sizeof(name), nullptr, &size, &type, name);
            ProgramInput input;
            input.location = glGetAttribLocation(p.id, name);
            if (input.location < 0) continue;
            for (size_t a = 0; a < size_t(Attrib::Count); ++a) {
                if (std::strcmp(name, attribName(Attrib(a))) == 0) input.attrib = int8_t(a);
            }
            if (std::strncmp(name, "i_data", 6) == 0 && name[6] >= '0' && name[6] < '0' + kMaxInstanceInputs) {
                input.instance = int8_t(name[6] - '0');
            }
            p.inputs.push_back(input);
        }
        glGetProgramiv(p.id, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i) {
            ProgramUniform u;
            glGetActiveUniform(p.id, GLuint(i), sizeof(name), nullptr, &u.size, &u.type, name);
            u.location = glGetUniformLocation(p.id, name);
            if (u.location < 0) continue;
            u.name = name;
            if (const size_t bracket = u.name.find('['); bracket != std::string::npos) u.name.resize(bracket);
            u.predefined = predefinedFromName(u.name);
            p.uniforms.push_back(std::move(u));
        }
        return p;
    }

    GlProgram buildInternalProgram(const uint8_t* vs, size_t vsSize, const uint8_t* fs, size_t fsSize) {
        const auto v = readShaderBinary(vs, vsSize);
        const auto f = readShaderBinary(fs, fsSize);
        if (!v || !f) return {};
        return buildProgram(v->code, f->code);
    }

    GlProgram buildProgram(const std::string& vertexCode, const std::string& fragmentCode) {
        const GLuint vid = compileShader(GL_VERTEX_SHADER, vertexCode);
        const GLuint fid = compileShader(GL_FRAGMENT_SHADER, fragmentCode);
        GlProgram p;
        if (vid != 0 && fid != 0) p = linkProgram(vid, fid);
        if (vid != 0) glDeleteShader(vid);
        if (fid != 0) glDeleteShader(fid);
        return p;
    }

    void upload(const GlTexture& t, uint32_t layerFace, uint8_t mip, uint16_t x, uint16_t y, uint32_t width,
                uint32_t height, const uint8_t* data, uint32_t size) {
        const GlFormat& gf = kGlFormats[size_t(t.desc.format)];
        const bool compressed = isCompressed(t.desc.format);
        const GLenum internal = (t.desc.flags & kTextureSrgb) ? gf.internalSrgb : gf.internal;
        switch (t.target) {
            case GL_TEXTURE_2D:
                if (compressed) {
                    glCompressedTextureSubImage2D(t.id, mip, x, y, width, height, internal, GLsizei(size), data);
                } else {
                    glTextureSubImage2D(t.id, mip, x, y, width, height, gf.format, gf.type, data);
                }
                break;
            case GL_TEXTURE_3D: {
                const uint32_t depth = std::max(1, t.desc.depth >> mip);
                if (compressed) {
                    glCompressedTextureSubImage3D(t.id, mip, x, y, 0, width, height, depth, internal, GLsizei(size), data);
                } else {
                    glTextureSubImage3D(t.id, mip, x, y, 0, width, height, depth, gf.format, gf.type, data);
                }
                break;
            }
            default:  // cube maps and arrays: one layer-face at a time
                if (compressed) {
                    glCompressedTextureSubImage3D(t.id, mip, x, y, layerFace, width, height, 1, internal, GLsizei(size),
                                                  data);
                } else {
                    glTextureSubImage3D(t.id, mip, x, y, layerFace, width, height, 1, gf.format, gf.type, data);
                }
                break;
        }
    }

    static GLint wrapMode(uint32_t bits) {
        switch (bits) {
            case 1: return GL_MIRRORED_REPEAT;
            case 2: return GL_CLAMP_TO_EDGE;
            case 3: return GL_CLAMP_TO_BORDER;
            default: return GL_REPEAT;
        }
    }

    void applySampler(GlTexture& t, uint32_t flags) {
        if (t.samplerFlags == flags) return;
        t.samplerFlags = flags;
        glTextureParameteri(t.id, GL_TEXTURE_WRAP_S, wrapMode(flags & 0x3));
        glTextureParameteri(t.id, GL_TEXTURE_WRAP_T, wrapMode((flags >> 2) & 0x3));
        glTextureParameteri(t.id, GL_TEXTURE_WRAP_R, wrapMode((flags >> 4) & 0x3));
        const uint32_t minBits = (flags >> 6) & 0x3, magBits = (flags >> 8) & 0x3;
        const bool mipPoint = (flags & kSamplerMipPoint) != 0;
        const bool hasMips = t.desc.numMips > 1;
        GLint minFilter;
        if (minBits == 1) {
            minFilter = hasMips ? (mipPoint ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_LINEAR) : GL_NEAREST;
        } else {
            minFilter = hasMips ? (mipPoint ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR) : GL_LINEAR;
        }
        glTextureParameteri(t.id, GL_TEXTURE_MIN_FILTER, minFilter);
        glTextureParameteri(t.id, GL_TEXTURE_MAG_FILTER, magBits == 1 ? GL_NEAREST : GL_LINEAR);
        glTextureParameterf(t.id, GL_TEXTURE_MAX_ANISOTROPY, (minBits == 2 || magBits == 2) ? 8.0f : 1.0f);
        const uint32_t compare = (flags >> 16) & 0xF;
        if (compare != 0 && isDepth(t.desc.format)) {
            static constexpr GLenum kCompare[9] = {GL_ALWAYS, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GEQUAL,
                                                   GL_GREATER, GL_NOTEQUAL, GL_NEVER, GL_ALWAYS};
            glTextureParameteri(t.id, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTextureParameteri(t.id, GL_TEXTURE_COMPARE_FUNC, kCompare[std::min<uint32_t>(compare, 8)]);
        } else if (isDepth(t.desc.format)) {
            glTextureParameteri(t.id, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        }
    }

    // ---- Back buffer -------------------------------------------------------------------------

    // An off-screen frame buffer: a colour texture (multisampled, so that it can be resolved by the
    // resolve program) and, where views draw into it, a depth-stencil buffer.
    struct Target {
        GLuint fbo = 0, color = 0, depth = 0;
        GLint samples = 0;

        void create(uint16_t width, uint16_t height, GLint sampleCount, bool withDepth) {
            samples = sampleCount;
            if (samples > 0) {
                glCreateTextures(GL_TEXTURE_2D_MULTISAMPLE, 1, &color);
                glTextureStorage2DMultisample(color, samples, GL_RGBA8, width, height, GL_TRUE);
            } else {
                glCreateTextures(GL_TEXTURE_2D, 1, &color);
                glTextureStorage2D(color, 1, GL_RGBA8, width, height);
            }
            glCreateFramebuffers(1, &fbo);
            glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, color, 0);
            if (withDepth) {
                glCreateRenderbuffers(1, &depth);
                glNamedRenderbufferStorageMultisample(depth, samples, GL_DEPTH24_STENCIL8, width, height);
                glNamedFramebufferRenderbuffer(fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
            }
        }
        void destroy() {
            if (fbo != 0) glDeleteFramebuffers(1, &fbo);
            if (color != 0) glDeleteTextures(1, &color);
            if (depth != 0) glDeleteRenderbuffers(1, &depth);
            fbo = color = depth = 0;
        }
        bool exists() const { return fbo != 0; }
    };

    void destroyBackBuffer() {
        multisampled_.destroy();
        offScreen_.destroy();
        backBufferSet_ = false;
    }

    // The back buffer's size and multisampling; its targets are made when a frame needs them.
    void setBackBuffer(uint16_t width, uint16_t height, uint32_t resetFlags) {
        destroyBackBuffer();
        width_ = std::max<uint16_t>(1, width);
        height_ = std::max<uint16_t>(1, height);
        const uint32_t msaa = (resetFlags & kResetMsaaMask) >> kResetMsaaShift;
        GLint maxSamples = 1;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        samples_ = msaa == 0 || maxSamples <= 1 ? 0 : std::min<GLint>(1 << msaa, maxSamples);
        vsync_ = (resetFlags & kResetVsync) != 0;
        backBufferSet_ = true;
    }

    void choosePresentation() {
        windowWidth_ = width_;
        windowHeight_ = height_;
        if (windowSize_) {
            uint32_t w = width_, h = height_;
            windowSize_(w, h);
            windowWidth_ = uint16_t(std::clamp<uint32_t>(w, 1, 0xFFFF));
            windowHeight_ = uint16_t(std::clamp<uint32_t>(h, 1, 0xFFFF));
        }
        const bool windowFits = windowWidth_ == width_ && windowHeight_ == height_;
        if (windowFits && samples_ > 0) {
            presentation_ = Presentation::Resolve;
        } else if (windowFits && samples_ == 0 && windowHasDepthStencil_) {
            presentation_ = Presentation::Direct;
        } else {
            presentation_ = Presentation::OffScreen;
        }
        if (samples_ > 0 && !multisampled_.exists()) multisampled_.create(width_, height_, samples_, true);
        // Off-screen: the single-sampled image, drawn into directly or resolved into.
        if (presentation_ == Presentation::OffScreen && !offScreen_.exists()) {
            offScreen_.create(width_, height_, 0, samples_ == 0);
        }
        switch (presentation_) {
            case Presentation::Direct: drawTarget_ = 0; break;
            case Presentation::Resolve: drawTarget_ = multisampled_.fbo; break;
            case Presentation::OffScreen: drawTarget_ = samples_ > 0 ? multisampled_.fbo : offScreen_.fbo; break;
        }
        resolved_ = false;
    }

    // Makes the frame's single-sampled image ready and returns the frame buffer that holds it: the
    // window, except off-screen.
    GLuint resolvedBackBuffer() {
        const GLuint image = presentation_ == Presentation::OffScreen ? offScreen_.fbo : 0;
        if (samples_ > 0 && !resolved_) resolve(image);
        resolved_ = true;
        return image;
    }

    void resolve(GLuint destination) {
        if (resolveProgram_.id == 0) {
            glBlitNamedFramebuffer(multisampled_.fbo, destination, 0, 0, width_, height_, 0, 0, width_, height_,
                                   GL_COLOR_BUFFER_BIT, GL_NEAREST);
            return;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, destination);
        glViewport(0, 0, width_, height_);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        stateValid_ = false;
        disableAttributes();
        glUseProgram(resolveProgram_.id);
        glProgramUniform1i(resolveProgram_.id, kResolveSamplesLocation, samples_);
        glBindTextureUnit(0, multisampled_.color);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }

    void disableAttributes() {
        for (GLuint loc = 0; loc < 32; ++loc) {
            if (enabledAttribs_ & (1u << loc)) {
                glDisableVertexAttribArray(loc);
                glVertexAttribDivisor(loc, 0);
            }
        }
        enabledAttribs_ = 0;
    }

    void present(const FrameData& f, const Stats& lastStats) {
        const GLuint image = resolvedBackBuffer();
        if (presentation_ == Presentation::OffScreen) {
            const bool scaled = windowWidth_ != width_ || windowHeight_ != height_;
            glBlitNamedFramebuffer(image, 0, 0, 0, width_, height_, 0, 0, windowWidth_, windowHeight_,
                                   GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
        }
        if (f.debugFlags & kDebugStats) drawOverlay(lastStats);
        resolved_ = false;
        if (swap_) swap_();
    }

    // ---- Views and draws ---------------------------------------------------------------------

    bool beginView(ViewId id, const ViewState& vs) {
        uint16_t targetW = width_, targetH = height_;
        GLuint fbo = drawTarget_;
        if (vs.frameBuffer != kInvalidHandle) {
            const GlFrameBuffer& fb = frameBuffers_[vs.frameBuffer];
            if (!fb.valid) return false;
            fbo = fb.id;
            targetW = fb.width;
            targetH = fb.height;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        resolved_ = false;
        const uint16_t x = vs.rect[0], y = vs.rect[1];
        const uint16_t w = vs.rect[2] != 0 ? vs.rect[2] : targetW, h = vs.rect[3] != 0 ? vs.rect[3] : targetH;
        viewRect_[0] = x;
        viewRect_[1] = y;
        viewRect_[2] = w;
        viewRect_[3] = h;
        targetHeight_ = targetH;
        glViewport(x, GLint(targetH) - y - h, w, h);
        setViewMatrices(id, vs);
        if (vs.clearFlags != 0) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(x, GLint(targetH) - y - h, w, h);
            GLbitfield mask = 0;
            if (vs.clearFlags & kClearColor) {
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                const uint32_t c = vs.clearRgba;
                glClearColor(float(c >> 24) / 255.0f, float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                             float(c & 0xFF) / 255.0f);
                mask |= GL_COLOR_BUFFER_BIT;
            }
            if (vs.clearFlags & kClearDepth) {
                glDepthMask(GL_TRUE);
                glClearDepth(vs.clearDepth);
                mask |= GL_DEPTH_BUFFER_BIT;
            }
            if (vs.clearFlags & kClearStencil) {
                glStencilMask(0xFF);
                glClearStencil(vs.clearStencil);
                mask |= GL_STENCIL_BUFFER_BIT;
            }
            glClear(mask);
            glDisable(GL_SCISSOR_TEST);
            stateValid_ = false;
        }
        return true;
    }

    // Makes `id`'s matrices current, recomputing them only when the view's transforms or rectangle
    // changed since they were last set up; the inverses wait until a program asks for them.
    void setViewMatrices(ViewId id, const ViewState& vs) {
        ViewMatrices& m = viewMatrices_[id];
        const bool same = m.version != 0 && std::memcmp(m.view.data(), vs.view, sizeof(vs.view)) == 0 &&
                          std::memcmp(m.proj.data(), vs.proj, sizeof(vs.proj)) == 0 &&
                          std::memcmp(m.rect, viewRect_, sizeof(viewRect_)) == 0;
        if (!same) {
            std::memcpy(m.view.data(), vs.view, sizeof(vs.view));
            std::memcpy(m.proj.data(), vs.proj, sizeof(vs.proj));
            std::memcpy(m.rect, viewRect_, sizeof(viewRect_));
            m.viewProj = mul(vs.proj, vs.view);
            m.inversesValid = false;
            m.version = ++valueVersion_;
        }
        current_ = &m;
    }

    const ViewMatrices& inverses() {
        ViewMatrices& m = *current_;
        if (!m.inversesValid) {
            m.invView = inverse(m.view.data());
            m.invProj = inverse(m.proj.data());
            m.invViewProj = inverse(m.viewProj.data());
            m.inversesValid = true;
        }
        return m;
    }

    bool runBlit(const BlitItem& b) {
        const GlTexture& dst = textures_[b.dst];
        const GlTexture& src = textures_[b.src];
        if (dst.id == 0 || src.id == 0 || dst.desc.format != src.desc.format) return false;
        const int sw = std::max(1, src.desc.width >> b.srcMip), sh = std::max(1, src.desc.height >> b.srcMip);
        const int dw = std::max(1, dst.desc.width >> b.dstMip), dh = std::max(1, dst.desc.height >> b.dstMip);
        if (b.srcX >= sw || b.srcY >= sh || b.dstX >= dw || b.dstY >= dh || b.srcMip >= src.desc.numMips ||
            b.dstMip >= dst.desc.numMips) {
            return false;
        }
        const int w = std::min({int(b.width), sw - b.srcX, dw - b.dstX});
        const int h = std::min({int(b.height), sh - b.srcY, dh - b.dstY});
        const int srcDepth = src.target == GL_TEXTURE_3D ? std::max(1, src.desc.depth >> b.srcMip) : 1;
        const int dstDepth = dst.target == GL_TEXTURE_3D ? std::max(1, dst.desc.depth >> b.dstMip) : 1;
        const int d = std::max(1, std::min({int(b.depth), srcDepth - b.srcZ, dstDepth - b.dstZ}));
        glCopyImageSubData(src.id, src.target, b.srcMip, b.srcX, b.srcY, b.srcZ, dst.id, dst.target, b.dstMip, b.dstX,
                           b.dstY, b.dstZ, w, h, d);
        return true;
    }

    void applyState(uint64_t state, uint32_t rgba) {
        if (stateValid_ && state == lastState_ && rgba == lastRgba_) return;
        stateValid_ = true;
        lastState_ = state;
        lastRgba_ = rgba;
        const DecodedState s = decodeState(state);
        glColorMask(s.writeR, s.writeG, s.writeB, s.writeA);
        glDepthMask(s.writeZ);
        if (s.depthTest == DepthTest::None && !s.writeZ) {
            glDisable(GL_DEPTH_TEST);
        } else {
            // Depth writes need the test enabled; no test means "always".
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(kDepthFuncs[size_t(s.depthTest)]);
        }
        if (s.blend) {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(kBlendFactors[size_t(s.srcRgb)], kBlendFactors[size_t(s.dstRgb)],
                                kBlendFactors[size_t(s.srcAlpha)], kBlendFactors[size_t(s.dstAlpha)]);
            glBlendEquationSeparate(kBlendEquations[size_t(s.equationRgb)], kBlendEquations[size_t(s.equationAlpha)]);
            glBlendColor(float(rgba >> 24) / 255.0f, float((rgba >> 16) & 0xFF) / 255.0f,
                         float((rgba >> 8) & 0xFF) / 255.0f, float(rgba & 0xFF) / 255.0f);
        } else {
            glDisable(GL_BLEND);
        }
        glFrontFace(s.frontCcw ? GL_CCW : GL_CW);
        if (s.cull == CullMode::None) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            const bool cullClockwise = s.cull == CullMode::Clockwise;
            // The front face is clockwise unless the state says otherwise.
            glCullFace(cullClockwise != s.frontCcw ? GL_FRONT : GL_BACK);
        }
        if (s.msaa) {
            glEnable(GL_MULTISAMPLE);
        } else {
            glDisable(GL_MULTISAMPLE);
        }
        if (s.lineAa) {
            glEnable(GL_LINE_SMOOTH);
        } else {
            glDisable(GL_LINE_SMOOTH);
        }
        glPointSize(s.pointSize > 0 ? float(s.pointSize) : 1.0f);
        primitive_ = kPrimitives[size_t(s.primitive)];
        alphaRef_ = float(s.alphaRef) / 255.0f;
    }

    const GlBuffer* streamBuffer(const StreamRef& s) const {
        if (s.kind == RecordedStream::Kind::Static) return &buffers_[0][s.handle];
        if (s.kind == RecordedStream::Kind::Dynamic) return &buffers_[2][s.handle];
        return nullptr;
    }

    void pointer(GLint location, GLuint buffer, const VertexLayout& layout, Attrib attrib, uint64_t base, GLuint divisor) {
        uint8_t num;
        AttribType type;
        bool normalized, asInt;
        layout.decode(attrib, num, type, normalized, asInt);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        const void* offset = reinterpret_cast<const void*>(uintptr_t(base + layout.offset(attrib)));
        const GLint components = type == AttribType::Uint10 ? 4 : num;
        if (asInt && type != AttribType::Float && type != AttribType::Half && type != AttribType::Uint10) {
            glVertexAttribIPointer(GLuint(location), components, kAttribTypes[size_t(type)], layout.stride(), offset);
        } else {
            glVertexAttribPointer(GLuint(location), components, kAttribTypes[size_t(type)], normalized, layout.stride(),
                                  offset);
        }
        glVertexAttribDivisor(GLuint(location), divisor);
        glEnableVertexAttribArray(GLuint(location));
    }

    bool draw(const FrameData& f, const DrawItem& d) {
        if (d.program == kInvalidHandle) return false;
        GlProgram& p = programs_[d.program];
        if (p.id == 0) return false;

        // Vertex count from the streams.
        uint32_t numVertices = UINT32_MAX;
        for (uint8_t i = 0; i < d.numStreams; ++i) {
            const StreamRef& s = d.streams[i];
            if (s.kind == RecordedStream::Kind::None) continue;
            uint32_t available;
            if (s.kind == RecordedStream::Kind::Transient) {
                available = s.num;
            } else {
                const GlBuffer* b = streamBuffer(s);
                if (b == nullptr || b->id == 0 || b->layout.stride() == 0) return false;
                const uint32_t total = b->size / b->layout.stride();
                available = s.start < total ? std::min(s.num, total - s.start) : 0;
            }
            numVertices = std::min(numVertices, available);
        }
        if (numVertices == UINT32_MAX) numVertices = 0;

        uint32_t instances = 1;
        const GlBuffer* instanceBuffer = nullptr;
        if (d.instanceBuffer != kInvalidHandle) {
            instanceBuffer = &buffers_[2][d.instanceBuffer];
            if (instanceBuffer->id == 0 || instanceBuffer->layout.stride() == 0) return false;
            const uint32_t total = instanceBuffer->size / instanceBuffer->layout.stride();
            instances = d.instanceStart < total ? std::min(d.instanceCount, total - d.instanceStart) : 0;
            if (instances == 0) return false;
        } else if (d.instanceCount > 0) {
            instances = d.instanceCount;
        }

        applyState(d.state, d.rgba);
        if (d.scissor[2] != 0 && d.scissor[3] != 0) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(d.scissor[0], GLint(targetHeight_) - d.scissor[1] - d.scissor[3], d.scissor[2], d.scissor[3]);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glUseProgram(p.id);

        // Attributes.
        uint32_t enabled = 0;
        for (const ProgramInput& in : p.inputs) {
            if (in.instance >= 0) {
                if (instanceBuffer == nullptr || uint32_t(in.instance) * 16 + 16 > instanceBuffer->layout.stride()) continue;
                glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer->id);
                const uint64_t base = uint64_t(d.instanceStart) * instanceBuffer->layout.stride() + uint64_t(in.instance) * 16;
                glVertexAttribPointer(GLuint(in.location), 4, GL_FLOAT, GL_FALSE, instanceBuffer->layout.stride(),
                                      reinterpret_cast<const void*>(uintptr_t(base)));
                glVertexAttribDivisor(GLuint(in.location), 1);
                glEnableVertexAttribArray(GLuint(in.location));
                enabled |= 1u << in.location;
                continue;
            }
            if (in.attrib < 0) continue;
            const Attrib attrib = Attrib(in.attrib);
            for (uint8_t i = 0; i < d.numStreams; ++i) {
                const StreamRef& s = d.streams[i];
                if (s.kind == RecordedStream::Kind::Transient) {
                    const VertexLayout& layout = f.layouts[s.layout];
                    if (!layout.has(attrib)) continue;
                    pointer(in.location, transientVb_.buffer, layout, attrib, uint64_t(transientVb_.base) + s.start, 0);
                } else if (const GlBuffer* b = streamBuffer(s); b != nullptr && b->layout.has(attrib)) {
                    pointer(in.location, b->id, b->layout, attrib, uint64_t(s.start) * b->layout.stride(), 0);
                } else {
                    continue;
                }
                enabled |= 1u << in.location;
                break;
            }
        }
        const uint32_t disable = enabledAttribs_ & ~enabled;
        for (GLuint loc = 0; loc < 32; ++loc) {
            if (disable & (1u << loc)) {
                glDisableVertexAttribArray(loc);
                glVertexAttribDivisor(loc, 0);
            }
        }
        enabledAttribs_ = enabled;

        // Textures.
        for (uint8_t stage = 0; stage < kMaxTextureStages; ++stage) {
            const TextureBind& t = d.textures[stage];
            if (t.texture == kInvalidHandle) continue;
            GlTexture& tex = textures_[t.texture];
            if (tex.id == 0) continue;
            applySampler(tex, t.flags == kSamplerUseTextureFlags ? uint32_t(tex.desc.flags) : t.flags);
            glBindTextureUnit(stage, tex.id);
            if (t.sampler != kInvalidHandle && uniforms_[t.sampler].type == UniformType::Sampler) {
                GlUniform& sampler = uniforms_[t.sampler];
                if (!sampler.set || sampler.value[0] != float(stage)) {
                    sampler.value[0] = float(stage);
                    sampler.set = true;
                    sampler.version = ++valueVersion_;
                }
            }
        }

        // Uniforms: this draw's values become the current ones, then the program takes what it uses.
        for (uint32_t i = d.uniformBegin; i < d.uniformEnd; ++i) {
            const UniformUpdate& u = f.uniformUpdates[i];
            GlUniform& target = uniforms_[u.handle];
            if (target.value.empty()) continue;
            const uint32_t n = std::min<uint32_t>(u.floats, uint32_t(target.value.size()));
            const float* value = f.uniformData.data() + u.offset;
            if (target.set && std::memcmp(target.value.data(), value, n * sizeof(float)) == 0) continue;
            std::memcpy(target.value.data(), value, n * sizeof(float));
            target.set = true;
            target.version = ++valueVersion_;
        }
        uploadUniforms(p, f, d);

        // Draw.
        if (d.index.kind != RecordedStream::Kind::None) {
            GLuint ib;
            uint32_t total;
            bool index32;
            uintptr_t base = 0;
            if (d.index.kind == RecordedStream::Kind::Transient) {
                ib = transientIb_.buffer;
                base = transientIb_.base;
                index32 = d.index.index32;
                total = d.index.first + d.index.num;
            } else {
                const GlBuffer& b = buffers_[d.index.kind == RecordedStream::Kind::Static ? 1 : 3][d.index.handle];
                if (b.id == 0) return false;
                ib = b.id;
                index32 = b.index32;
                total = b.size / (index32 ? 4 : 2);
            }
            if (d.index.first >= total) return false;
            const uint32_t count = std::min(d.index.num, total - d.index.first);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
            const uintptr_t offset = base + uintptr_t(d.index.first) * (index32 ? 4 : 2);
            glDrawElementsInstanced(primitive_, GLsizei(count), index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                    reinterpret_cast<const void*>(offset), GLsizei(instances));
        } else {
            if (numVertices == 0) return false;
            glDrawArraysInstanced(primitive_, 0, GLsizei(numVertices), GLsizei(instances));
        }
        return true;
    }

    // Uploads what the program does not hold yet: a program keeps its uniform values between draws, so
    // a value that has not changed since this program last took it is not sent again.
    void uploadUniforms(GlProgram& p, const FrameData& f, const DrawItem& d) {
        if (p.resolvedGeneration != uniformGeneration_) {
            for (ProgramUniform& u : p.uniforms) {
                if (u.predefined != Predefined::None) continue;
                auto it = uniformByName_.find(u.name);
                const uint16_t handle = it != uniformByName_.end() ? it->second : kInvalidHandle;
                if (handle != u.handle) u.uploaded = 0;
                u.handle = handle;
            }
            p.resolvedGeneration = uniformGeneration_;
        }
        const float* model = d.transformCount > 0 ? f.matrices.data() + size_t(d.transformIndex) * 16 : kIdentity.data();
        const ViewMatrices& m = *current_;
        for (ProgramUniform& u : p.uniforms) {
            if (u.predefined == Predefined::None) {
                if (u.handle == kInvalidHandle) continue;
                const GlUniform& value = uniforms_[u.handle];
                if (!value.set || u.uploaded == value.version) continue;
                u.uploaded = value.version;
                const GLsizei count = GLsizei(std::min<int>(u.size, value.num));
                switch (u.type) {
                    case GL_FLOAT_VEC4: glUniform4fv(u.location, count, value.value.data()); break;
                    case GL_FLOAT_MAT4:
                        if (value.type == UniformType::Mat4) glUniformMatrix4fv(u.location, count, GL_FALSE, value.value.data());
                        break;
                    case GL_FLOAT_MAT3:
                        if (value.type == UniformType::Mat3) glUniformMatrix3fv(u.location, count, GL_FALSE, value.value.data());
                        break;
                    default:  // samplers
                        if (value.type == UniformType::Sampler) glUniform1i(u.location, GLint(value.value[0]));
                        break;
                }
                continue;
            }
            if (u.predefined == Predefined::Model || u.predefined == Predefined::ModelView ||
                u.predefined == Predefined::ModelViewProj) {
                uploadModelUniform(u, d, model, m);
                continue;
            }
            if (u.predefined == Predefined::AlphaRef) {
                const float a[4] = {alphaRef_, 0, 0, 0};
                glUniform4fv(u.location, 1, a);
                continue;
            }
            if (u.predefined == Predefined::Ndc) {
                // OpenGL: depth from -1 to 1, origin at the bottom left. The same for every draw.
                constexpr float kNdc[4] = {2.0f, 1.0f, 1.0f, 0.5f};
                constexpr uint64_t kConstantUploaded = 1;
                if (u.uploaded != kConstantUploaded) glUniform4fv(u.location, 1, kNdc);
                u.uploaded = kConstantUploaded;
                continue;
            }
            // Per-view values: unchanged as long as the view's matrices and rectangle are.
            if (u.uploaded == m.version) continue;
            u.uploaded = m.version;
            switch (u.predefined) {
                case Predefined::ViewRect: {
                    const float r[4] = {float(m.rect[0]), float(m.rect[1]), float(m.rect[2]), float(m.rect[3])};
                    glUniform4fv(u.location, 1, r);
                    break;
                }
                case Predefined::ViewTexel: {
                    const float t[4] = {1.0f / float(std::max<uint16_t>(1, m.rect[2])),
                                        1.0f / float(std::max<uint16_t>(1, m.rect[3])), 0.0f, 0.0f};
                    glUniform4fv(u.location, 1, t);
                    break;
                }
                case Predefined::View: glUniformMatrix4fv(u.location, 1, GL_FALSE, m.view.data()); break;
                case Predefined::InvView: glUniformMatrix4fv(u.location, 1, GL_FALSE, inverses().invView.data()); break;
                case Predefined::Proj: glUniformMatrix4fv(u.location, 1, GL_FALSE, m.proj.data()); break;
                case Predefined::InvProj: glUniformMatrix4fv(u.location, 1, GL_FALSE, inverses().invProj.data()); break;
                case Predefined::ViewProj: glUniformMatrix4fv(u.location, 1, GL_FALSE, m.viewProj.data()); break;
                case Predefined::InvViewProj:
                    glUniformMatrix4fv(u.location, 1, GL_FALSE, inverses().invViewProj.data());
                    break;
                default: break;
            }
        }
    }

    // The model-dependent uniforms, sent again only when the model matrix or the view changed.
    static void uploadModelUniform(ProgramUniform& u, const DrawItem& d, const float* model, const ViewMatrices& m) {
        if (u.predefined == Predefined::Model) {
            // An array of model matrices is always sent: only its first matrix is remembered.
            const int count = std::max<int>(1, std::min<int>(u.size, d.transformCount));
            if (count == 1 && u.uploaded == m.version &&
                std::memcmp(u.uploadedModel.data(), model, sizeof(u.uploadedModel)) == 0) {
                return;
            }
            glUniformMatrix4fv(u.location, GLsizei(count), GL_FALSE, model);
        } else {
            if (u.uploaded == m.version && std::memcmp(u.uploadedModel.data(), model, sizeof(u.uploadedModel)) == 0) {
                return;
            }
            const Mat4 product = mul(u.predefined == Predefined::ModelView ? m.view.data() : m.viewProj.data(), model);
            glUniformMatrix4fv(u.location, 1, GL_FALSE, product.data());
        }
        u.uploaded = m.version;
        std::memcpy(u.uploadedModel.data(), model, sizeof(u.uploadedModel));
    }

    // ---- Read-back ---------------------------------------------------------------------------

    void readTexture(const ReadItem& read) {
        const GlTexture& t = textures_[read.texture];
        if (t.id == 0 || isCompressed(t.desc.format)) return;
        const GlFormat& gf = kGlFormats[size_t(t.desc.format)];
        const int w = std::max(1, t.desc.width >> read.mip), h = std::max(1, t.desc.height >> read.mip);
        const int d = t.target == GL_TEXTURE_3D ? std::max(1, t.desc.depth >> read.mip) : 1;
        glGetTextureSubImage(t.id, read.mip, 0, 0, 0, w, h, d, gf.format, gf.type, GLsizei(read.size), read.data);
    }

    void readBackBuffer(const ReadItem& read) {
        const GLuint source = resolvedBackBuffer();  // the window's back buffer unless off-screen
        const size_t row = size_t(width_) * 4;
        if (read.size < row * height_) return;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, read.data);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // Rows top to bottom.
        auto* bytes = static_cast<uint8_t*>(read.data);
        std::vector<uint8_t> tmp(row);
        for (uint32_t y = 0; y < height_ / 2u; ++y) {
            uint8_t* a = bytes + y * row;
            uint8_t* b = bytes + (height_ - 1 - y) * row;
            std::memcpy(tmp.data(), a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, tmp.data(), row);
        }
    }

    // ---- Statistics overlay ------------------------------------------------------------------

    struct OverlayVertex {
        float x, y;
        uint32_t abgr;
    };

    void quad(std::vector<OverlayVertex>& out, float x0, float y0, float x1, float y1, uint32_t abgr) const {
        auto ndc = [this](float x, float y) {
            return std::pair<float, float>{x / float(windowWidth_) * 2.0f - 1.0f,
                                           1.0f - y / float(windowHeight_) * 2.0f};
        };
        const auto [ax, ay] = ndc(x0, y0);
        const auto [bx, by] = ndc(x1, y1);
        out.push_back({ax, ay, abgr});
        out.push_back({bx, ay, abgr});
        out.push_back({ax, by, abgr});
        out.push_back({bx, ay, abgr});
        out.push_back({bx, by, abgr});
        out.push_back({ax, by, abgr});
    }

    void drawOverlay(const Stats& stats) {
        if (overlayProgram_.id == 0) return;
        char lines[3][32];
        std::snprintf(lines[0], sizeof(lines[0]), "FRAME %.2f MS", double(stats.cpuTimeFrame) / 1e6);
        std::snprintf(lines[1], sizeof(lines[1]), "DRAWS %u", stats.numDraw);
        std::snprintf(lines[2], sizeof(lines[2]), "VIEWS %u", stats.numViewsDrawn);
        constexpr float kScale = 2.0f, kX = 8.0f, kY = 8.0f;
        std::vector<OverlayVertex> vertices;
        quad(vertices, kX - 4, kY - 4, kX + 16 * 6 * kScale + 4, kY + 3 * 9 * kScale + 2, 0xC0000000u);
        for (int line = 0; line < 3; ++line) {
            for (int i = 0; lines[line][i] != '\0'; ++i) {
                const uint8_t* rows = glyphRows(lines[line][i]);
                if (rows == nullptr) continue;
                for (int ry = 0; ry < 7; ++ry) {
                    for (int rx = 0; rx < 5; ++rx) {
                        if (!(rows[ry] & (0x10 >> rx))) continue;
                        const float x = kX + (i * 6 + rx) * kScale, y = kY + (line * 9 + ry) * kScale;
                        quad(vertices, x, y, x + kScale, y + kScale, 0xFF40FFFFu);
                    }
                }
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, windowWidth_, windowHeight_);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBlendEquation(GL_FUNC_ADD);
        stateValid_ = false;
        glNamedBufferData(overlayVb_, GLsizeiptr(vertices.size() * sizeof(OverlayVertex)), vertices.data(), GL_STREAM_DRAW);
        glUseProgram(overlayProgram_.id);
        disableAttributes();
        glBindBuffer(GL_ARRAY_BUFFER, overlayVb_);
        for (const ProgramInput& in : overlayProgram_.inputs) {
            if (in.attrib == int8_t(Attrib::Position)) {
                glVertexAttribPointer(GLuint(in.location), 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex), nullptr);
            } else if (in.attrib == int8_t(Attrib::Color0)) {
                glVertexAttribPointer(GLuint(in.location), 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(OverlayVertex),
                                      reinterpret_cast<const void*>(uintptr_t(8)));
            } else {
                continue;
            }
            glEnableVertexAttribArray(GLuint(in.location));
            enabledAttribs_ |= 1u << in.location;
        }
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
    }

    std::function<void()> swap_;
    std::vector<GlShader> shaders_;
    std::vector<GlProgram> programs_;
    std::vector<GlBuffer> buffers_[4];
    std::vector<GlTexture> textures_;
    std::vector<GlFrameBuffer> frameBuffers_;
    std::vector<GlUniform> uniforms_;
    std::unordered_map<std::string, uint16_t> uniformByName_;
    uint32_t uniformGeneration_ = 1;

    GLuint vao_ = 0, overlayVb_ = 0;
    TransientRing transientVb_, transientIb_;
    GlProgram overlayProgram_;
    GlProgram resolveProgram_;
    uint64_t valueVersion_ = 0;  // source of the uniform and view versions

    // The back buffer: its size and multisampling, where this frame's views draw, and the window.
    std::function<void(uint32_t&, uint32_t&)> windowSize_;
    bool windowHasDepthStencil_ = false;
    bool backBufferSet_ = false;
    Target multisampled_, offScreen_;
    Presentation presentation_ = Presentation::OffScreen;
    GLuint drawTarget_ = 0;
    GLint samples_ = 0;
    bool resolved_ = false;
    bool vsync_ = false;
    uint16_t width_ = 0, height_ = 0;
    uint16_t windowWidth_ = 0, windowHeight_ = 0;

    // Per view.
    uint16_t viewRect_[4] = {0, 0, 0, 0};
    uint16_t targetHeight_ = 0;
    std::array<ViewMatrices, kMaxViews> viewMatrices_{};
    ViewMatrices* current_ = &viewMatrices_[0];

    // Cached render state.
    bool stateValid_ = false;
    uint64_t lastState_ = 0;
    uint32_t lastRgba_ = 0;
    GLenum primitive_ = GL_TRIANGLES;
    float alphaRef_ = 0.0f;
    uint32_t enabledAttribs_ = 0;
};

}  // namespace

std::unique_ptr<Backend> createGlBackend() { return std::make_unique<GlBackend>(); }

}  // namespace kit::detail
