// The OpenGL backend: buffers, textures, frame buffers and uniforms.

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "kit/GlBackend.h"

namespace kit::detail {

// Creates, updates and destroys the GL objects behind the kit's handles, editing them by name
// rather than by binding them. A create call overwrites its slot without deleting what was there,
// so a live handle has to go through destroy first. Texture data from createTexture and
// updateTexture meets in upload, which picks the GL call by target, and applySampler turns packed
// flags into texture parameters. Creating or destroying a uniform raises uniformGeneration_,
// against which a program's resolvedGeneration can be compared.
void GlBackend::createBuffer(Kind kind, uint16_t handle, const Memory* memory, uint32_t size,
                             const VertexLayout* layout, uint16_t flags) {
    GlBuffer& b = buffers_[bufferSlot(kind)][handle];
    b = GlBuffer{};
    b.flags = flags;
    b.index32 = (flags & kBufferIndex32) != 0;
    if (layout != nullptr) b.layout = *layout;
    // Given memory decides the size; the `size` argument counts just for a buffer created without
    // data.
    b.size = memory != nullptr ? memory->size : size;
    b.capacity = std::max<uint32_t>(b.size, 4);
    glCreateBuffers(1, &b.id);
    const bool dynamic = kind == Kind::DynamicVertexBuffer || kind == Kind::DynamicIndexBuffer;
    glNamedBufferData(b.id, b.capacity, memory != nullptr ? memory->data : nullptr,
                      dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
}

// `start` counts elements, not bytes: element 10 of a 16-bit index buffer is byte 20. A write past
// the end grows the buffer if its flags allow that, and is otherwise cut at the end.
void GlBackend::updateBuffer(Kind kind, uint16_t handle, uint32_t start, const Memory* memory) {
    GlBuffer& b = buffers_[bufferSlot(kind)][handle];
    if (b.id == 0) return;
    const uint32_t unit = kind == Kind::DynamicVertexBuffer ? b.layout.stride() : (b.index32 ? 4 : 2);
    // 64-bit arithmetic keeps a large start times the stride from wrapping and passing the bounds
    // test.
    const uint64_t offset = uint64_t(start) * unit;
    uint64_t size = memory->size;
    if (offset + size > b.size) {
        if ((b.flags & kBufferAllowResize) && offset + size <= 0x7FFFFFFF) {
            if (offset + size > b.capacity) {
                // Growing at least doubles, so repeated appends seldom reallocate: from 1000
                // bytes, a write ending at 1200 gives 2000 and one ending at 5000 gives 5000. The
                // result fits 32 bits because the old capacity is below the 0x7FFFFFFF limit here.
                const uint32_t grown = uint32_t(std::max<uint64_t>(offset + size, uint64_t(b.capacity) * 2));
                GLuint id = 0;
                glCreateBuffers(1, &id);
                glNamedBufferData(id, grown, nullptr, GL_DYNAMIC_DRAW);
                // The new store starts undefined, so the bytes in use are copied before the old
                // buffer goes. The GL name changes with it, so b.id must not be kept across
                // updates.
                if (b.size > 0) glCopyNamedBufferSubData(b.id, id, 0, 0, b.size);
                glDeleteBuffers(1, &b.id);
                b.id = id;
                b.capacity = grown;
            }
            b.size = uint32_t(offset + size);
        } else {
            // With 100 bytes in use, 40 bytes at offset 80 are cut to 20; a write that starts at
            // or past the end becomes 0 and is dropped.
            size = offset < b.size ? b.size - offset : 0;
        }
    }
    if (size > 0) glNamedBufferSubData(b.id, GLintptr(offset), GLsizeiptr(size), memory->data);
}

void GlBackend::createTexture(uint16_t handle, const TextureDesc& desc, const Memory* memory) {
    GlTexture& t = textures_[handle];
    t = GlTexture{};
    t.desc = desc;
    const GlFormat& gf = kGlFormats[size_t(desc.format)];
    const GLenum internal = (desc.flags & kTextureSrgb) ? gf.internalSrgb : gf.internal;
    // The cube flag wins over depth, and depth over layers, so a texture with depth above 1 does
    // not become an array.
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
        case GL_TEXTURE_CUBE_MAP: glTextureStorage2D(t.id, desc.numMips, internal, desc.width, desc.height); break;
        case GL_TEXTURE_3D:
            glTextureStorage3D(t.id, desc.numMips, internal, desc.width, desc.height, desc.depth);
            break;
        case GL_TEXTURE_2D_ARRAY:
            glTextureStorage3D(t.id, desc.numMips, internal, desc.width, desc.height, desc.numLayers);
            break;
        case GL_TEXTURE_CUBE_MAP_ARRAY:
            // GL counts a cube array's depth in faces: 2 cubes need 12.
            glTextureStorage3D(t.id, desc.numMips, internal, desc.width, desc.height, desc.numLayers * 6);
            break;
    }
    glTextureParameteri(t.id, GL_TEXTURE_MAX_LEVEL, desc.numMips - 1);
    // The reset slot holds samplerFlags 0xFFFFFFFF, so ordinary flags differ from it and
    // applySampler does not return early.
    applySampler(t, uint32_t(desc.flags));
    if (memory == nullptr) return;
    // Data order: for each layer, for each face, for each mip level.
    const uint32_t faces = desc.cubeMap ? 6 : 1;
    size_t at = 0;
    for (uint32_t layer = 0; layer < desc.numLayers; ++layer) {
        for (uint32_t face = 0; face < faces; ++face) {
            for (uint8_t mip = 0; mip < desc.numMips; ++mip) {
                const uint32_t size = mipSize(desc.format, desc.width, desc.height, desc.depth, mip);
                // Data that ends early stops the upload before the first level that does not fit
                // whole; that level and those after it keep undefined contents.
                if (at + size > memory->size) return;
                // Layer and face become one index: face 2 of layer 1 in a cube array is 1 × 6 + 2
                // = 8.
                upload(t, layer * faces + face, mip, 0, 0, std::max(1, desc.width >> mip),
                       std::max(1, desc.height >> mip), memory->data + at, size);
                at += size;
            }
        }
    }
}

void GlBackend::updateTexture(uint16_t handle, const TextureRegion& r, const Memory* memory) {
    GlTexture& t = textures_[handle];
    if (t.id == 0) return;
    if (!isCompressed(t.desc.format)) {
        const uint32_t bpp = bitsPerPixel(t.desc.format) / 8;
        // The pitch is in bytes but GL wants pixels: 1024 bytes at 4 bytes per pixel is 256. A
        // value of 0 tells GL that rows are as long as the region is wide.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, bpp > 0 ? r.pitch / bpp : 0);
    }
    upload(t, r.layer, r.mip, r.x, r.y, r.width, r.height, memory->data, memory->size);
    // The row length is context state, not the texture's; left set, it would skew later uploads
    // such as those of createTexture.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GlBackend::createFrameBuffer(uint16_t handle, const std::vector<uint16_t>& textures) {
    GlFrameBuffer& fb = frameBuffers_[handle];
    fb = GlFrameBuffer{};
    glCreateFramebuffers(1, &fb.id);
    std::vector<GLenum> drawBuffers;
    for (uint16_t th : textures) {
        const GlTexture& t = textures_[th];
        // A handle without a live texture is skipped and takes no attachment number.
        if (t.id == 0) continue;
        fb.width = t.desc.width;
        fb.height = t.desc.height;
        if (isDepth(t.desc.format)) {
            // D24S8 also carries stencil, so it needs the combined attachment point.
            const GLenum point =
                t.desc.format == TextureFormat::D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
            glNamedFramebufferTexture(fb.id, point, t.id, 0);
        } else {
            // Colour attachments are numbered by the colours seen so far, so depth leaves no gap:
            // colour, depth, colour gives attachments 0 and 1.
            const GLenum point = GL_COLOR_ATTACHMENT0 + GLenum(drawBuffers.size());
            glNamedFramebufferTexture(fb.id, point, t.id, 0);
            drawBuffers.push_back(point);
        }
    }
    // With no colour attachment, drawing and completeness must not depend on the default colour
    // draw buffer.
    if (drawBuffers.empty()) {
        glNamedFramebufferDrawBuffer(fb.id, GL_NONE);
    } else {
        glNamedFramebufferDrawBuffers(fb.id, GLsizei(drawBuffers.size()), drawBuffers.data());
    }
    // If no texture was attached the frame buffer is incomplete, and `valid` stays false.
    fb.valid = glCheckNamedFramebufferStatus(fb.id, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void GlBackend::createUniform(uint16_t handle, const std::string& name, UniformType type, uint16_t num) {
    GlUniform& u = uniforms_[handle];
    // Values start as zeros with `set` false. The pre-increment gives a version above 0, the
    // number a ProgramUniform uses for nothing uploaded yet.
    u = GlUniform{name, type, num, std::vector<float>(uniformFloats(type) * num, 0.0f), false, ++valueVersion_};
    uniformByName_[name] = handle;
    ++uniformGeneration_;
}

void GlBackend::destroy(Kind kind, uint16_t handle) {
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
            // A later uniform may have taken over the name. If handles 3 and 5 were both created
            // under one name, destroying 3 must leave the entry that points to 5.
            if (it != uniformByName_.end() && it->second == handle) uniformByName_.erase(it);
            uniforms_[handle] = GlUniform{};
            ++uniformGeneration_;
            break;
        }
        // Kinds without a case above are treated as buffers, so a new kind of another sort needs
        // its own case.
        default: {
            GlBuffer& b = buffers_[bufferSlot(kind)][handle];
            if (b.id != 0) glDeleteBuffers(1, &b.id);
            b = GlBuffer{};
            break;
        }
    }
}

void GlBackend::upload(const GlTexture& t, uint32_t layerFace, uint8_t mip, uint16_t x, uint16_t y, uint32_t width,
                       uint32_t height, const uint8_t* data, uint32_t size) {
    const GlFormat& gf = kGlFormats[size_t(t.desc.format)];
    const bool compressed = isCompressed(t.desc.format);
    // A compressed upload must name the same internal format the storage was made with, so this
    // repeats createTexture's sRGB choice.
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
            // A 3D upload ignores layerFace and replaces the full depth of the level, so the data
            // must hold every slice: depth 16 at mip 2 means 4.
            const uint32_t depth = std::max(1, t.desc.depth >> mip);
            if (compressed) {
                glCompressedTextureSubImage3D(t.id, mip, x, y, 0, width, height, depth, internal, GLsizei(size), data);
            } else {
                glTextureSubImage3D(t.id, mip, x, y, 0, width, height, depth, gf.format, gf.type, data);
            }
            break;
        }
        // Access by name treats a plain cube map as six layers, so the 3D calls serve it too, with
        // the face as z offset.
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

GLint GlBackend::wrapMode(uint32_t bits) {
    switch (bits) {
        case 1: return GL_MIRRORED_REPEAT;
        case 2: return GL_CLAMP_TO_EDGE;
        case 3: return GL_CLAMP_TO_BORDER;
        default: return GL_REPEAT;
    }
}

// Flags equal to those last applied return without a GL call, so samplerFlags must change together
// with the parameters.
void GlBackend::applySampler(GlTexture& t, uint32_t flags) {
    if (t.samplerFlags == flags) return;
    t.samplerFlags = flags;
    // Wrap modes take two bits each, S lowest, then T and R: 0x2A holds 2 in all three and clamps
    // each axis to the edge.
    glTextureParameteri(t.id, GL_TEXTURE_WRAP_S, wrapMode(flags & 0x3));
    glTextureParameteri(t.id, GL_TEXTURE_WRAP_T, wrapMode((flags >> 2) & 0x3));
    glTextureParameteri(t.id, GL_TEXTURE_WRAP_R, wrapMode((flags >> 4) & 0x3));
    const uint32_t minBits = (flags >> 6) & 0x3, magBits = (flags >> 8) & 0x3;
    const bool mipPoint = (flags & kSamplerMipPoint) != 0;
    const bool hasMips = t.desc.numMips > 1;
    GLint minFilter;
    // Filter value 1 means nearest and the others linear; 2 for either filter also turns on
    // anisotropy below.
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
        static constexpr GLenum kCompare[9] = {GL_ALWAYS,  GL_LESS,     GL_LEQUAL, GL_EQUAL, GL_GEQUAL,
                                               GL_GREATER, GL_NOTEQUAL, GL_NEVER,  GL_ALWAYS};
        glTextureParameteri(t.id, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        // The compare field is an index into the table: flags of 0x20000 give 2, GL_LEQUAL. Entry
        // 0 is not reached here, and values above 8 are held at the last entry.
        glTextureParameteri(t.id, GL_TEXTURE_COMPARE_FUNC, kCompare[std::min<uint32_t>(compare, 8)]);
    } else if (isDepth(t.desc.format)) {
        // Earlier flags may have turned comparison on; a depth texture must drop it before its
        // plain values can be sampled.
        glTextureParameteri(t.id, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    }
}

}  // namespace kit::detail
