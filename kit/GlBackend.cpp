// The OpenGL backend: start, shutdown and carrying out a frame.

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fs_kit_overlay.bin.h"
#include "kit/GlBackend.h"
#include "vs_kit_overlay.bin.h"

namespace kit::detail {

bool GlBackend::init(const Init& init, Caps& caps) {
    // epoxy reports the version as ten times the major number plus the minor, so 45 is OpenGL 4.5.
    // Failing here leaves `caps` untouched.
    if (epoxy_gl_version() < 45) return false;
    swap_ = init.swapBuffers;
    readsWaitForTheGpu_ = init.readsWaitForTheGpu;
    timeViewsAlways_ = init.timeViewsAlways;
    caps.rendererType = RendererType::OpenGL;
    const auto* device = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::snprintf(caps.deviceName, sizeof(caps.deviceName), "%s", device != nullptr ? device : "");
    caps.softwareRenderer = isSoftwareRenderer(caps.deviceName);
    caps.supported =
        kCapsTextureBlit | kCapsTextureReadBack | kCapsInstancing | kCapsIndex32 | kCapsTexture3D | kCapsCompute;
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
        // BC1 to BC3 depend on the S3TC extension, which OpenGL does not include in its core; the
        // later block formats skip this test.
        if (isCompressed(f) && f <= TextureFormat::BC3 && !s3tc) continue;
        GLint supported = 0;
        glGetInternalformativ(GL_TEXTURE_2D, gf.internal, GL_INTERNALFORMAT_SUPPORTED, 1, &supported);
        if (!supported) continue;
        uint16_t bits = kCapsFormatTexture2D | kCapsFormatTextureCube;
        if (!isDepth(f)) bits |= kCapsFormatTexture3D;
        GLint renderable = GL_NONE;
        glGetInternalformativ(GL_TEXTURE_2D, gf.internal, GL_FRAMEBUFFER_RENDERABLE, 1, &renderable);
        // Only full support counts for render targets; a format supported with caveats can still
        // be sampled.
        if (renderable == GL_FULL_SUPPORT && !isCompressed(f)) bits |= kCapsFormatFrameBuffer | kCapsFormatMsaa;
        caps.formats[i] = bits;
    }

    // The core profile refuses to draw without a bound vertex array, so one is created here, and
    // submit binds it again each frame.
    glCreateVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    transientVb_.create(init.transientVertexBufferSize);
    transientIb_.create(init.transientIndexBufferSize);
    glCreateBuffers(1, &overlayVb_);
    viewTimers_.create();
    windowSize_ = init.windowSize;
    GLint depthBits = 0, stencilBits = 0;
    glGetNamedFramebufferAttachmentParameteriv(0, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depthBits);
    glGetNamedFramebufferAttachmentParameteriv(0, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencilBits);
    constexpr GLint kBackBufferDepthBits = 24, kBackBufferStencilBits = 8;
    // Views can draw straight into the window only if it offers at least this depth and stencil; a
    // window with 16 depth bits and no stencil fails the test.
    windowHasDepthStencil_ = depthBits >= kBackBufferDepthBits && stencilBits >= kBackBufferStencilBits;
    overlayProgram_ =
        buildInternalProgram(vs_kit_overlay, sizeof(vs_kit_overlay), fs_kit_overlay, sizeof(fs_kit_overlay));
    resolveProgram_ = buildProgram(kResolveVertexShader, kResolveFragmentShader);
    // Rows are tightly packed in both directions. With OpenGL's default of 4, a row of three R8
    // texels would be taken as four bytes long.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    return true;
}

void GlBackend::shutdown() {
    dropReads();
    destroyBackBuffer();
    viewTimers_.destroy();
    if (overlayProgram_.id != 0) glDeleteProgram(overlayProgram_.id);
    if (resolveProgram_.id != 0) glDeleteProgram(resolveProgram_.id);
    glDeleteBuffers(1, &overlayVb_);
    transientVb_.destroy();
    transientIb_.destroy();
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao_);
}

// Carries out one frame: back buffer, transient uploads, views in ascending id, read-backs, then
// presentation. `f.order` must list the draws grouped by ascending view, because a single cursor,
// `next`, walks it once for the whole frame.
void GlBackend::submit(const FrameData& f, bool resetChanged, const Stats& lastStats, BackendStats& stats) {
    if (resetChanged || !backBufferSet_) setBackBuffer(f.width, f.height, f.resetFlags);
    choosePresentation();
    // Uploaded before the views run, since their draws may take vertices and indices from this
    // frame's transient data.
    transientVb_.upload(f.frameNumber, f.transientVb.data(), f.transientVbUsed);
    transientIb_.upload(f.frameNumber, f.transientIb.data(), f.transientIbUsed);
    collectReads();
    glBindVertexArray(vao_);
    // Forces the cached render state to be set up again rather than trusted across frames.
    stateValid_ = false;
    const bool wireframe = (f.debugFlags & kDebugWireframe) != 0;
    glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);

    viewTimers_.beginFrame(timeViewsAlways_ || (f.debugFlags & kDebugStats) != 0);
    size_t next = 0;
    for (ViewId id = 0; id < kMaxViews; ++id) {
        if (!f.viewUsed[id]) continue;
        ++stats.numViewsDrawn;
        const ViewState& vs = f.views[id];
        viewTimers_.beginView(id);
        // A view that cannot begin still closes its timer, and its draws are stepped over so that
        // the cursor stands at the next view's.
        if (!beginView(id, vs)) {
            viewTimers_.endView();
            while (next < f.order.size() && f.draws[f.order[next]].view <= id) ++next;
            continue;
        }
        // All of a view's blits run before its draws, so the draws can sample what was copied.
        for (const BlitItem& b : f.blits) {
            if (b.view == id && runBlit(b)) ++stats.numBlit;
        }
        while (next < f.order.size() && f.draws[f.order[next]].view < id) ++next;
        while (next < f.order.size() && f.draws[f.order[next]].view == id) {
            const DrawItem& d = f.draws[f.order[next++]];
            // Touch items only hold a place in the order and issue no draw; the count includes
            // just the draws that draw reports as done.
            if (!d.touch && draw(f, d)) ++stats.numDraw;
        }
        viewTimers_.endView();
    }
    stats.gpuTimeView = viewTimers_.times();
    stats.gpuTimedViews = viewTimers_.measured();
    // Wireframe mode and the last view's scissor rectangle would otherwise carry over into the
    // presentation, where a scissor also clips blits.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_SCISSOR_TEST);

    for (const ReadItem& read : f.reads) {
        // An invalid texture handle asks for the back buffer. This has to come before present,
        // because the window's back buffer is undefined after a swap.
        if (read.texture == kInvalidHandle) {
            readBackBuffer(read);
        } else {
            readTexture(read, f.frameNumber);
        }
    }
    collectReads();
    // Fenced after the views' draws are issued, so that the fence covers the commands that read
    // this frame's transient data.
    transientVb_.fence(f.frameNumber);
    transientIb_.fence(f.frameNumber);
    present(f, lastStats);
}

std::unique_ptr<Backend> createGlBackend() { return std::make_unique<GlBackend>(); }

}  // namespace kit::detail
