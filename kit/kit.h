#pragma once

// The rendering kit: views, draws, buffers, textures, frame buffers, uniforms, shaders and programs,
// with an OpenGL 4.5 backend and a null backend that draws nothing but records every frame.
//
// The null backend's record of each frame is in kit/Recording.h.
//
// Sections, in order:
//   Handles                  the typed 16-bit handles of every kind of object
//   Flags                    clear, reset, debug, buffer, sampler, texture and capability bits
//   Formats and layouts      texture formats and their sizes, vertex layouts, attribute names and ids
//   Memory                   the blocks handed to create and update calls
//   Messages (any thread)    where the kit's reports go
//   Initialisation           init, shutdown, reset, debug flags, capabilities, statistics, frame
//   Resources (any thread)   shaders, programs, buffers, textures, frame buffers, uniforms
//   Views (application)      clear, rectangle, transforms, frame buffer, sort mode
//   Draws (application)      transient buffers, state, bindings, submit, blits and read-back
//
// Threading. kit::init is called on the thread that owns the GL context (the application thread); that
// thread makes every view, encoder and frame call. The creation, update and destruction calls of
// shaders, programs, textures, frame buffers, uniforms and vertex/index buffers may also be made from
// any other thread (the loader worker): they hand out a handle at once and record the work under a
// lock; the application thread carries it out at the next kit::frame, creations and updates before the
// frame's draws and destructions after them. A destroyed handle is only reused after its destruction
// has been carried out.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/State.h"

namespace kit {

// ---- Handles -------------------------------------------------------------------------------------

constexpr uint16_t kInvalidHandle = 0xFFFF;

#define KIT_HANDLE(Name)                                                  \
    struct Name {                                                         \
        uint16_t idx = kInvalidHandle;                                    \
        friend bool operator==(Name a, Name b) { return a.idx == b.idx; } \
    };                                                                    \
    inline bool isValid(Name h) { return h.idx != kInvalidHandle; }

KIT_HANDLE(ShaderHandle)
KIT_HANDLE(ProgramHandle)
KIT_HANDLE(TextureHandle)
KIT_HANDLE(FrameBufferHandle)
KIT_HANDLE(UniformHandle)
KIT_HANDLE(VertexBufferHandle)
KIT_HANDLE(IndexBufferHandle)
KIT_HANDLE(DynamicVertexBufferHandle)
KIT_HANDLE(DynamicIndexBufferHandle)
#undef KIT_HANDLE

using ViewId = uint16_t;
constexpr ViewId kMaxViews = 16;
// A view name's longest length with its terminating zero.
constexpr size_t kViewNameSize = 16;
constexpr size_t kDeviceNameSize = 96;

enum class RendererType : uint8_t { Null, OpenGL, OpenGLES, Metal, Count };
const char* rendererName(RendererType type);
// Whether a GL renderer string (Caps::deviceName) names one of Mesa's software rasterisers, llvmpipe or
// softpipe, case aside.
bool isSoftwareRenderer(const char* deviceName);

// ---- Flags (the numbers the data and the game quote) ----------------------------------------------

// Clear flags.
constexpr uint16_t kClearNone = 0x0;
constexpr uint16_t kClearColor = 0x1;
constexpr uint16_t kClearDepth = 0x2;
constexpr uint16_t kClearStencil = 0x4;

// Reset flags: multisampling in bits 4-6.
constexpr uint32_t kResetNone = 0;
constexpr uint32_t kResetMsaaShift = 4;
constexpr uint32_t kResetMsaaMask = 0x70;
constexpr uint32_t kResetMsaaX2 = 0x10;
constexpr uint32_t kResetMsaaX4 = 0x20;
constexpr uint32_t kResetMsaaX8 = 0x30;
constexpr uint32_t kResetMsaaX16 = 0x40;
constexpr uint32_t kResetVsync = 0x80;

// Debug flags.
constexpr uint32_t kDebugNone = 0x0;
constexpr uint32_t kDebugWireframe = 0x1;
constexpr uint32_t kDebugStats = 0x4;
constexpr uint32_t kDebugText = 0x8;

// Buffer flags.
constexpr uint16_t kBufferNone = 0x0;
constexpr uint16_t kBufferAllowResize = 0x0800;
constexpr uint16_t kBufferIndex32 = 0x1000;

// Sampler flags (low 32 bits of texture flags).
constexpr uint64_t kSamplerUMirror = 0x1;
constexpr uint64_t kSamplerUClamp = 0x2;
constexpr uint64_t kSamplerUBorder = 0x3;
constexpr uint64_t kSamplerUMask = 0x3;
constexpr uint64_t kSamplerVMirror = 0x4;
constexpr uint64_t kSamplerVClamp = 0x8;
constexpr uint64_t kSamplerVBorder = 0xC;
constexpr uint64_t kSamplerVMask = 0xC;
constexpr uint64_t kSamplerWMirror = 0x10;
constexpr uint64_t kSamplerWClamp = 0x20;
constexpr uint64_t kSamplerWBorder = 0x30;
constexpr uint64_t kSamplerWMask = 0x30;
constexpr uint64_t kSamplerMinPoint = 0x40;
constexpr uint64_t kSamplerMinAnisotropic = 0x80;
constexpr uint64_t kSamplerMinMask = 0xC0;
constexpr uint64_t kSamplerMagPoint = 0x100;
constexpr uint64_t kSamplerMagAnisotropic = 0x200;
constexpr uint64_t kSamplerMagMask = 0x300;
constexpr uint64_t kSamplerMipPoint = 0x400;
constexpr uint64_t kSamplerPoint = kSamplerMinPoint | kSamplerMagPoint | kSamplerMipPoint;
constexpr uint64_t kSamplerCompareMask = 0xF0000;
constexpr uint64_t kSamplerBorderColorShift = 24;
constexpr uint64_t kSamplerBorderColorMask = 0x0F000000;
constexpr uint32_t kSamplerUseTextureFlags = 0xFFFFFFFF;  // setTexture: use the texture's own flags

// Texture creation flags (upper bits).
constexpr uint64_t kTextureNone = 0;
constexpr uint64_t kTextureRenderTarget = 0x0000001000000000ull;
constexpr uint64_t kTextureSrgb = 0x0000200000000000ull;
constexpr uint64_t kTextureBlitDst = 0x0000400000000000ull;
constexpr uint64_t kTextureReadBack = 0x0000800000000000ull;

// Capability bits (Caps::supported).
constexpr uint64_t kCapsTextureBlit = 0x1;
constexpr uint64_t kCapsTextureReadBack = 0x2;
constexpr uint64_t kCapsInstancing = 0x4;
constexpr uint64_t kCapsIndex32 = 0x8;
constexpr uint64_t kCapsTexture3D = 0x10;
constexpr uint64_t kCapsCompute = 0x20;

// Per-format capability bits (Caps::formats).
constexpr uint16_t kCapsFormatTexture2D = 0x1;
constexpr uint16_t kCapsFormatTexture3D = 0x2;
constexpr uint16_t kCapsFormatTextureCube = 0x4;
constexpr uint16_t kCapsFormatFrameBuffer = 0x8;
constexpr uint16_t kCapsFormatMsaa = 0x10;

// ---- Formats and layouts -------------------------------------------------------------------------

enum class TextureFormat : uint8_t {
    BC1,  // DXT1
    BC2,  // DXT3
    BC3,  // DXT5
    BC4,  // one channel
    BC5,  // two channels
    BC6H,
    BC7,
    Unknown,  // separates the compressed formats from the others
    R8,
    RG8,
    RGBA8,
    BGRA8,
    R16F,
    RG16F,
    RGBA16F,
    R32F,
    RGBA32F,
    UnknownDepth,  // separates the colour formats from the depth formats
    D16,
    D24,
    D24S8,
    D32,
    D32F,
    Count
};

bool isCompressed(TextureFormat format);
bool isDepth(TextureFormat format);
// Bits per texel (per block texel for compressed formats), 0 for Unknown.
uint32_t bitsPerPixel(TextureFormat format);
const char* formatName(TextureFormat format);

struct TextureInfo {
    TextureFormat format = TextureFormat::Unknown;
    uint32_t storageSize = 0;
    uint16_t width = 0, height = 0, depth = 0;
    uint16_t numLayers = 0;
    uint8_t numMips = 0;
    uint8_t bitsPerPixel = 0;
    bool cubeMap = false;
};

// Fills `info` for a texture of these dimensions (storage size of every layer, face and mip).
void calcTextureSize(TextureInfo& info, uint16_t width, uint16_t height, uint16_t depth, bool cubeMap, bool hasMips,
                     uint16_t numLayers, TextureFormat format);

enum class Attrib : uint8_t {
    Position,
    Normal,
    Tangent,
    Bitangent,
    Color0,
    Color1,
    Color2,
    Color3,
    Indices,
    Weight,
    TexCoord0,
    TexCoord1,
    TexCoord2,
    TexCoord3,
    TexCoord4,
    TexCoord5,
    TexCoord6,
    TexCoord7,
    Count
};

enum class AttribType : uint8_t { Uint8, Uint10, Int8, Int16, Uint16, Int32, Uint32, Half, Float, Count };

// Shader-side name of an attribute ("a_position", "a_texcoord7", …).
const char* attribName(Attrib attrib);
// Serialised ids of mesh files. from*Id return false for an unknown id.
uint16_t attribToId(Attrib attrib);
bool attribFromId(uint16_t id, Attrib& attrib);
uint16_t attribTypeToId(AttribType type);
bool attribTypeFromId(uint16_t id, AttribType& type);
uint32_t attribTypeSize(AttribType type, uint8_t num);

class VertexLayout {
public:
    VertexLayout() { begin(); }
    VertexLayout& begin();
    VertexLayout& add(Attrib attrib, uint8_t num, AttribType type, bool normalized = false, bool asInt = false);
    VertexLayout& skip(uint8_t bytes);
    void end();

    bool has(Attrib attrib) const { return offsets_[size_t(attrib)] != kAbsent; }
    uint16_t offset(Attrib attrib) const { return offsets_[size_t(attrib)]; }
    uint16_t stride() const { return stride_; }
    void decode(Attrib attrib, uint8_t& num, AttribType& type, bool& normalized, bool& asInt) const;
    // The attributes in the order they were added.
    const std::vector<Attrib>& attributes() const { return order_; }
    uint32_t hash() const { return hash_; }

    // Reads a serialised layout (u8 count, u16 stride, per attribute u16 offset, u16 id, u8 num,
    // u16 type id, u8 normalised, u8 as-integer); attributes with unknown ids are skipped. Returns the
    // number of bytes consumed, 0 when the data is too short.
    size_t read(const void* data, size_t size);

private:
    static constexpr uint16_t kAbsent = 0xFFFF;
    struct Element {
        uint8_t num = 0;
        AttribType type = AttribType::Float;
        bool normalized = false;
        bool asInt = false;
    };
    uint16_t stride_ = 0;
    uint32_t hash_ = 0;
    uint16_t offsets_[size_t(Attrib::Count)];
    Element elements_[size_t(Attrib::Count)];
    std::vector<Attrib> order_;
};

// ---- Memory --------------------------------------------------------------------------------------

using ReleaseFn = void (*)(void* data, void* userData);

// Memory handed to a create or update call. Every Memory passed to the kit is consumed by it: copied or
// allocated memory is freed, referenced memory gets its release callback, once the kit has used it
// (on the application thread at the frame, or at once when the call is rejected).
struct Memory {
    uint8_t* data = nullptr;
    uint32_t size = 0;
};

const Memory* alloc(uint32_t size);
const Memory* copy(const void* data, uint32_t size);
const Memory* makeRef(const void* data, uint32_t size, ReleaseFn release = nullptr, void* userData = nullptr);
// Frees a Memory that was never handed to the kit.
void release(const Memory* memory);

// ---- Messages (any thread) -----------------------------------------------------------------------

// What the kit reports: the GL driver's log of a shader that does not compile or a program that does
// not link (Error), and calls it refuses as misuse (Warning): a view id past the last view, a stream or
// texture stage out of range, a handle that is not alive. A refused call still does nothing, as
// documented at each call; the message says why.
enum class MessageLevel : uint8_t { Warning, Error };
using MessageFn = void (*)(MessageLevel level, const char* text);
// Sets where messages go; null restores the default, which writes them to standard error. May be called
// at any time, also before init; the handler is called on whichever thread made the refused call (the
// application thread for GL logs) and must be thread-safe.
void setMessageHandler(MessageFn handler);

// ---- Initialisation ------------------------------------------------------------------------------

struct Init {
    RendererType type = RendererType::OpenGL;
    uint16_t width = 1280;
    uint16_t height = 720;
    uint32_t resetFlags = kResetNone;
    // OpenGL: presents the back buffer at the end of every frame (the platform layer's swap).
    std::function<void()> swapBuffers;
    // OpenGL: the size in pixels of the window's drawable, asked once a frame on the kit's thread. When it
    // equals the kit's size the frame is drawn straight into the window; otherwise it is drawn off-screen
    // and scaled to the window. Without it the window is taken to have the kit's size.
    std::function<void(uint32_t& width, uint32_t& height)> windowSize;
    // The transient budget of one frame, in bytes.
    uint32_t transientVertexBufferSize = 6u << 20;
    uint32_t transientIndexBufferSize = 2u << 20;
    // OpenGL, for measuring what the kit saves the frame: texture reads carried out within the frame
    // that asks for them, the application waiting for the GPU to get there; and every view timed with
    // the statistics overlay hidden too.
    bool readsWaitForTheGpu = false;
    bool timeViewsAlways = false;
};

// OpenGL: the GL context must be current on the calling thread. Returns false when the backend cannot
// start (no context, GL older than 4.5); the kit is then not initialised.
bool init(const Init& init);
// Carries out everything recorded, destroys whatever is still alive, releases the backend.
void shutdown();
bool isInitialized();

// Takes effect at the next frame.
void reset(uint16_t width, uint16_t height, uint32_t flags = kResetNone);
void setDebug(uint32_t debugFlags);
// Lines of the application's own for the statistics overlay (kDebugStats), below the kit's figures: at
// most kStatsTextSize - 1 characters, a line break between lines; empty for none. Takes effect at the
// next frame.
constexpr size_t kStatsTextSize = 64;
void setStatsText(const char* text);

struct Caps {
    RendererType rendererType = RendererType::Null;
    uint64_t supported = 0;
    uint16_t formats[size_t(TextureFormat::Count)] = {};
    uint32_t maxTextureSize = 0;
    uint32_t maxDrawCalls = 0;
    uint16_t maxViews = kMaxViews;
    uint16_t maxFrameBufferAttachments = 0;
    uint32_t transientVertexBufferSize = 0;
    uint32_t transientIndexBufferSize = 0;
    bool originBottomLeft = true;  // row 0 of a render target or read-back is the bottom row
    bool homogeneousDepth = true;  // clip-space depth −1 … 1
    // OpenGL: the driver's renderer string (GL_RENDERER), cut to fit; empty for the null backend.
    char deviceName[kDeviceNameSize] = {};
    // The GPU is the processor itself (Mesa's llvmpipe or softpipe): every sample costs the frame.
    bool softwareRenderer = false;
};
const Caps* getCaps();
RendererType getRendererType();

struct Stats {
    int64_t cpuTimeFrame = 0;   // nanoseconds between the last two frame calls
    int64_t cpuTimeSubmit = 0;  // nanoseconds the backend spent carrying out the last frame
    uint32_t numDraw = 0;
    uint32_t numBlit = 0;
    uint32_t numViewsDrawn = 0;
    uint32_t transientVbUsed = 0;
    uint32_t transientIbUsed = 0;
    uint16_t width = 0, height = 0;
    uint16_t numShaders = 0, numPrograms = 0, numTextures = 0, numFrameBuffers = 0;
    uint16_t numVertexBuffers = 0, numIndexBuffers = 0, numDynamicVertexBuffers = 0;
    uint16_t numDynamicIndexBuffers = 0, numUniforms = 0;
    // The GPU time of each view in nanoseconds, from timer queries: the latest frame whose results were
    // ready (a few frames back), so reading them never stalls. Bit v of gpuTimedViews says whether view v
    // was measured; a backend without timers (the null one) measures none, and views are measured only
    // while the statistics overlay is on (kDebugStats), since the queries slow the frame.
    int64_t gpuTimeView[kMaxViews] = {};
    uint32_t gpuTimedViews = 0;
    // The names given with setViewName, for the statistics overlay.
    char viewName[kMaxViews][kViewNameSize] = {};
};
// The figures of the last completed frame.
const Stats* getStats();

// Ends the frame: carries out the recorded creations and updates, runs the views 0 … kMaxViews − 1 in id
// order, carries out read-backs and destructions, presents, and returns the new frame number (one more
// than the previous one; the first frame returns 1).
uint32_t frame();

// ---- Resources (any thread) ----------------------------------------------------------------------

// Creates a shader from a compiled shader binary (first byte 'V', 'F' or 'C'). Invalid handle when the
// binary is not one the kit accepts (wrong magic, truncated, unsupported version).
ShaderHandle createShader(const Memory* memory);
// Links two shaders. The shaders are not taken over unless destroyShaders is set. Invalid handle when
// a shader handle is invalid or the stages do not form a vertex + fragment pair. A program whose GLSL
// fails to compile or link on the GPU stays valid as a handle but draws nothing.
ProgramHandle createProgram(ShaderHandle vertex, ShaderHandle fragment, bool destroyShaders = false);

VertexBufferHandle createVertexBuffer(const Memory* memory, const VertexLayout& layout, uint16_t flags = kBufferNone);
IndexBufferHandle createIndexBuffer(const Memory* memory, uint16_t flags = kBufferNone);
DynamicVertexBufferHandle createDynamicVertexBuffer(uint32_t numVertices, const VertexLayout& layout,
                                                    uint16_t flags = kBufferNone);
DynamicVertexBufferHandle createDynamicVertexBuffer(const Memory* memory, const VertexLayout& layout,
                                                    uint16_t flags = kBufferNone);
DynamicIndexBufferHandle createDynamicIndexBuffer(uint32_t numIndices, uint16_t flags = kBufferNone);
DynamicIndexBufferHandle createDynamicIndexBuffer(const Memory* memory, uint16_t flags = kBufferNone);
// A literal count (createDynamicVertexBuffer(0, layout, kBufferAllowResize)) picks the count form.
inline DynamicVertexBufferHandle createDynamicVertexBuffer(int numVertices, const VertexLayout& layout,
                                                           uint16_t flags = kBufferNone) {
    return createDynamicVertexBuffer(uint32_t(numVertices < 0 ? 0 : numVertices), layout, flags);
}
inline DynamicIndexBufferHandle createDynamicIndexBuffer(int numIndices, uint16_t flags = kBufferNone) {
    return createDynamicIndexBuffer(uint32_t(numIndices < 0 ? 0 : numIndices), flags);
}
// Writes at startVertex; with kBufferAllowResize the buffer grows to hold the data, otherwise data past
// the end is dropped.
void update(DynamicVertexBufferHandle handle, uint32_t startVertex, const Memory* memory);
void update(DynamicIndexBufferHandle handle, uint32_t startIndex, const Memory* memory);

// Textures. `memory` may be null (contents undefined until updated). Invalid handle for a zero size or
// an unknown format.
TextureHandle createTexture2D(uint16_t width, uint16_t height, bool hasMips, uint16_t numLayers, TextureFormat format,
                              uint64_t flags = kTextureNone, const Memory* memory = nullptr);
TextureHandle createTexture3D(uint16_t width, uint16_t height, uint16_t depth, bool hasMips, TextureFormat format,
                              uint64_t flags = kTextureNone, const Memory* memory = nullptr);
TextureHandle createTextureCube(uint16_t size, bool hasMips, uint16_t numLayers, TextureFormat format,
                                uint64_t flags = kTextureNone, const Memory* memory = nullptr);
// pitch 0xFFFF = tightly packed rows.
void updateTexture2D(TextureHandle handle, uint16_t layer, uint8_t mip, uint16_t x, uint16_t y, uint16_t width,
                     uint16_t height, const Memory* memory, uint16_t pitch = 0xFFFF);
// The information recorded at creation (zeroed for an invalid handle).
TextureInfo getTextureInfo(TextureHandle handle);

// A frame buffer from textures; the first depth-format texture is the depth attachment, the others are
// colour attachments in order.
FrameBufferHandle createFrameBuffer(uint8_t num, const TextureHandle* textures, bool destroyTextures = false);

enum class UniformType : uint8_t { Sampler, Vec4, Mat3, Mat4, Count };
// Uniforms are shared by name: creating an existing name returns the same handle and counts a
// reference; destroy drops one.
UniformHandle createUniform(const char* name, UniformType type, uint16_t num = 1);

void destroy(ShaderHandle handle);
void destroy(ProgramHandle handle);
void destroy(VertexBufferHandle handle);
void destroy(IndexBufferHandle handle);
void destroy(DynamicVertexBufferHandle handle);
void destroy(DynamicIndexBufferHandle handle);
void destroy(TextureHandle handle);
void destroy(FrameBufferHandle handle);
void destroy(UniformHandle handle);

// ---- Views (application thread) ------------------------------------------------------------------

enum class ViewMode : uint8_t { Default, Sequential, DepthAscending, DepthDescending };

// Colour is RGBA with red in the top byte.
void setViewClear(ViewId view, uint16_t flags, uint32_t rgba = 0x000000FF, float depth = 1.0f, uint8_t stencil = 0);
// Pixels, origin at the top left of the target.
void setViewRect(ViewId view, uint16_t x, uint16_t y, uint16_t width, uint16_t height);
// Column-major 4×4 matrices; null keeps identity.
void setViewTransform(ViewId view, const float* viewMatrix, const float* projMatrix);
// An invalid handle draws into the back buffer.
void setViewFrameBuffer(ViewId view, FrameBufferHandle handle);
void setViewMode(ViewId view, ViewMode mode);
// A back-buffer view drawn after multisampling is resolved, into the single-sampled image that is
// presented: for screen-space layers (user interface, cursor) that neither test the scene's depth nor
// need their own edges multisampled. They cost a multisampled target twice their pixels otherwise.
// Every such view must come after the multisampled views (a later multisampled view would resolve
// over it). Without multisampling the flag changes nothing.
void setViewAfterResolve(ViewId view, bool afterResolve);
// A name for the statistics overlay (cut to kViewNameSize - 1 characters).
void setViewName(ViewId view, const char* name);
// Makes the view run (and clear) this frame even without draws.
void touch(ViewId view);

// ---- Draws (application thread) ------------------------------------------------------------------

struct TransientVertexBuffer {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t startVertex = 0;
    uint16_t stride = 0;
    uint32_t offset = 0;            // byte offset in the frame's transient vertex memory
    uint16_t layoutIndex = 0xFFFF;  // the kit's own bookkeeping
};

struct TransientIndexBuffer {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t startIndex = 0;
    bool isIndex16 = true;
};

// How many of `num` vertices (indices) the transient budget left in this frame can take.
uint32_t getAvailTransientVertexBuffer(uint32_t num, const VertexLayout& layout);
uint32_t getAvailTransientIndexBuffer(uint32_t num, bool index32 = false);
// Returns false (and an empty buffer) when the budget cannot take all of it. The layout is copied.
bool allocTransientVertexBuffer(TransientVertexBuffer* buffer, uint32_t num, const VertexLayout& layout);
bool allocTransientIndexBuffer(TransientIndexBuffer* buffer, uint32_t num, bool index32 = false);

// The render state of the next draw; rgba is the blend factor colour.
void setState(uint64_t state, uint32_t rgba = 0);
// Copies `num` matrices (u_model[]); returns the index in the frame's matrix cache.
uint32_t setTransform(const float* matrix, uint16_t num = 1);
void setUniform(UniformHandle handle, const void* value, uint16_t num = 1);
void setVertexBuffer(uint8_t stream, VertexBufferHandle handle, uint32_t startVertex = 0,
                     uint32_t numVertices = UINT32_MAX);
void setVertexBuffer(uint8_t stream, DynamicVertexBufferHandle handle, uint32_t startVertex = 0,
                     uint32_t numVertices = UINT32_MAX);
void setVertexBuffer(uint8_t stream, const TransientVertexBuffer* buffer, uint32_t startVertex = 0,
                     uint32_t numVertices = UINT32_MAX);
void setIndexBuffer(IndexBufferHandle handle, uint32_t firstIndex = 0, uint32_t numIndices = UINT32_MAX);
void setIndexBuffer(DynamicIndexBufferHandle handle, uint32_t firstIndex = 0, uint32_t numIndices = UINT32_MAX);
void setIndexBuffer(const TransientIndexBuffer* buffer, uint32_t firstIndex = 0, uint32_t numIndices = UINT32_MAX);
// Instance data: the buffer's vertices are the instances; i_data0 reads bytes 0-15 of each, i_data1
// bytes 16-31, and so on up to i_data11 (bytes 176-191).
void setInstanceDataBuffer(DynamicVertexBufferHandle handle, uint32_t startInstance, uint32_t numInstances);
void setInstanceCount(uint32_t numInstances);
// Binds the texture to `stage` through the sampler uniform; flags kSamplerUseTextureFlags keep the
// texture's own sampler flags.
void setTexture(uint8_t stage, UniformHandle sampler, TextureHandle handle, uint32_t flags = kSamplerUseTextureFlags);
// Scissor in view pixels (origin at the top left); a zero size turns it off.
void setScissor(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
// Records the draw. Unless preserveState is set, the bound state (render state, transform, uniforms,
// buffers, textures, scissor) is reset to the defaults afterwards.
void submit(ViewId view, ProgramHandle program, uint32_t depth = 0, bool preserveState = false);
// Drops whatever has been bound since the last submit.
void discard();

// Copies a region of `src` into `dst` when the view runs (before its draws). Width/height 0xFFFF = to
// the end of the source.
void blit(ViewId view, TextureHandle dst, uint16_t dstX, uint16_t dstY, TextureHandle src, uint16_t srcX = 0,
          uint16_t srcY = 0, uint16_t width = 0xFFFF, uint16_t height = 0xFFFF);
void blit(ViewId view, TextureHandle dst, uint8_t dstMip, uint16_t dstX, uint16_t dstY, uint16_t dstZ,
          TextureHandle src, uint8_t srcMip, uint16_t srcX, uint16_t srcY, uint16_t srcZ, uint16_t width,
          uint16_t height, uint16_t depth);

// Reads a texture (created with kTextureReadBack or as a render target) into `data`, which must hold
// the mip level (width × height × bits per pixel / 8 bytes) and stay valid until the data has arrived.
// Returns the number of the frame that starts the read (0 when the request is rejected); the data
// arrives with that frame or, on a GPU, with a later one, once the GPU has got there: see readArrived.
uint32_t readTexture(TextureHandle handle, void* data, uint8_t mip = 0);
// Whether the texture reads started by frame `frame` (the number readTexture returned) have arrived.
bool readArrived(uint32_t frame);
// Reads the back buffer as RGBA8, rows top to bottom (width × height × 4 bytes at the size in force), by
// the time kit::frame has returned the number this returns: the application waits for the GPU.
uint32_t readBackBuffer(void* data, uint32_t size);

}  // namespace kit
