// The OpenGL backend: the back buffer, its multisampled and off-screen targets, and presenting a frame.

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "kit/GlBackend.h"

namespace kit::detail {

void GlBackend::destroyBackBuffer() {
    multisampled_.destroy();
    offScreen_.destroy();
    backBufferSet_ = false;
}

// Takes over a new size and sample count. The old targets are dropped because they were made for
// the old values; choosePresentation makes those it needs again.
void GlBackend::setBackBuffer(uint16_t width, uint16_t height, uint32_t resetFlags) {
    destroyBackBuffer();
    width_ = std::max<uint16_t>(1, width);
    height_ = std::max<uint16_t>(1, height);
    const uint32_t msaa = (resetFlags & kResetMsaaMask) >> kResetMsaaShift;
    GLint maxSamples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // The reset flags hold a power of two: 2 asks for 4 samples and 3 for 8, limited to what the
    // driver offers. 0 means no multisampling.
    samples_ = msaa == 0 || maxSamples <= 1 ? 0 : std::min<GLint>(1 << msaa, maxSamples);
    vsync_ = (resetFlags & kResetVsync) != 0;
    backBufferSet_ = true;
}

void GlBackend::choosePresentation() {
    windowWidth_ = width_;
    windowHeight_ = height_;
    if (windowSize_) {
        uint32_t w = width_, h = height_;
        windowSize_(w, h);
        windowWidth_ = uint16_t(std::clamp<uint32_t>(w, 1, 0xFFFF));
        windowHeight_ = uint16_t(std::clamp<uint32_t>(h, 1, 0xFFFF));
    }
    // With 4 samples, a 1920 × 1080 back buffer resolves straight into a window of the same size,
    // but goes off-screen when the window is 2560 × 1440. Drawing directly also needs the window's
    // own depth and stencil, since the views then use frame buffer 0.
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

// Returns the frame buffer holding the finished image, resolving the samples on the first call
// only. readBackBuffer and present both come through here, and present clears the flag for the
// next frame.
GLuint GlBackend::resolvedBackBuffer() {
    const GLuint image = presentation_ == Presentation::OffScreen ? offScreen_.fbo : 0;
    if (samples_ > 0 && !resolved_) resolve(image);
    resolved_ = true;
    return image;
}

void GlBackend::resolve(GLuint destination) {
    // Without the program a blit does the resolve. The scissor test is turned off because it would
    // clip the blit too.
    if (resolveProgram_.id == 0) {
        glDisable(GL_SCISSOR_TEST);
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
    glProgramUniform1i(resolveProgram_.id, kResolveSamplesLocation, multisampled_.samples);
    glBindTextureUnit(0, multisampled_.color);
    // No vertex buffer is needed: the shader makes the corners (−1, −1), (3, −1) and (−1, 3) from
    // gl_VertexID, and clipping leaves the full screen.
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void GlBackend::disableAttributes() {
    for (GLuint loc = 0; loc < 32; ++loc) {
        if (enabledAttribs_ & (1u << loc)) {
            glDisableVertexAttribArray(loc);
            // A divisor left by an instanced draw would make a later per-vertex attribute advance
            // per instance.
            glVertexAttribDivisor(loc, 0);
        }
    }
    enabledAttribs_ = 0;
}

void GlBackend::present(const FrameData& f, const Stats& lastStats) {
    const GLuint image = resolvedBackBuffer();
    if (presentation_ == Presentation::OffScreen) {
        // Off-screen is also chosen at equal sizes, and then GL_NEAREST copies pixel for pixel.
        const bool scaled = windowWidth_ != width_ || windowHeight_ != height_;
        glBlitNamedFramebuffer(image, 0, 0, 0, width_, height_, 0, 0, windowWidth_, windowHeight_, GL_COLOR_BUFFER_BIT,
                               scaled ? GL_LINEAR : GL_NEAREST);
    }
    // Drawn after the blit, so the overlay keeps the window's resolution and is not scaled.
    if (f.debugFlags & kDebugStats) drawOverlay(lastStats, f.statsText.data());
    resolved_ = false;
    if (swap_) swap_();
}

}  // namespace kit::detail
