#pragma once

// Internal to the kit: the frame record built by the application thread and the backend interface that
// carries it out.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kit/HandleTable.h"
#include "kit/Recording.h"
#include "kit/ShaderBinary.h"
#include "kit/kit.h"

namespace kit::detail {

struct MemoryBlock : Memory {
    ReleaseFn releaseFn = nullptr;
    void* userData = nullptr;
    bool owned = false;
};

void freeMemory(const Memory* memory);

// Hands a message to the handler set with kit::setMessageHandler (printf-style).
void report(MessageLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

enum class Kind : uint8_t {
    Shader,
    Program,
    VertexBuffer,
    IndexBuffer,
    DynamicVertexBuffer,
    DynamicIndexBuffer,
    Texture,
    FrameBuffer,
    Uniform,
    Count
};

constexpr uint32_t kKindCapacity[size_t(Kind::Count)] = {
    1024,  // shaders
    512,   // programs
    4096,  // vertex buffers
    4096,  // index buffers
    4096,  // dynamic vertex buffers
    4096,  // dynamic index buffers
    4096,  // textures
    128,   // frame buffers
    512,   // uniforms
};

// A backend keeps one table of buffers for each of the four buffer kinds; the table a kind's handles
// index.
constexpr size_t kBufferKindCount = 4;
inline size_t bufferSlot(Kind kind) {
    switch (kind) {
        case Kind::VertexBuffer: return 0;
        case Kind::IndexBuffer: return 1;
        case Kind::DynamicVertexBuffer: return 2;
        default: return 3;
    }
}

// The table of a kind's objects, one entry for each of its handles.
template <class T, Kind K>
using KindTable = HandleTable<T, kKindCapacity[size_t(K)]>;
// The four buffer kinds' tables (see bufferSlot) are alike: each holds the largest buffer capacity.
constexpr uint32_t kBufferCapacity =
    std::max({kKindCapacity[size_t(Kind::VertexBuffer)], kKindCapacity[size_t(Kind::IndexBuffer)],
              kKindCapacity[size_t(Kind::DynamicVertexBuffer)], kKindCapacity[size_t(Kind::DynamicIndexBuffer)]});
template <class T>
using BufferTables = HandleTable<T, kBufferCapacity>[kBufferKindCount];

constexpr uint8_t kMaxStreams = 4;
constexpr uint8_t kMaxTextureStages = 8;
// i_data0 to i_data11: up to 192 bytes of instance data.
constexpr uint8_t kMaxInstanceInputs = 12;

struct TextureDesc {
    uint16_t width = 0, height = 0, depth = 1;
    uint16_t numLayers = 1;
    uint8_t numMips = 1;
    bool cubeMap = false;
    TextureFormat format = TextureFormat::Unknown;
    uint64_t flags = 0;
};

struct TextureRegion {
    uint16_t layer = 0;
    uint8_t mip = 0;
    uint16_t x = 0, y = 0, width = 0, height = 0;
    uint16_t pitch = 0xFFFF;
};

// One recorded resource operation, carried out by the application thread at the frame.
struct Command {
    enum class Type : uint8_t { Create, Update, Destroy };
    Type type = Type::Create;
    Kind kind = Kind::Shader;
    uint16_t handle = kInvalidHandle;
    const Memory* memory = nullptr;
    std::shared_ptr<const ShaderBinary> shader;
    uint16_t shaders[2] = {kInvalidHandle, kInvalidHandle};  // programs
    VertexLayout layout;
    uint16_t flags = 0;
    uint32_t size = 0;     // dynamic buffers: initial size in bytes; updates: byte offset
    TextureDesc texture;   // textures
    TextureRegion region;  // texture updates
    std::vector<uint16_t> attachments;
    std::string name;  // uniforms
    UniformType uniformType = UniformType::Vec4;
    uint16_t num = 1;
};

struct ViewState {
    uint16_t clearFlags = 0;
    uint32_t clearRgba = 0x000000FF;
    float clearDepth = 1.0f;
    uint8_t clearStencil = 0;
    uint16_t rect[4] = {0, 0, 0, 0};  // width 0 = the whole target
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float proj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint16_t frameBuffer = kInvalidHandle;
    ViewMode mode = ViewMode::Default;
    bool afterResolve = false;
    char name[kViewNameSize] = {};
};

struct StreamRef {
    RecordedStream::Kind kind = RecordedStream::Kind::None;
    uint16_t handle = kInvalidHandle;
    uint32_t start = 0;  // vertices (transient: byte offset of the allocation plus start × stride)
    uint32_t num = UINT32_MAX;
    uint16_t layout = 0xFFFF;  // transient: index into FrameData::layouts
};

struct IndexRef {
    RecordedStream::Kind kind = RecordedStream::Kind::None;
    uint16_t handle = kInvalidHandle;
    uint32_t first = 0;  // transient: absolute index in the frame's transient index memory
    uint32_t num = UINT32_MAX;
    bool index32 = false;  // transient only; other buffers know their own
};

struct TextureBind {
    uint16_t texture = kInvalidHandle;
    uint16_t sampler = kInvalidHandle;
    uint32_t flags = kSamplerUseTextureFlags;
};

struct UniformUpdate {
    uint16_t handle = kInvalidHandle;
    uint16_t num = 0;     // elements
    uint32_t offset = 0;  // first float in FrameData::uniformData
    uint32_t floats = 0;
};

struct DrawItem {
    uint64_t state = kStateDefault;
    uint32_t rgba = 0;
    uint32_t depth = 0;
    uint16_t view = 0;
    uint16_t program = kInvalidHandle;
    uint8_t numStreams = 0;
    bool touch = false;
    StreamRef streams[kMaxStreams];
    IndexRef index;
    uint16_t instanceBuffer = kInvalidHandle;
    uint32_t instanceStart = 0;
    uint32_t instanceCount = 0;  // 0 = no instancing
    uint32_t transformIndex = 0;
    uint16_t transformCount = 0;  // 0 = identity
    uint32_t uniformBegin = 0, uniformEnd = 0;
    TextureBind textures[kMaxTextureStages];
    uint16_t scissor[4] = {0, 0, 0, 0};
};

struct BlitItem {
    uint16_t view = 0;
    uint16_t dst = kInvalidHandle, src = kInvalidHandle;
    uint8_t dstMip = 0, srcMip = 0;
    uint16_t dstX = 0, dstY = 0, dstZ = 0, srcX = 0, srcY = 0, srcZ = 0;
    uint16_t width = 0xFFFF, height = 0xFFFF, depth = 0xFFFF;
};

struct ReadItem {
    uint16_t texture = kInvalidHandle;  // kInvalidHandle: the back buffer
    uint8_t mip = 0;
    void* data = nullptr;
    uint32_t size = 0;
};

// Leaves the bytes a vector grows by uninitialised: the transient budgets are megabytes that a frame
// writes before it reads, and zeroing them would touch every page at start-up.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using TransientBytes = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

struct FrameData {
    uint32_t frameNumber = 0;  // the number kit::frame will return
    uint16_t width = 0, height = 0;
    uint32_t resetFlags = 0;
    uint32_t debugFlags = 0;
    std::array<char, kStatsTextSize> statsText{};
    std::array<ViewState, kMaxViews> views;
    std::vector<DrawItem> draws;
    std::vector<uint32_t> order;  // draw indices in execution order: views in id order, sorted by mode
    std::vector<BlitItem> blits;
    std::vector<float> matrices;
    std::vector<UniformUpdate> uniformUpdates;
    std::vector<float> uniformData;
    std::vector<VertexLayout> layouts;  // layouts of transient streams
    TransientBytes transientVb;         // sized to the budget; transientVbUsed bytes are in use
    uint32_t transientVbUsed = 0;
    TransientBytes transientIb;
    uint32_t transientIbUsed = 0;
    std::vector<ReadItem> reads;
    std::array<bool, kMaxViews> viewUsed{};
};

struct BackendStats {
    uint32_t numDraw = 0;
    uint32_t numBlit = 0;
    uint32_t numViewsDrawn = 0;
    std::array<int64_t, kMaxViews> gpuTimeView{};
    uint32_t gpuTimedViews = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual bool init(const Init& init, Caps& caps) = 0;
    virtual void shutdown() = 0;
    virtual RendererType type() const = 0;

    virtual void createShader(uint16_t handle, const ShaderBinary& binary) = 0;
    virtual void createProgram(uint16_t handle, uint16_t vertex, uint16_t fragment) = 0;
    // Static and dynamic vertex and index buffers. `memory` may be null (a dynamic buffer of `size` bytes).
    virtual void createBuffer(Kind kind, uint16_t handle, const Memory* memory, uint32_t size,
                              const VertexLayout* layout, uint16_t flags) = 0;
    virtual void updateBuffer(Kind kind, uint16_t handle, uint32_t offset, const Memory* memory) = 0;
    virtual void createTexture(uint16_t handle, const TextureDesc& desc, const Memory* memory) = 0;
    virtual void updateTexture(uint16_t handle, const TextureRegion& region, const Memory* memory) = 0;
    virtual void createFrameBuffer(uint16_t handle, const std::vector<uint16_t>& textures) = 0;
    virtual void createUniform(uint16_t handle, const std::string& name, UniformType type, uint16_t num) = 0;
    virtual void destroy(Kind kind, uint16_t handle) = 0;

    // Runs the views, the read-backs and presents. `resetChanged` when size or reset flags changed.
    virtual void submit(const FrameData& frame, bool resetChanged, const Stats& lastStats, BackendStats& stats) = 0;
    virtual const RecordedFrame* recorded() const { return nullptr; }
    // The frame of the oldest texture read whose data has not arrived yet; 0 when every read has.
    virtual uint32_t oldestPendingRead() const { return 0; }
};

std::unique_ptr<Backend> createNullBackend();
std::unique_ptr<Backend> createGlBackend();

// Number of floats one element of a uniform type takes.
inline uint32_t uniformFloats(UniformType type) {
    switch (type) {
        case UniformType::Sampler: return 1;
        case UniformType::Vec4: return 4;
        case UniformType::Mat3: return 9;
        case UniformType::Mat4: return 16;
        default: return 0;
    }
}

// Bytes of one mip level (all layers and faces excluded).
uint32_t mipSize(TextureFormat format, uint16_t width, uint16_t height, uint16_t depth, uint8_t mip);

}  // namespace kit::detail
