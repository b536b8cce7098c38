// The OpenGL backend: views, render state, draws and their uniforms.

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "kit/GlBackend.h"

namespace kit::detail {

// Picks the view's target, sets the viewport, makes the view's matrices current and clears. It
// must run before the view's draws: draw() flips scissors with the targetHeight_ left here, and
// uploadUniforms() reads the matrices that current_ points to. A view whose frame buffer is not
// valid returns false before any GL call, leaving the previous view's state in place.
bool GlBackend::beginView(ViewId id, const ViewState& vs) {
    uint16_t targetW = width_, targetH = height_;
    GLuint fbo = drawTarget_;
    if (vs.frameBuffer != kInvalidHandle) {
        const GlFrameBuffer& fb = frameBuffers_[vs.frameBuffer];
        if (!fb.valid) return false;
        fbo = fb.id;
        targetW = fb.width;
        targetH = fb.height;
    } else if (vs.afterResolve) {
        // The single-sampled image the frame presents; what the multisampled views drew is in it.
        fbo = resolvedBackBuffer();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // Drawing into the multisampled image makes it differ from its resolved copy.
    if (fbo == drawTarget_ && samples_ > 0) resolved_ = false;
    const uint16_t x = vs.rect[0], y = vs.rect[1];
    // A zero width or height in the rectangle stands for the target's own, each taken separately:
    // {0, 0, 0, 200} on an 800 by 600 target gives 800 by 200.
    const uint16_t w = vs.rect[2] != 0 ? vs.rect[2] : targetW, h = vs.rect[3] != 0 ? vs.rect[3] : targetH;
    viewRect_[0] = x;
    viewRect_[1] = y;
    viewRect_[2] = w;
    viewRect_[3] = h;
    targetHeight_ = targetH;
    // The kit counts y from the top, OpenGL from the bottom. With a target 600 high, y = 50 and h
    // = 100, the lower edge is at 600 - 50 - 100 = 450.
    glViewport(x, GLint(targetH) - y - h, w, h);
    // Must follow the filling of viewRect_, which is part of what decides whether the matrices
    // count as changed.
    setViewMatrices(id, vs);
    if (vs.clearFlags != 0) {
        // glClear ignores the viewport but obeys the scissor, so the scissor is what confines the
        // clear to the view's rectangle.
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, GLint(targetH) - y - h, w, h);
        GLbitfield mask = 0;
        if (vs.clearFlags & kClearColor) {
            // glClear also obeys the write masks. Whatever the last draw masked off has to be
            // opened first, here and for depth and stencil below, or that part would keep its old
            // contents.
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            const uint32_t c = vs.clearRgba;
            // Red is in the top byte and alpha in the lowest: 0xFF8000FF clears to (1.0, 0.502,
            // 0.0, 1.0).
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
        // The masks were changed behind applyState()'s back. Without this, a next draw with the
        // same state as the last one would return early and run with the clear's masks.
        stateValid_ = false;
    }
    return true;
}

void GlBackend::setViewMatrices(ViewId id, const ViewState& vs) {
    // Each view keeps its own entry, so alternating between views does not by itself cause
    // recomputation.
    ViewMatrices& m = viewMatrices_[id];
    // Version 0 marks an entry that was never filled. The comparison is by bytes, so 0.0 and -0.0
    // count as different, which costs only a recomputation.
    const bool same = m.version != 0 && std::memcmp(m.view.data(), vs.view, sizeof(vs.view)) == 0 &&
                      std::memcmp(m.proj.data(), vs.proj, sizeof(vs.proj)) == 0 &&
                      std::memcmp(m.rect, viewRect_, sizeof(viewRect_)) == 0;
    if (!same) {
        std::memcpy(m.view.data(), vs.view, sizeof(vs.view));
        std::memcpy(m.proj.data(), vs.proj, sizeof(vs.proj));
        std::memcpy(m.rect, viewRect_, sizeof(viewRect_));
        m.viewProj = mul(vs.proj, vs.view);
        m.inversesValid = false;
        // Versions come from one counter shared by all views and uniforms, so a number is never
        // given out twice. A program's stamp that equals this version therefore proves both that
        // the view is the same and that it has not changed since.
        m.version = ++valueVersion_;
    }
    current_ = &m;
}

// Inverts all three matrices at the first request and keeps them until setViewMatrices() sees a
// change. It fills in the entry behind current_ without giving it a new version, so stamps already
// taken from that entry stay valid.
const ViewMatrices& GlBackend::inverses() {
    ViewMatrices& m = *current_;
    if (!m.inversesValid) {
        m.invView = inverse(m.view.data());
        m.invProj = inverse(m.proj.data());
        m.invViewProj = inverse(m.viewProj.data());
        m.inversesValid = true;
    }
    return m;
}

// Copies a box of texels between two mip levels, cut down to what fits in both. Returns false,
// with nothing copied, when a texture has no GL object, the formats differ, or a mip level or x/y
// origin lies outside its texture.
bool GlBackend::runBlit(const BlitItem& b) {
    const GlTexture& dst = textures_[b.dst];
    const GlTexture& src = textures_[b.src];
    // glCopyImageSubData moves the raw texels and converts nothing, hence the demand for equal
    // formats.
    if (dst.id == 0 || src.id == 0 || dst.desc.format != src.desc.format) return false;
    // Each mip level halves the size, but never below one texel: 256 by 64 at mip 7 is 2 by 1,
    // since 64 >> 7 is 0.
    const int sw = std::max(1, src.desc.width >> b.srcMip), sh = std::max(1, src.desc.height >> b.srcMip);
    const int dw = std::max(1, dst.desc.width >> b.dstMip), dh = std::max(1, dst.desc.height >> b.dstMip);
    if (b.srcX >= sw || b.srcY >= sh || b.dstX >= dw || b.dstY >= dh || b.srcMip >= src.desc.numMips ||
        b.dstMip >= dst.desc.numMips) {
        return false;
    }
    // The source and the destination both limit the box: 64 texels asked from x = 100 of a level
    // 128 wide leave 28, or fewer if the destination has less room.
    const int w = std::min({int(b.width), sw - b.srcX, dw - b.dstX});
    const int h = std::min({int(b.height), sh - b.srcY, dh - b.dstY});
    // Only a 3D texture has a depth that shrinks with the mip level. For other targets z selects a
    // layer or face, and the depth counts as 1.
    const int srcDepth = src.target == GL_TEXTURE_3D ? std::max(1, src.desc.depth >> b.srcMip) : 1;
    const int dstDepth = dst.target == GL_TEXTURE_3D ? std::max(1, dst.desc.depth >> b.dstMip) : 1;
    // The lower bound of 1 matters for layers: with srcZ = 3 on a cube or array texture, 1 - 3
    // gives -2, which becomes a copy of one layer.
    const int d = std::max(1, std::min({int(b.depth), srcDepth - b.srcZ, dstDepth - b.dstZ}));
    glCopyImageSubData(src.id, src.target, b.srcMip, b.srcX, b.srcY, b.srcZ, dst.id, dst.target, b.dstMip, b.dstX,
                       b.dstY, b.dstZ, w, h, d);
    return true;
}

// Turns the packed state into GL calls, skipping all of them when state and colour equal the last
// ones applied. It also sets primitive_ and alphaRef_, which draw() and uploadUniforms() read
// afterwards; on the early return they still hold this state's values.
void GlBackend::applyState(uint64_t state, uint32_t rgba) {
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
    // With blending off, the factors and equations in GL are left as they were; the next state
    // that blends sends all of them again.
    if (s.blend) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(kBlendFactors[size_t(s.srcRgb)], kBlendFactors[size_t(s.dstRgb)],
                            kBlendFactors[size_t(s.srcAlpha)], kBlendFactors[size_t(s.dstAlpha)]);
        glBlendEquationSeparate(kBlendEquations[size_t(s.equationRgb)], kBlendEquations[size_t(s.equationAlpha)]);
        // The constant colour is read by the GL_CONSTANT_COLOR factors; it is packed like the
        // clear colour, with red in the top byte.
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
        // The state names a winding to cull, OpenGL wants a side. Culling clockwise faces means
        // GL_FRONT while clockwise is the front, and GL_BACK once frontCcw makes them the back;
        // culling the other winding swaps both answers.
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
    // glPointSize rejects zero, so an unset size becomes 1.
    glPointSize(s.pointSize > 0 ? float(s.pointSize) : 1.0f);
    primitive_ = kPrimitives[size_t(s.primitive)];
    // Scaled from 0..255 to 0..1, so 128 becomes about 0.502. The core profile has no fixed alpha
    // test, so the value reaches the shader as a uniform.
    alphaRef_ = float(s.alphaRef) / 255.0f;
}

// Describes one attribute to OpenGL and enables it. `base` is the byte position of the first
// vertex in the buffer; the attribute's offset within the vertex is added here. The caller must
// set the location's bit in its `enabled` mask, or later draws would not know to switch it off.
void GlBackend::pointer(GLint location, GLuint buffer, const VertexLayout& layout, Attrib attrib, uint64_t base,
                        GLuint divisor) {
    uint8_t num;
    AttribType type;
    bool normalized, asInt;
    layout.decode(attrib, num, type, normalized, asInt);
    // The attribute pointer calls take no buffer argument: they record the one bound to
    // GL_ARRAY_BUFFER at that moment.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // With a buffer bound, the pointer argument is a byte offset: base 480 and an attribute 12
    // bytes into the vertex give 492.
    const void* offset = reinterpret_cast<const void*>(uintptr_t(base + layout.offset(attrib)));
    // OpenGL accepts the packed 10-10-10-2 type only with four components, whatever count the
    // layout gives.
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

// Works out how much can be drawn, then sets state, attributes, textures and uniforms, and draws.
// Returns false when nothing is drawn. Some of those returns come after state was set, so each
// cached field is updated along with its GL calls and holds for the next draw either way.
bool GlBackend::draw(const FrameData& f, const DrawItem& d) {
    if (d.program == kInvalidHandle) return false;
    GlProgram& p = programs_[d.program];
    if (p.id == 0) return false;

    // Vertex count from the streams.
    uint32_t numVertices = UINT32_MAX;
    // The shortest stream limits the draw, so that no attribute is read past its end. UINT32_MAX
    // remaining after the loop means that no stream took part.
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
            // A 3200-byte buffer with stride 32 holds 100 vertices; from start 90 at most 10 are
            // left, and from start 100 none. The test also keeps the unsigned subtraction from
            // wrapping.
            available = s.start < total ? std::min(s.num, total - s.start) : 0;
        }
        numVertices = std::min(numVertices, available);
    }
    // Only the non-indexed path uses this count, and there zero means nothing is drawn. A program
    // without vertex streams can still be drawn with indices.
    if (numVertices == UINT32_MAX) numVertices = 0;

    uint32_t instances = 1;
    const GlBuffer* instanceBuffer = nullptr;
    if (d.instanceBuffer != kInvalidHandle) {
        instanceBuffer = &buffers_[2][d.instanceBuffer];
        if (instanceBuffer->id == 0 || instanceBuffer->layout.stride() == 0) return false;
        const uint32_t total = instanceBuffer->size / instanceBuffer->layout.stride();
        // Clipped in the same way as the vertices; a range that starts past the end cancels the
        // draw before any state is touched.
        instances = d.instanceStart < total ? std::min(d.instanceCount, total - d.instanceStart) : 0;
        if (instances == 0) return false;
    } else if (d.instanceCount > 0) {
        // Without an instance buffer the count is taken as given, and zero means a single
        // instance.
        instances = d.instanceCount;
    }

    applyState(d.state, d.rgba);
    // A scissor with zero width or height means none. Otherwise y is flipped as for the viewport:
    // target height 600, y = 20 and height 80 give 500.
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
            // Instance data comes in slots of four floats, 16 bytes each. Slot 2 covers bytes 32
            // to 47 and so needs a stride of at least 48; an input whose slot does not fit stays
            // disabled.
            if (instanceBuffer == nullptr || uint32_t(in.instance) * 16 + 16 > instanceBuffer->layout.stride())
                continue;
            glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer->id);
            // Instance 10 with stride 64 and slot 1 starts at byte 10 * 64 + 16 = 656.
            const uint64_t base =
                uint64_t(d.instanceStart) * instanceBuffer->layout.stride() + uint64_t(in.instance) * 16;
            glVertexAttribPointer(GLuint(in.location), 4, GL_FLOAT, GL_FALSE, instanceBuffer->layout.stride(),
                                  reinterpret_cast<const void*>(uintptr_t(base)));
            // Divisor 1 advances the attribute once per instance instead of once per vertex.
            glVertexAttribDivisor(GLuint(in.location), 1);
            glEnableVertexAttribArray(GLuint(in.location));
            enabled |= 1u << in.location;
            continue;
        }
        if (in.attrib < 0) continue;
        const Attrib attrib = Attrib(in.attrib);
        // The first stream whose layout has the attribute supplies it; the break keeps later
        // streams from replacing it.
        for (uint8_t i = 0; i < d.numStreams; ++i) {
            const StreamRef& s = d.streams[i];
            if (s.kind == RecordedStream::Kind::Transient) {
                const VertexLayout& layout = f.layouts[s.layout];
                if (!layout.has(attrib)) continue;
                // A transient stream's `start` is added as bytes to the ring's base, and its
                // layout comes from the frame data. For the other kinds, below, `start` counts
                // vertices and is multiplied by the stride.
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
    // What the last draw enabled and this one does not use: 0b0111 before and 0b0101 now leave
    // 0b0010, so location 1 is switched off. Left on, it would go on fetching from the buffer of
    // an earlier draw.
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
        // A stage without a texture keeps its earlier binding.
        if (t.texture == kInvalidHandle) continue;
        GlTexture& tex = textures_[t.texture];
        if (tex.id == 0) continue;
        // kSamplerUseTextureFlags selects the flags the texture was described with; other values
        // replace them for this draw.
        applySampler(tex, t.flags == kSamplerUseTextureFlags ? uint32_t(tex.desc.flags) : t.flags);
        glBindTextureUnit(stage, tex.id);
        if (t.sampler != kInvalidHandle && uniforms_[t.sampler].type == UniformType::Sampler) {
            GlUniform& sampler = uniforms_[t.sampler];
            // A sampler uniform's value is its stage number, kept as a float like other uniform
            // values and turned back into an integer on upload. The version moves only when the
            // stage changes, so programs that already hold it are not sent it again.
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
        // Without storage there is nothing to write to, so the update is dropped.
        if (target.value.empty()) continue;
        // A longer update is cut to the storage, a shorter one leaves the remaining floats as they
        // were: 8 floats for a uniform of 4 write only the first 4.
        const uint32_t n = std::min<uint32_t>(u.floats, uint32_t(target.value.size()));
        const float* value = f.uniformData.data() + u.offset;
        // Equal data keeps the old version, which is what lets uploadUniforms() skip the value.
        if (target.set && std::memcmp(target.value.data(), value, n * sizeof(float)) == 0) continue;
        std::memcpy(target.value.data(), value, n * sizeof(float));
        target.set = true;
        target.version = ++valueVersion_;
    }
    // Needs glUseProgram() above, since the glUniform calls write to the program in use, and
    // applyState(), which sets alphaRef_.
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
            // The end of the requested range is taken as the total, so the clipping below changes
            // nothing for transient indices.
            total = d.index.first + d.index.num;
        } else {
            // Tables 1 and 3 hold the static and dynamic index buffers; streamBuffer() takes
            // vertices from 0 and 2.
            const GlBuffer& b = buffers_[d.index.kind == RecordedStream::Kind::Static ? 1 : 3][d.index.handle];
            if (b.id == 0) return false;
            ib = b.id;
            index32 = b.index32;
            // 600 bytes are 300 indices of 16 bits or 150 of 32 bits.
            total = b.size / (index32 ? 4 : 2);
        }
        if (d.index.first >= total) return false;
        // The range is clipped to the buffer: with 300 indices, first 290 and 36 requested, 10 are
        // drawn.
        const uint32_t count = std::min(d.index.num, total - d.index.first);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
        // `base` is in bytes, `first` in indices: base 1024 and first 6 with 16-bit indices give
        // 1036.
        const uintptr_t offset = base + uintptr_t(d.index.first) * (index32 ? 4 : 2);
        glDrawElementsInstanced(primitive_, GLsizei(count), index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                reinterpret_cast<const void*>(offset), GLsizei(instances));
    } else {
        if (numVertices == 0) return false;
        // The first vertex is 0 because each stream's start is already part of its attribute
        // offsets.
        glDrawArraysInstanced(primitive_, 0, GLsizei(numVertices), GLsizei(instances));
    }
    return true;
}

void GlBackend::uploadUniforms(GlProgram& p, const FrameData& f, const DrawItem& d) {
    // Names are looked up again only when the generation differs from the one this program last
    // saw, not on every draw.
    if (p.resolvedGeneration != uniformGeneration_) {
        for (ProgramUniform& u : p.uniforms) {
            if (u.predefined != Predefined::None) continue;
            auto it = uniformByName_.find(u.name);
            const uint16_t handle = it != uniformByName_.end() ? it->second : kInvalidHandle;
            // The stamp described the value of the uniform formerly behind this name; clearing it
            // forces the new one's value to be sent.
            if (handle != u.handle) u.uploaded = 0;
            u.handle = handle;
        }
        p.resolvedGeneration = uniformGeneration_;
    }
    // Matrices lie 16 floats apart, so index 3 starts at float 48. A draw without a transform uses
    // the identity.
    const float* model = d.transformCount > 0 ? f.matrices.data() + size_t(d.transformIndex) * 16 : kIdentity.data();
    const ViewMatrices& m = *current_;
    for (ProgramUniform& u : p.uniforms) {
        if (u.predefined == Predefined::None) {
            if (u.handle == kInvalidHandle) continue;
            const GlUniform& value = uniforms_[u.handle];
            // A uniform that was never set is not sent, so the program keeps the value it has.
            if (!value.set || u.uploaded == value.version) continue;
            u.uploaded = value.version;
            // The smaller of the two array lengths: 8 elements in the shader and 4 in the uniform
            // send 4, so the upload does not read past the value.
            const GLsizei count = GLsizei(std::min<int>(u.size, value.num));
            switch (u.type) {
                case GL_FLOAT_VEC4: glUniform4fv(u.location, count, value.value.data()); break;
                case GL_FLOAT_MAT4:
                    if (value.type == UniformType::Mat4)
                        glUniformMatrix4fv(u.location, count, GL_FALSE, value.value.data());
                    break;
                case GL_FLOAT_MAT3:
                    if (value.type == UniformType::Mat3)
                        glUniformMatrix3fv(u.location, count, GL_FALSE, value.value.data());
                    break;
                default:  // samplers
                    if (value.type == UniformType::Sampler) glUniform1i(u.location, GLint(value.value[0]));
                    break;
            }
            continue;
        }
        // These depend on the draw's model matrix as well as on the view, so the view's version
        // alone cannot tell whether they are current.
        if (u.predefined == Predefined::Model || u.predefined == Predefined::ModelView ||
            u.predefined == Predefined::ModelViewProj) {
            uploadModelUniform(u, d, model, m);
            continue;
        }
        // Sent on every draw, because it follows the render state and has no version to compare.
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
                // The rectangle is passed in the kit's terms, with y counted from the top, not
                // flipped as for glViewport.
                const float r[4] = {float(m.rect[0]), float(m.rect[1]), float(m.rect[2]), float(m.rect[3])};
                glUniform4fv(u.location, 1, r);
                break;
            }
            case Predefined::ViewTexel: {
                // The size of one pixel as a fraction of the view: 800 by 600 gives 0.00125 and
                // about 0.00167. The lower bound of 1 avoids dividing by zero.
                const float t[4] = {1.0f / float(std::max<uint16_t>(1, m.rect[2])),
                                    1.0f / float(std::max<uint16_t>(1, m.rect[3])), 0.0f, 0.0f};
                glUniform4fv(u.location, 1, t);
                break;
            }
            case Predefined::View: glUniformMatrix4fv(u.location, 1, GL_FALSE, m.view.data()); break;
            // inverses() works on the same entry as `m`, so the matrix belongs to the version just
            // stamped.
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

void GlBackend::uploadModelUniform(ProgramUniform& u, const DrawItem& d, const float* model, const ViewMatrices& m) {
    if (u.predefined == Predefined::Model) {
        // An array of model matrices is always sent: only its first matrix is remembered.
        const int count = std::max<int>(1, std::min<int>(u.size, d.transformCount));
        // The version also guards the first use: the stamp starts out matching no view, so a
        // remembered matrix is not trusted before something was sent.
        if (count == 1 && u.uploaded == m.version &&
            std::memcmp(u.uploadedModel.data(), model, sizeof(u.uploadedModel)) == 0) {
            return;
        }
        glUniformMatrix4fv(u.location, GLsizei(count), GL_FALSE, model);
    } else {
        if (u.uploaded == m.version && std::memcmp(u.uploadedModel.data(), model, sizeof(u.uploadedModel)) == 0) {
            return;
        }
        // The product is computed only after the comparison failed, so draws that repeat a model
        // matrix in the same view skip the multiplication too.
        const Mat4 product = mul(u.predefined == Predefined::ModelView ? m.view.data() : m.viewProj.data(), model);
        glUniformMatrix4fv(u.location, 1, GL_FALSE, product.data());
    }
    u.uploaded = m.version;
    // After an array upload this is its first matrix, which is what element 0 in the program
    // holds, so a later single-matrix draw may still compare against it.
    std::memcpy(u.uploadedModel.data(), model, sizeof(u.uploadedModel));
}

}  // namespace kit::detail
