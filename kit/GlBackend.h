#pragma once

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
//
// The class is declared here and defined by topic: GlBackend.cpp (start, shutdown, the frame),
// GlShaders.cpp, GlResources.cpp (buffers, textures, frame buffers, uniforms), GlPresentation.cpp (the
// back buffer), GlDraw.cpp (views and draws), GlReadBack.cpp and GlOverlay.cpp (the statistics overlay);
// each view's GPU time is measured by GlViewTimers.

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/GlFormats.h"
#include "kit/GlObjects.h"
#include "kit/GlViewTimers.h"
#include "kit/Internal.h"

namespace kit::detail {

class GlBackend final : public Backend {
public:
    bool init(const Init& init, Caps& caps) override;

    void shutdown() override;

    RendererType type() const override { return RendererType::OpenGL; }

    // ---- Resources ---------------------------------------------------------------------------

    void createShader(uint16_t handle, const ShaderBinary& binary) override;

    void createProgram(uint16_t handle, uint16_t vertex, uint16_t fragment) override;

    void createBuffer(Kind kind, uint16_t handle, const Memory* memory, uint32_t size, const VertexLayout* layout,
                      uint16_t flags) override;

    void updateBuffer(Kind kind, uint16_t handle, uint32_t start, const Memory* memory) override;

    void createTexture(uint16_t handle, const TextureDesc& desc, const Memory* memory) override;

    void updateTexture(uint16_t handle, const TextureRegion& r, const Memory* memory) override;

    void createFrameBuffer(uint16_t handle, const std::vector<uint16_t>& textures) override;

    void createUniform(uint16_t handle, const std::string& name, UniformType type, uint16_t num) override;

    void destroy(Kind kind, uint16_t handle) override;

    // ---- Frame -------------------------------------------------------------------------------

    void submit(const FrameData& f, bool resetChanged, const Stats& lastStats, BackendStats& stats) override;

private:
    static GLuint compileShader(GLenum stage, const std::string& code);

    GlProgram linkProgram(GLuint vertex, GLuint fragment);

    GlProgram buildInternalProgram(const uint8_t* vs, size_t vsSize, const uint8_t* fs, size_t fsSize);

    GlProgram buildProgram(const std::string& vertexCode, const std::string& fragmentCode);

    void upload(const GlTexture& t, uint32_t layerFace, uint8_t mip, uint16_t x, uint16_t y, uint32_t width,
                uint32_t height, const uint8_t* data, uint32_t size);

    static GLint wrapMode(uint32_t bits);

    void applySampler(GlTexture& t, uint32_t flags);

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
                // A driver may give more samples than asked (the software rasteriser has only 4); the
                // resolve averages all that are there.
                glGetTextureLevelParameteriv(color, 0, GL_TEXTURE_SAMPLES, &samples);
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

    void destroyBackBuffer();

    // The back buffer's size and multisampling; its targets are made when a frame needs them.
    void setBackBuffer(uint16_t width, uint16_t height, uint32_t resetFlags);

    void choosePresentation();

    // Makes the frame's single-sampled image ready and returns the frame buffer that holds it: the
    // window, except off-screen.
    GLuint resolvedBackBuffer();

    void resolve(GLuint destination);

    void disableAttributes();

    void present(const FrameData& f, const Stats& lastStats);

    // ---- Views and draws ---------------------------------------------------------------------

    bool beginView(ViewId id, const ViewState& vs);

    // Makes `id`'s matrices current, recomputing them only when the view's transforms or rectangle
    // changed since they were last set up; the inverses wait until a program asks for them.
    void setViewMatrices(ViewId id, const ViewState& vs);

    const ViewMatrices& inverses();

    bool runBlit(const BlitItem& b);

    void applyState(uint64_t state, uint32_t rgba);

    const GlBuffer* streamBuffer(const StreamRef& s) const {
        if (s.kind == RecordedStream::Kind::Static) return &buffers_[0][s.handle];
        if (s.kind == RecordedStream::Kind::Dynamic) return &buffers_[2][s.handle];
        return nullptr;
    }

    void pointer(GLint location, GLuint buffer, const VertexLayout& layout, Attrib attrib, uint64_t base,
                 GLuint divisor);

    bool draw(const FrameData& f, const DrawItem& d);

    // Uploads what the program does not hold yet: a program keeps its uniform values between draws, so
    // a value that has not changed since this program last took it is not sent again.
    void uploadUniforms(GlProgram& p, const FrameData& f, const DrawItem& d);

    // The model-dependent uniforms, sent again only when the model matrix or the view changed.
    static void uploadModelUniform(ProgramUniform& u, const DrawItem& d, const float* model, const ViewMatrices& m);

    // ---- Read-back ---------------------------------------------------------------------------

    // Starts the copy into a pixel buffer behind a fence; `collectReads` hands the bytes over once the
    // fence is signalled, so that the application never waits for the rasteriser to get there.
    void readTexture(const ReadItem& read, uint32_t frameNumber);
    void collectReads();
    void dropReads();
    uint32_t oldestPendingRead() const override { return pendingReads_.empty() ? 0 : pendingReads_.front().frame; }

    void readBackBuffer(const ReadItem& read);

    struct PendingRead {
        uint32_t frame = 0;
        GLuint buffer = 0;
        GLsync fence = nullptr;
        void* data = nullptr;
        uint32_t size = 0;
    };
    struct PixelBuffer {
        GLuint id = 0;
        uint32_t size = 0;
    };
    std::deque<PendingRead> pendingReads_;
    std::vector<PixelBuffer> freePixelBuffers_;  // kept for the next read of the same size

    // ---- Statistics overlay ------------------------------------------------------------------

    struct OverlayVertex {
        float x, y;
        uint32_t abgr;
    };

    void quad(std::vector<OverlayVertex>& out, float x0, float y0, float x1, float y1, uint32_t abgr) const;

    void drawOverlay(const Stats& stats, const char* text);

    std::function<void()> swap_;
    bool readsWaitForTheGpu_ = false;
    bool timeViewsAlways_ = false;
    KindTable<GlShader, Kind::Shader> shaders_;
    KindTable<GlProgram, Kind::Program> programs_;
    BufferTables<GlBuffer> buffers_;
    KindTable<GlTexture, Kind::Texture> textures_;
    KindTable<GlFrameBuffer, Kind::FrameBuffer> frameBuffers_;
    KindTable<GlUniform, Kind::Uniform> uniforms_;
    std::unordered_map<std::string, uint16_t> uniformByName_;
    uint32_t uniformGeneration_ = 1;

    GLuint vao_ = 0, overlayVb_ = 0;
    TransientRing transientVb_, transientIb_;
    GlProgram overlayProgram_;
    GlProgram resolveProgram_;
    GlViewTimers viewTimers_;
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

}  // namespace kit::detail
