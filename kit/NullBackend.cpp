// The null backend: draws nothing, records every frame, and keeps the texels of uncompressed textures on
// the CPU so that clears, updates, blits and read-backs behave as they would on a GPU.

#include <algorithm>
#include <cstring>

#include "kit/Internal.h"

namespace kit::detail {

namespace {

// A default-constructed slot counts as empty: destroy() assigns one back, and createProgram()
// reads alive to tell a live shader from an empty slot.
struct NullShader {
    bool alive = false;
    ShaderStage stage = ShaderStage::Vertex;
};

struct NullBuffer {
    bool alive = false;
    std::vector<uint8_t> data;
    // Bytes per element, the unit in which updateBuffer() counts its start: the layout's stride
    // for vertices, 2 or 4 for indices.
    uint16_t stride = 0;
    uint16_t flags = 0;
};

// While alive, an empty mips marks a compressed texture. Updates, clears, blits and read-backs
// test the level against mips, so they skip such a texture without asking for its format.
struct NullTexture {
    bool alive = false;
    TextureDesc desc;
    std::vector<std::vector<uint8_t>> mips;  // layer 0 (face 0) of every mip level
};

struct NullUniform {
    std::string name;
    UniformType type = UniformType::Vec4;
};

// Resources live in tables indexed by handle, which the create, update and destroy calls change at
// once. submit() then runs the frame's clears, blits and read-backs on the CPU texels, while draws
// are only copied into the record and change no pixels.
class NullBackend final : public Backend {
public:
    bool init(const Init& init, Caps& caps) override {
        caps.rendererType = RendererType::Null;
        caps.supported = kCapsTextureBlit | kCapsTextureReadBack | kCapsInstancing | kCapsIndex32 | kCapsTexture3D;
        for (size_t i = 0; i < size_t(TextureFormat::Count); ++i) {
            const TextureFormat f = TextureFormat(i);
            // The two placeholder formats keep whatever caps.formats held on entry. The others can
            // be sampled in all three shapes, but only uncompressed ones can be rendered to.
            if (f == TextureFormat::Unknown || f == TextureFormat::UnknownDepth) continue;
            caps.formats[i] = kCapsFormatTexture2D | kCapsFormatTexture3D | kCapsFormatTextureCube;
            if (!isCompressed(f)) caps.formats[i] |= kCapsFormatFrameBuffer;
        }
        caps.maxTextureSize = 16384;
        caps.maxFrameBufferAttachments = 8;
        return true;
    }

    void shutdown() override {}
    RendererType type() const override { return RendererType::Null; }

    void createShader(uint16_t handle, const ShaderBinary& binary) override {
        shaders_[handle] = NullShader{true, binary.stage};
    }

    void createProgram(uint16_t handle, uint16_t vertex, uint16_t fragment) override {
        // Liveness is sampled once, here: destroying a shader later leaves the program usable, and
        // creating a shader later does not revive a program that was made without it.
        programs_[handle] = shaders_[vertex].alive && shaders_[fragment].alive;
    }

    void createBuffer(Kind kind, uint16_t handle, const Memory* memory, uint32_t size, const VertexLayout* layout,
                      uint16_t flags) override {
        NullBuffer& b = buffers_[bufferSlot(kind)][handle];
        b = NullBuffer{};
        b.alive = true;
        b.flags = flags;
        // Without a layout the buffer holds indices, so the stride is the index size.
        b.stride = layout != nullptr ? layout->stride() : ((flags & kBufferIndex32) ? 4 : 2);
        if (memory != nullptr) {
            b.data.assign(memory->data, memory->data + memory->size);
        } else {
            b.data.assign(size, 0);
        }
    }

    void updateBuffer(Kind kind, uint16_t handle, uint32_t start, const Memory* memory) override {
        NullBuffer& b = buffers_[bufferSlot(kind)][handle];
        if (!b.alive) return;
        // start counts elements, not bytes: start 10 in a 16-bit index buffer is byte 20.
        const size_t offset = size_t(start) * b.stride;
        size_t size = memory->size;
        // A write past the end either grows the buffer or is cut. With 100 bytes held, 40 bytes at
        // offset 80 grow it to 120 if resizing is allowed; otherwise only the first 20 are copied.
        // An offset beyond the end then leaves nothing to copy.
        if (offset + size > b.data.size()) {
            if (b.flags & kBufferAllowResize) {
                b.data.resize(offset + size);
            } else {
                size = offset < b.data.size() ? b.data.size() - offset : 0;
            }
        }
        if (size > 0) std::memcpy(b.data.data() + offset, memory->data, size);
    }

    void createTexture(uint16_t handle, const TextureDesc& desc, const Memory* memory) override {
        NullTexture& t = textures_[handle];
        t = NullTexture{};
        t.alive = true;
        t.desc = desc;
        // Compressed textures keep their description but no texels.
        if (isCompressed(desc.format)) return;
        size_t at = 0;
        // The initial data holds the levels back to back, largest first. A level that does not fit
        // completely stays zero, and so do those after it, because the offset advances regardless.
        // For a 4 × 4 RGBA8 texture with levels of 64, 16 and 4 bytes, 70 bytes of data fill only
        // level 0.
        for (uint8_t mip = 0; mip < desc.numMips; ++mip) {
            const uint32_t size = mipSize(desc.format, desc.width, desc.height, desc.depth, mip);
            std::vector<uint8_t> level(size, 0);
            if (memory != nullptr && at + size <= memory->size) {
                std::memcpy(level.data(), memory->data + at, size);
            }
            at += size;
            t.mips.push_back(std::move(level));
        }
    }

    void updateTexture(uint16_t handle, const TextureRegion& r, const Memory* memory) override {
        NullTexture& t = textures_[handle];
        // Only layer 0 is stored, so updates to other layers or cube faces are dropped here.
        if (!t.alive || r.layer != 0 || r.mip >= t.mips.size()) return;
        const uint32_t bpp = bitsPerPixel(t.desc.format) / 8;
        const uint32_t mipWidth = std::max<uint32_t>(1, t.desc.width >> r.mip);
        std::vector<uint8_t>& level = t.mips[r.mip];
        for (uint32_t row = 0; row < r.height; ++row) {
            // Source rows lie pitch bytes apart, destination rows a full level width. On mip 1 of
            // a 256-wide RGBA8 texture, a region at x 4, y 2 starts at byte (2 × 128 + 4) × 4 =
            // 1040.
            std::memcpy(level.data() + ((r.y + row) * mipWidth + r.x) * bpp, memory->data + size_t(row) * r.pitch,
                        size_t(r.width) * bpp);
        }
    }

    // Only handles are kept, so clearView() looks the textures up again on each clear and passes
    // over any that have been destroyed.
    void createFrameBuffer(uint16_t handle, const std::vector<uint16_t>& textures) override {
        frameBuffers_[handle] = textures;
    }

    void createUniform(uint16_t handle, const std::string& name, UniformType type, uint16_t) override {
        uniforms_[handle] = NullUniform{name, type};
    }

    void destroy(Kind kind, uint16_t handle) override {
        switch (kind) {
            case Kind::Shader: shaders_[handle] = NullShader{}; break;
            case Kind::Program: programs_[handle] = false; break;
            case Kind::Texture: textures_[handle] = NullTexture{}; break;
            case Kind::FrameBuffer: frameBuffers_[handle].clear(); break;
            case Kind::Uniform: uniforms_[handle] = NullUniform{}; break;
            // The buffer kinds share this branch; bufferSlot() picks the table.
            default: buffers_[bufferSlot(kind)][handle] = NullBuffer{}; break;
        }
    }

    void submit(const FrameData& f, bool resetChanged, const Stats&, BackendStats& stats) override {
        // Apart from a reset or a size change, the back buffer keeps its pixels from one frame to
        // the next, so a view without a colour clear leaves the earlier contents in place.
        if (resetChanged || backBuffer_.size() != size_t(f.width) * f.height * 4) {
            backBuffer_.assign(size_t(f.width) * f.height * 4, 0);
        }
        RecordedFrame& rec = recorded_;
        // The previous record is overwritten in place, so what recorded() points to changes with
        // every submit.
        rec = RecordedFrame{};
        rec.frameNumber = f.frameNumber;
        rec.width = f.width;
        rec.height = f.height;
        rec.resetFlags = f.resetFlags;
        rec.debugFlags = f.debugFlags;
        rec.statsText = f.statsText.data();

        // Cursor into f.order, shared by all views. It only moves forward, which relies on the
        // order being sorted by ascending view id.
        size_t next = 0;
        for (ViewId id = 0; id < kMaxViews; ++id) {
            if (!f.viewUsed[id]) continue;
            const ViewState& vs = f.views[id];
            RecordedView view;
            view.id = id;
            view.clearFlags = vs.clearFlags;
            view.clearRgba = vs.clearRgba;
            view.clearDepth = vs.clearDepth;
            view.clearStencil = vs.clearStencil;
            std::copy(std::begin(vs.rect), std::end(vs.rect), view.rect);
            std::copy(std::begin(vs.view), std::end(vs.view), view.view);
            std::copy(std::begin(vs.proj), std::end(vs.proj), view.proj);
            view.frameBuffer = FrameBufferHandle{vs.frameBuffer};
            view.mode = vs.mode;
            // Views run in ascending id, each clearing before it blits. A blit therefore sees its
            // own view's clear and everything that lower views and earlier blits wrote.
            clearView(f, vs);
            for (const BlitItem& b : f.blits) {
                if (b.view != id) continue;
                runBlit(b);
                view.blits.push_back(RecordedBlit{TextureHandle{b.dst}, TextureHandle{b.src}, b.dstX, b.dstY, b.srcX,
                                                  b.srcY, b.width, b.height});
                // Counted and recorded even if runBlit() rejects the copy.
                ++stats.numBlit;
            }
            while (next < f.order.size() && f.draws[f.order[next]].view < id) ++next;
            while (next < f.order.size() && f.draws[f.order[next]].view == id) {
                const DrawItem& d = f.draws[f.order[next++]];
                view.draws.push_back(record(f, d));
                // Every draw is recorded, but touches and draws without a usable program stay out
                // of the count.
                if (!d.touch && d.program != kInvalidHandle && programs_[d.program]) ++stats.numDraw;
            }
            rec.views.push_back(std::move(view));
            ++stats.numViewsDrawn;
        }

        // Read-backs come after all views, so they return the frame's final contents. An invalid
        // texture handle means the back buffer. The copy stops at the smaller of the two sizes,
        // leaving the rest of the caller's memory as it was.
        for (const ReadItem& read : f.reads) {
            if (read.texture == kInvalidHandle) {
                std::memcpy(read.data, backBuffer_.data(), std::min<size_t>(read.size, backBuffer_.size()));
                continue;
            }
            const NullTexture& t = textures_[read.texture];
            if (t.alive && read.mip < t.mips.size()) {
                std::memcpy(read.data, t.mips[read.mip].data(), std::min<size_t>(read.size, t.mips[read.mip].size()));
            }
        }
    }

    // Frame number 0 stands for nothing recorded yet.
    const RecordedFrame* recorded() const override { return recorded_.frameNumber != 0 ? &recorded_ : nullptr; }

private:
    // rect is x, y, width, height, clipped to the image; a width or height of 0 extends to the far
    // edge. In a 1280-wide image {100, 0, 200, 0} fills columns 100 to 299 over the full height.
    static void fillRect(std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, const uint16_t rect[4],
                         const uint8_t* texel, uint32_t bpp) {
        const uint32_t x0 = std::min<uint32_t>(rect[0], width), y0 = std::min<uint32_t>(rect[1], height);
        const uint32_t x1 = rect[2] == 0 ? width : std::min<uint32_t>(width, x0 + rect[2]);
        const uint32_t y1 = rect[3] == 0 ? height : std::min<uint32_t>(height, y0 + rect[3]);
        if (x0 >= x1 || y0 >= y1) return;
        // The first row texel by texel, the others copied from it.
        uint8_t* first = pixels.data() + (size_t(y0) * width + x0) * bpp;
        for (uint32_t x = x0; x < x1; ++x) std::memcpy(first + size_t(x - x0) * bpp, texel, bpp);
        const size_t rowBytes = size_t(x1 - x0) * bpp;
        for (uint32_t y = y0 + 1; y < y1; ++y)
            std::memcpy(pixels.data() + (size_t(y) * width + x0) * bpp, first, rowBytes);
    }

    void clearView(const FrameData& f, const ViewState& vs) {
        // Depth and stencil clears appear only in the record; pixels change for colour alone.
        if (!(vs.clearFlags & kClearColor)) return;
        // Red is in the top byte: 0xff8000ff becomes 255, 128, 0, 255.
        const uint8_t rgba[4] = {uint8_t(vs.clearRgba >> 24), uint8_t(vs.clearRgba >> 16), uint8_t(vs.clearRgba >> 8),
                                 uint8_t(vs.clearRgba)};
        if (vs.frameBuffer == kInvalidHandle) {
            fillRect(backBuffer_, f.width, f.height, vs.rect, rgba, 4);
            return;
        }
        // Every attachment gets the same colour, in level 0 only. Formats other than RGBA8 and
        // BGRA8 keep their texels.
        for (uint16_t th : frameBuffers_[vs.frameBuffer]) {
            NullTexture& t = textures_[th];
            if (!t.alive || t.mips.empty()) continue;
            if (t.desc.format == TextureFormat::RGBA8) {
                fillRect(t.mips[0], t.desc.width, t.desc.height, vs.rect, rgba, 4);
            } else if (t.desc.format == TextureFormat::BGRA8) {
                const uint8_t bgra[4] = {rgba[2], rgba[1], rgba[0], rgba[3]};
                fillRect(t.mips[0], t.desc.width, t.desc.height, vs.rect, bgra, 4);
            }
        }
    }

    void runBlit(const BlitItem& b) {
        NullTexture& dst = textures_[b.dst];
        const NullTexture& src = textures_[b.src];
        // Rows are copied as raw bytes with no conversion, so both formats must match.
        if (!dst.alive || !src.alive || dst.desc.format != src.desc.format || b.srcMip >= src.mips.size() ||
            b.dstMip >= dst.mips.size()) {
            return;
        }
        const uint32_t bpp = bitsPerPixel(src.desc.format) / 8;
        const uint32_t sw = std::max<uint32_t>(1, src.desc.width >> b.srcMip),
                       sh = std::max<uint32_t>(1, src.desc.height >> b.srcMip);
        const uint32_t dw = std::max<uint32_t>(1, dst.desc.width >> b.dstMip),
                       dh = std::max<uint32_t>(1, dst.desc.height >> b.dstMip);
        // Must precede the subtractions below: they are unsigned, and an origin beyond the edge
        // would wrap to a huge extent.
        if (b.srcX >= sw || b.srcY >= sh || b.dstX >= dw || b.dstY >= dh) return;
        // Clipped against both levels: 32 columns from x 48 of a 64-wide source become 16.
        const uint32_t w = std::min({uint32_t(b.width), sw - b.srcX, dw - b.dstX});
        const uint32_t h = std::min({uint32_t(b.height), sh - b.srcY, dh - b.dstY});
        for (uint32_t row = 0; row < h; ++row) {
            std::memcpy(dst.mips[b.dstMip].data() + (size_t(b.dstY + row) * dw + b.dstX) * bpp,
                        src.mips[b.srcMip].data() + (size_t(b.srcY + row) * sw + b.srcX) * bpp, size_t(w) * bpp);
        }
    }

    static RecordedStream stream(const FrameData& f, const StreamRef& s) {
        RecordedStream r{s.kind, s.handle, s.start, s.num, {}};
        if (s.kind == RecordedStream::Kind::Transient && s.layout < f.layouts.size()) {
            // For transient vertices start is a byte offset while num counts vertices: 3 vertices
            // of stride 20 at start 40 cover bytes 40 to 99. A range that does not fit leaves
            // transientData empty, with the other fields still recorded.
            const size_t bytes = size_t(s.num) * f.layouts[s.layout].stride();
            if (size_t(s.start) + bytes <= f.transientVb.size()) {
                r.transientData.assign(f.transientVb.begin() + s.start, f.transientVb.begin() + s.start + bytes);
            }
        }
        return r;
    }

    static RecordedStream indexStream(const FrameData& f, const IndexRef& i) {
        RecordedStream r{i.kind, i.handle, i.first, i.num, {}};
        if (i.kind == RecordedStream::Kind::Transient) {
            const size_t size = i.index32 ? 4 : 2;
            // Unlike the vertex stream's start, first counts indices: first 6, num 3 with 16-bit
            // indices covers bytes 12 to 17.
            const size_t offset = size_t(i.first) * size, bytes = size_t(i.num) * size;
            if (offset + bytes <= f.transientIb.size()) {
                r.transientData.assign(f.transientIb.begin() + offset, f.transientIb.begin() + offset + bytes);
            }
        }
        return r;
    }

    // Copies everything the draw refers to, resolving names and flags from the tables as they
    // stand at submit, so the record survives later destroys and the reuse of the frame's arrays.
    RecordedDraw record(const FrameData& f, const DrawItem& d) {
        RecordedDraw r;
        r.view = d.view;
        r.touchOnly = d.touch;
        if (d.touch) return r;
        r.program = ProgramHandle{d.program};
        r.state = d.state;
        r.rgba = d.rgba;
        r.depth = d.depth;
        for (uint8_t i = 0; i < d.numStreams; ++i) r.vertexStreams.push_back(stream(f, d.streams[i]));
        r.indexBuffer = indexStream(f, d.index);
        r.instanceBuffer = DynamicVertexBufferHandle{d.instanceBuffer};
        r.instanceStart = d.instanceStart;
        // An instance count of 0 means a plain draw, recorded as one instance.
        r.instanceCount = d.instanceCount == 0 ? 1 : d.instanceCount;
        if (d.transformCount > 0) {
            // transformIndex counts matrices, not floats: index 3 with two transforms copies
            // floats 48 to 79.
            const float* m = f.matrices.data() + size_t(d.transformIndex) * 16;
            r.transform.assign(m, m + size_t(d.transformCount) * 16);
        }
        // The draw owns the half-open range from uniformBegin to uniformEnd in the frame's shared
        // update list.
        for (uint32_t i = d.uniformBegin; i < d.uniformEnd; ++i) {
            const UniformUpdate& u = f.uniformUpdates[i];
            const float* v = f.uniformData.data() + u.offset;
            r.uniforms.push_back(RecordedUniform{uniforms_[u.handle].name, uniforms_[u.handle].type,
                                                 std::vector<float>(v, v + u.floats)});
        }
        for (uint8_t stage = 0; stage < kMaxTextureStages; ++stage) {
            const TextureBind& t = d.textures[stage];
            if (t.texture == kInvalidHandle) continue;
            // Unbound stages are skipped, so each entry carries its stage number. When the bind
            // defers to the texture's own sampler flags, those are recorded instead, provided the
            // texture is alive.
            r.textures.push_back(
                RecordedTexture{stage, t.sampler != kInvalidHandle ? uniforms_[t.sampler].name : std::string(),
                                TextureHandle{t.texture},
                                t.flags == kSamplerUseTextureFlags && textures_[t.texture].alive
                                    ? uint32_t(textures_[t.texture].desc.flags)
                                    : t.flags});
        }
        std::copy(std::begin(d.scissor), std::end(d.scissor), r.scissor);
        return r;
    }

    KindTable<NullShader, Kind::Shader> shaders_;
    KindTable<bool, Kind::Program> programs_;
    BufferTables<NullBuffer> buffers_;
    KindTable<NullTexture, Kind::Texture> textures_;
    KindTable<std::vector<uint16_t>, Kind::FrameBuffer> frameBuffers_;
    KindTable<NullUniform, Kind::Uniform> uniforms_;
    // Four bytes per pixel in RGBA order, rows without padding; empty until the first submit.
    std::vector<uint8_t> backBuffer_;
    RecordedFrame recorded_;
};

}  // namespace

std::unique_ptr<Backend> createNullBackend() { return std::make_unique<NullBackend>(); }

}  // namespace kit::detail
