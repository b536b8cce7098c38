// The OpenGL backend: reading textures and the back buffer back.

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kit/GlBackend.h"

namespace kit::detail {

// Reads one mip level, either at once or through a pixel buffer that collectReads empties later. A
// missing or compressed texture leaves the destination untouched.
void GlBackend::readTexture(const ReadItem& read, uint32_t frameNumber) {
    const GlTexture& t = textures_[read.texture];
    if (t.id == 0 || isCompressed(t.desc.format)) return;
    const GlFormat& gf = kGlFormats[size_t(t.desc.format)];
    // Each level halves the size but stays at least 1: 256 × 64 at mip 7 is 2 × 1.
    const int w = std::max(1, t.desc.width >> read.mip), h = std::max(1, t.desc.height >> read.mip);
    const int d = t.target == GL_TEXTURE_3D ? std::max(1, t.desc.depth >> read.mip) : 1;
    if (readsWaitForTheGpu_) {
        glGetTextureSubImage(t.id, read.mip, 0, 0, 0, w, h, d, gf.format, gf.type, GLsizei(read.size), read.data);
        return;
    }
    // The destination pointer is kept, so that memory must stay valid until collectReads has
    // filled it or dropReads has forgotten it.
    PendingRead pending{frameNumber, 0, nullptr, read.data, read.size};
    const auto reusable = std::find_if(freePixelBuffers_.begin(), freePixelBuffers_.end(),
                                       [&](const PixelBuffer& b) { return b.size == read.size; });
    if (reusable != freePixelBuffers_.end()) {
        pending.buffer = reusable->id;
        freePixelBuffers_.erase(reusable);
    } else {
        glCreateBuffers(1, &pending.buffer);
        glNamedBufferStorage(pending.buffer, read.size, nullptr, GL_CLIENT_STORAGE_BIT);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pending.buffer);
    // With a pack buffer bound, the null pointer is offset 0 in that buffer, so the copy is queued
    // for the GPU.
    glGetTextureSubImage(t.id, read.mip, 0, 0, 0, w, h, d, gf.format, gf.type, GLsizei(read.size), nullptr);
    // While it stayed bound, later reads would take their memory pointers for buffer offsets.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    pending.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    pendingReads_.push_back(pending);
}

void GlBackend::collectReads() {
    // In order: a later fence cannot be signalled before an earlier one.
    while (!pendingReads_.empty()) {
        PendingRead& read = pendingReads_.front();
        // A timeout of 0 only polls. The flush bit makes sure the fence reaches the GPU, so that a
        // later poll can succeed.
        const GLenum state = glClientWaitSync(read.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
        if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) return;
        glGetNamedBufferSubData(read.buffer, 0, read.size, read.data);
        glDeleteSync(read.fence);
        // Free for reuse only now that its bytes are copied out; a new read could otherwise
        // overwrite them.
        freePixelBuffers_.push_back(PixelBuffer{read.buffer, read.size});
        pendingReads_.pop_front();
    }
}

// Discards the reads still under way, whose destinations are never written, and deletes the idle
// buffers.
void GlBackend::dropReads() {
    for (PendingRead& read : pendingReads_) {
        glDeleteSync(read.fence);
        glDeleteBuffers(1, &read.buffer);
    }
    pendingReads_.clear();
    for (PixelBuffer& buffer : freePixelBuffers_) glDeleteBuffers(1, &buffer.id);
    freePixelBuffers_.clear();
}

void GlBackend::readBackBuffer(const ReadItem& read) {
    const GLuint source = resolvedBackBuffer();  // the window's back buffer unless off-screen
    const size_t row = size_t(width_) * 4;
    // 1920 × 1080 needs 7680 × 1080 = 8,294,400 bytes; a smaller destination is left untouched.
    if (read.size < row * height_) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, read.data);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Rows top to bottom.
    auto* bytes = static_cast<uint8_t*>(read.data);
    std::vector<uint8_t> tmp(row);
    // GL returns the bottom row first, so rows are swapped in pairs. With height 5, rows 0 and 4
    // and rows 1 and 3 change places and row 2 stays.
    for (uint32_t y = 0; y < height_ / 2u; ++y) {
        uint8_t* a = bytes + y * row;
        uint8_t* b = bytes + (height_ - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

}  // namespace kit::detail
