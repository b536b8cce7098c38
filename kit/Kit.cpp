// The kit's front end: handles, the recorded resource work, the frame record and kit::frame.
//
// Sections, in order:
//   Memory           alloc, copy, makeRef and the release of a block
//   The context      handle pools, the lock, recorded commands and the frame being recorded (internal)
//   Initialisation   init, shutdown, reset, setDebug, frame
//   Resources        shaders, programs, buffers, textures, frame buffers, uniforms
//   Views            clear, rectangle, transforms, frame buffer, mode, touch
//   Draws            transient buffers, state, bindings, submit, discard, blits
//   Read-back        readTexture, readArrived, readBackBuffer

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "kit/Internal.h"
#include "kit/Matrix.h"

namespace kit {

// ---- Memory --------------------------------------------------------------------------------------

namespace detail {

// Ends the life of a block made by alloc, copy or makeRef. The downcast holds because those three
// hand out a MemoryBlock behind the Memory pointer; a Memory built any other way must not come
// here. The release function runs before the block is deleted, since the data pointer and user
// data are read from it. Null is accepted, so error paths can pass their argument on unchecked.
void freeMemory(const Memory* memory) {
    if (memory == nullptr) return;
    auto* block = const_cast<MemoryBlock*>(static_cast<const MemoryBlock*>(memory));
    if (block->releaseFn != nullptr) {
        block->releaseFn(block->data, block->userData);
    }
    if (block->owned) {
        delete[] block->data;
    }
    delete block;
}

}  // namespace detail

using namespace detail;

// The bytes are left uninitialised for the caller to fill. A size of 0 still gets one byte of
// storage, while the block reports size 0. Ownership passes to the kit with the call that takes
// the block; a block that is never handed over goes back through release.
const Memory* alloc(uint32_t size) {
    auto* block = new MemoryBlock;
    block->data = new uint8_t[size > 0 ? size : 1];
    block->size = size;
    block->owned = true;
    return block;
}

// With null data the block keeps the requested size but its bytes stay uninitialised, as after
// alloc.
const Memory* copy(const void* data, uint32_t size) {
    const Memory* memory = alloc(size);
    if (size > 0 && data != nullptr) {
        std::memcpy(memory->data, data, size);
    }
    return memory;
}

// Keeps the caller's pointer instead of copying, so the bytes must stay valid and unchanged until
// the release function is called. For recorded work that happens inside frame or shutdown, after
// the backend has been given the data; for a rejected call it happens at once on the calling
// thread. It can run while the context lock is held, so a release function must not call kit
// functions that take that lock.
const Memory* makeRef(const void* data, uint32_t size, ReleaseFn release, void* userData) {
    auto* block = new MemoryBlock;
    block->data = static_cast<uint8_t*>(const_cast<void*>(data));
    block->size = size;
    block->releaseFn = release;
    block->userData = userData;
    return block;
}

void release(const Memory* memory) { freeMemory(memory); }

// Counts real draws: entries that came from a view merely being touched are left out.
uint32_t RecordedFrame::numDraws() const {
    uint32_t n = 0;
    for (const RecordedView& v : views) {
        for (const RecordedDraw& d : v.draws) n += d.touchOnly ? 0 : 1;
    }
    return n;
}

// Linear search returning the first match, or null when the view is not in the recorded frame. The
// pointer refers to an element of `views`, so it lasts no longer than that vector stays unchanged.
const RecordedView* RecordedFrame::findView(ViewId id) const {
    for (const RecordedView& v : views) {
        if (v.id == id) return &v;
    }
    return nullptr;
}

// ---- The context ---------------------------------------------------------------------------------

namespace {

// Dying covers the time between a destroy call and the backend carrying it out in frame. A dying
// handle is refused by new calls but cannot be handed out again, so draws already recorded with it
// still mean the old resource.
enum class SlotState : uint8_t { Free, Alive, Dying };

// Hands out small integer handles for one kind of resource. A handle goes Free, Alive, Dying and
// back to Free; the free list holds exactly the Free ones. It has no lock of its own, so callers
// hold the context mutex.
class HandlePool {
public:
    void init(uint32_t capacity) {
        state_.assign(capacity, SlotState::Free);
        free_.clear();
        // Pushed in descending order because alloc takes from the back: a capacity of 4 stores 3,
        // 2, 1, 0, and the first handle given out is 0.
        for (uint32_t i = capacity; i > 0; --i) free_.push_back(uint16_t(i - 1));
        alive_ = 0;
    }
    // Returns kInvalidHandle when the pool is exhausted. The list works as a stack, so the handle
    // released last is the first to be reused.
    uint16_t alloc() {
        if (free_.empty()) return kInvalidHandle;
        const uint16_t h = free_.back();
        free_.pop_back();
        state_[h] = SlotState::Alive;
        ++alive_;
        return h;
    }
    bool alive(uint16_t h) const { return h < state_.size() && state_[h] == SlotState::Alive; }
    // Alive → dying; false when the handle is not alive (double destroy, stale handle).
    bool kill(uint16_t h) {
        if (!alive(h)) return false;
        state_[h] = SlotState::Dying;
        return true;
    }
    // Second half of a destruction, after kill. The Free test keeps a handle from entering the
    // free list twice, which would give two resources the same handle.
    void release(uint16_t h) {
        if (h < state_.size() && state_[h] != SlotState::Free) {
            state_[h] = SlotState::Free;
            free_.push_back(h);
            --alive_;
        }
    }
    // Includes dying handles, because the count drops in release and not in kill.
    uint16_t count() const { return uint16_t(alive_); }
    uint32_t capacity() const { return uint32_t(state_.size()); }

private:
    std::vector<SlotState> state_;
    std::vector<uint16_t> free_;
    uint32_t alive_ = 0;
};

// `refs` counts createUniform calls that returned this slot for the same name; the uniform dies
// when destroy has been called as many times.
struct UniformSlot {
    std::string name;
    UniformType type = UniformType::Vec4;
    uint16_t num = 1;
    uint32_t refs = 0;
};

// Remembers the attachments on the front-end side, so that destroying the frame buffer can also
// queue its textures when it was created with destroyTextures.
struct FrameBufferSlot {
    std::vector<uint16_t> textures;
    bool destroyTextures = false;
};

// Everything the kit knows between init and shutdown. Resource calls from other threads meet the
// frame through `commands` and the pools under the mutex; views, draws and transient data belong
// to one thread and are touched without it.
struct Context {
    std::unique_ptr<Backend> backend;
    Caps caps;
    Init init;

    // Shared with other threads, guarded by `mutex`.
    std::mutex mutex;
    std::array<HandlePool, size_t(Kind::Count)> pools;
    // Creations, updates and destructions in call order. The list is emptied by frame or shutdown,
    // so a handle is usable in further calls before its backend object exists.
    std::vector<Command> commands;
    std::vector<TextureInfo> textures;
    std::vector<ShaderStage> shaderStages;
    std::vector<FrameBufferSlot> frameBuffers;
    std::vector<UniformSlot> uniforms;
    std::unordered_map<std::string, uint16_t> uniformByName;
    // type << 16 | elements, readable without the lock by setUniform.
    std::unique_ptr<std::atomic<uint32_t>[]> uniformInfo;
    uint16_t width = 0, height = 0;
    uint32_t resetFlags = 0;
    // Starts true so that the first frame passes the initial size and flags to the backend as a
    // change.
    bool resetChanged = true;
    uint32_t debugFlags = 0;
    std::array<char, kStatsTextSize> statsText{};

    // Application thread only.
    FrameData frame;
    std::array<ViewState, kMaxViews> views;
    // The draw being built. The set functions write into it, submit copies it into the frame, and
    // resetDraw returns it to defaults.
    DrawItem draw;
    uint32_t frameNumber = 0;
    Stats stats;
    std::chrono::steady_clock::time_point lastFrame;
    bool haveLastFrame = false;
    std::vector<std::pair<uint64_t, uint32_t>> sortKeys;  // the frame's draw order, reused
};

// Null outside init and shutdown, which is what the public functions test first. It is a plain
// pointer, so init and shutdown must not overlap with any other kit call on another thread.
Context* g = nullptr;

// The caller holds the lock, as other threads append to the same vector.
void push(Command&& command) { g->commands.push_back(std::move(command)); }

// Rejects a memory block that will never reach the backend.
template <class H>
H rejected(const Memory* memory) {
    freeMemory(memory);
    return H{};
}

// Besides restoring defaults, this starts an empty uniform range at the current end of the frame's
// update list. With 7 updates recorded the range becomes 7 to 7, and the next setUniform extends
// it to 7 to 8, so a draw covers just the updates made since the previous reset.
void resetDraw() {
    Context& c = *g;
    c.draw = DrawItem{};
    c.draw.uniformBegin = c.draw.uniformEnd = uint32_t(c.frame.uniformUpdates.size());
}

// Carries out one recorded command on the thread that calls frame or shutdown. Destructions are
// not run here but collected, so the caller can place them after the draws. The collected pointers
// refer to elements of the caller's vector, which must not be resized while they are in use.
void runCommand(Command& command, std::vector<Command*>& destroys) {
    Backend& b = *g->backend;
    switch (command.type) {
        case Command::Type::Create:
            switch (command.kind) {
                case Kind::Shader: b.createShader(command.handle, *command.shader); break;
                case Kind::Program: b.createProgram(command.handle, command.shaders[0], command.shaders[1]); break;
                case Kind::VertexBuffer:
                case Kind::IndexBuffer:
                case Kind::DynamicVertexBuffer:
                case Kind::DynamicIndexBuffer:
                    b.createBuffer(command.kind, command.handle, command.memory, command.size,
                                   (command.kind == Kind::VertexBuffer || command.kind == Kind::DynamicVertexBuffer)
                                       ? &command.layout
                                       : nullptr,
                                   command.flags);
                    break;
                case Kind::Texture: b.createTexture(command.handle, command.texture, command.memory); break;
                case Kind::FrameBuffer: b.createFrameBuffer(command.handle, command.attachments); break;
                case Kind::Uniform:
                    b.createUniform(command.handle, command.name, command.uniformType, command.num);
                    break;
                default: break;
            }
            break;
        case Command::Type::Update:
            if (command.kind == Kind::Texture) {
                b.updateTexture(command.handle, command.region, command.memory);
            } else {
                // For an update, `size` holds the first vertex or index to replace, not a byte
                // count as it does for a creation.
                b.updateBuffer(command.kind, command.handle, command.size, command.memory);
            }
            break;
        case Command::Type::Destroy: destroys.push_back(&command); break;
    }
    // The block ends here for every command type, so the backend has to finish with the bytes, or
    // copy them, before its call returns. Clearing the pointer keeps the command from referring to
    // a freed block.
    freeMemory(command.memory);
    command.memory = nullptr;
}

// The names are indexed by the enum value, so their order has to follow Kind, and a new kind needs
// a name at its own position.
const char* kindName(Kind kind) {
    static constexpr const char* kNames[size_t(Kind::Count)] = {
        "shader",  "program",      "vertex buffer", "index buffer", "dynamic vertex buffer", "dynamic index buffer",
        "texture", "frame buffer", "uniform"};
    return kNames[size_t(kind)];
}

// False, with a message naming the call, for a view id past the last view.
bool viewInRange(ViewId view, const char* call) {
    if (view < kMaxViews) return true;
    report(MessageLevel::Warning, "%s: view %u is past the last view (%u); ignored", call, unsigned(view),
           unsigned(kMaxViews - 1));
    return false;
}

// False, with a message naming the call, for an index at or past `limit` (streams, texture stages).
bool indexInRange(uint32_t index, uint32_t limit, const char* what, const char* call) {
    if (index < limit) return true;
    report(MessageLevel::Warning, "%s: %s %u is out of range (%u of them); ignored", call, what, unsigned(index),
           unsigned(limit));
    return false;
}

// Queues the destruction of an alive handle; the caller holds the lock.
void killLocked(Kind kind, uint16_t handle) {
    Context& c = *g;
    // kill fails for a handle that is not alive, which makes a repeated call harmless and queues
    // at most one Destroy per handle lifetime.
    if (!c.pools[size_t(kind)].kill(handle)) return;
    Command command;
    command.type = Command::Type::Destroy;
    command.kind = kind;
    command.handle = handle;
    push(std::move(command));
    if (kind == Kind::FrameBuffer) {
        FrameBufferSlot& slot = c.frameBuffers[handle];
        if (slot.destroyTextures) {
            // The recursion goes one level deep, since a texture owns nothing further. A texture
            // that is already dying is skipped by the test at the top.
            for (uint16_t t : slot.textures) killLocked(Kind::Texture, t);
        }
    } else if (kind == Kind::Uniform) {
        UniformSlot& slot = c.uniforms[handle];
        auto it = c.uniformByName.find(slot.name);
        // The name is given up at once, not when the backend lets go, so a createUniform with the
        // same name gets a fresh handle instead of joining the dying one. The comparison protects
        // an entry that belongs to another handle.
        if (it != c.uniformByName.end() && it->second == handle) c.uniformByName.erase(it);
    }
}

// Shared body of the destroy overloads. An invalid handle is ignored silently, so callers may
// destroy handles whose creation failed, while a handle that is not alive is reported.
void destroyHandle(Kind kind, uint16_t handle) {
    if (g == nullptr || handle == kInvalidHandle) return;
    std::lock_guard lock(g->mutex);
    if (!g->pools[size_t(kind)].alive(handle)) {
        report(MessageLevel::Warning, "destroy: %s handle %u is not alive (destroyed twice or never created); ignored",
               kindName(kind), unsigned(handle));
        return;
    }
    if (kind == Kind::Uniform) {
        UniformSlot& slot = g->uniforms[handle];
        // A uniform created twice under one name has refs 2: the first destroy lowers it to 1 and
        // returns, the second falls through and queues the destruction.
        if (slot.refs > 1) {
            --slot.refs;
            return;
        }
    }
    killLocked(kind, handle);
}

// Frees the handles whose destruction the backend has carried out; the caller holds the lock.
void releaseLocked(Kind kind, uint16_t handle) {
    Context& c = *g;
    c.pools[size_t(kind)].release(handle);
    if (kind == Kind::Texture) {
        c.textures[handle] = TextureInfo{};
    } else if (kind == Kind::FrameBuffer) {
        c.frameBuffers[handle] = FrameBufferSlot{};
    } else if (kind == Kind::Uniform) {
        c.uniforms[handle] = UniformSlot{};
        // Zero means no declared elements, which makes setUniform ignore a stale handle.
        c.uniformInfo[handle].store(0, std::memory_order_release);
    }
}

// Shared body of the buffer creations. It takes over `memory` whatever the outcome: the block goes
// into the command or is freed before returning. The command keeps its default type, which has to
// be Create.
uint16_t createBufferHandle(Kind kind, const Memory* memory, uint32_t size, const VertexLayout* layout,
                            uint16_t flags) {
    if (g == nullptr) {
        freeMemory(memory);
        return kInvalidHandle;
    }
    // A layout without attributes has stride 0 and could not describe any vertex, so it is refused
    // before a handle is used up.
    if (layout != nullptr && layout->stride() == 0) {
        freeMemory(memory);
        return kInvalidHandle;
    }
    std::lock_guard lock(g->mutex);
    const uint16_t handle = g->pools[size_t(kind)].alloc();
    if (handle == kInvalidHandle) {
        freeMemory(memory);
        return kInvalidHandle;
    }
    Command command;
    command.kind = kind;
    command.handle = handle;
    command.memory = memory;
    // Given data decides the byte size; the `size` argument counts just for a buffer created
    // empty.
    command.size = memory != nullptr ? memory->size : size;
    if (layout != nullptr) command.layout = *layout;
    command.flags = flags;
    push(std::move(command));
    return handle;
}

// `offset` is a vertex or index number, stored unconverted in the command. As in the creations,
// the block is consumed on every path, here silently when the handle is not alive.
void updateBufferHandle(Kind kind, uint16_t handle, uint32_t offset, const Memory* memory) {
    if (g == nullptr || memory == nullptr) {
        freeMemory(memory);
        return;
    }
    std::lock_guard lock(g->mutex);
    if (!g->pools[size_t(kind)].alive(handle)) {
        freeMemory(memory);
        return;
    }
    Command command;
    command.type = Command::Type::Update;
    command.kind = kind;
    command.handle = handle;
    command.memory = memory;
    command.size = offset;
    push(std::move(command));
}

// Common end of the 2D, 3D and cube creations, which differ in the description they fill in. Null
// memory is allowed and creates a texture without initial contents; a rejected call frees the
// block.
TextureHandle createTexture(const TextureDesc& desc, bool hasMips, const Memory* memory) {
    if (g == nullptr || desc.width == 0 || desc.height == 0 || desc.depth == 0 || desc.format >= TextureFormat::Count ||
        desc.format == TextureFormat::Unknown || desc.format == TextureFormat::UnknownDepth) {
        return rejected<TextureHandle>(memory);
    }
    TextureInfo info;
    calcTextureSize(info, desc.width, desc.height, desc.depth, desc.cubeMap, hasMips, desc.numLayers, desc.format);
    if (memory != nullptr && memory->size < info.storageSize) {
        return rejected<TextureHandle>(memory);  // not enough data for what it claims to be
    }
    std::lock_guard lock(g->mutex);
    const uint16_t handle = g->pools[size_t(Kind::Texture)].alloc();
    if (handle == kInvalidHandle) return rejected<TextureHandle>(memory);
    // Stored while recording, so getTextureInfo, updateTexture2D and readTexture can answer before
    // the backend has created anything.
    g->textures[handle] = info;
    Command command;
    command.kind = Kind::Texture;
    command.handle = handle;
    command.memory = memory;
    command.texture = desc;
    // The backend gets the mip and layer counts that calcTextureSize worked out, so that its
    // texture agrees with the stored info that later range checks rely on.
    command.texture.numMips = info.numMips;
    command.texture.numLayers = info.numLayers;
    push(std::move(command));
    return TextureHandle{handle};
}

// Rounds up to a multiple and leaves exact multiples alone: 20 with alignment 16 gives 35 / 16 *
// 16 = 32, and 32 stays 32. The alignment must not be 0.
uint32_t alignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Returns the layout's position in this frame's list, adding it when no entry has the same hash
// and stride. The list is emptied at the end of frame, so an index means nothing after that.
uint16_t transientLayoutIndex(const VertexLayout& layout) {
    std::vector<VertexLayout>& layouts = g->frame.layouts;
    for (size_t i = 0; i < layouts.size(); ++i) {
        if (layouts[i].hash() == layout.hash() && layouts[i].stride() == layout.stride()) return uint16_t(i);
    }
    layouts.push_back(layout);
    return uint16_t(layouts.size() - 1);
}

}  // namespace

// ---- Initialisation ------------------------------------------------------------------------------

bool init(const Init& initData) {
    if (g != nullptr) return false;
    auto context = std::make_unique<Context>();
    context->backend = initData.type == RendererType::Null ? createNullBackend() : createGlBackend();
    if (initData.type != RendererType::Null && initData.type != RendererType::OpenGL) return false;
    context->init = initData;
    Caps caps;
    // The requested transient sizes go in as starting values; the backend receives the caps and
    // can fill in the rest.
    caps.transientVertexBufferSize = initData.transientVertexBufferSize;
    caps.transientIndexBufferSize = initData.transientIndexBufferSize;
    if (!context->backend->init(initData, caps)) return false;
    caps.maxViews = kMaxViews;
    caps.maxDrawCalls = 65535;
    context->caps = caps;
    for (size_t k = 0; k < size_t(Kind::Count); ++k) context->pools[k].init(kKindCapacity[k]);
    context->textures.resize(kKindCapacity[size_t(Kind::Texture)]);
    context->shaderStages.resize(kKindCapacity[size_t(Kind::Shader)]);
    context->frameBuffers.resize(kKindCapacity[size_t(Kind::FrameBuffer)]);
    context->uniforms.resize(kKindCapacity[size_t(Kind::Uniform)]);
    // The elements start at zero, so setUniform ignores handles that were never created.
    context->uniformInfo = std::make_unique<std::atomic<uint32_t>[]>(kKindCapacity[size_t(Kind::Uniform)]);
    context->width = initData.width;
    context->height = initData.height;
    context->resetFlags = initData.resetFlags;
    // Sized once here and not resized by the allocation calls, so the pointers given out for
    // transient data stay put while the frame is recorded.
    context->frame.transientVb.resize(initData.transientVertexBufferSize);
    context->frame.transientIb.resize(initData.transientIndexBufferSize);
    context->frame.draws.reserve(16384);
    context->frame.order.reserve(16384);
    g = context.release();
    // Must follow the assignment above, because resetDraw works through `g`.
    resetDraw();
    return true;
}

// Runs the recorded commands and then destroys everything, so that memory blocks still waiting are
// released too. Draws recorded since the last frame are dropped without being submitted.
void shutdown() {
    if (g == nullptr) return;
    Context& c = *g;
    std::vector<Command> commands;
    {
        std::lock_guard lock(c.mutex);
        // Everything still alive goes with the kit.
        for (size_t k = 0; k < size_t(Kind::Count); ++k) {
            for (uint32_t h = 0; h < c.pools[k].capacity(); ++h) {
                // Uniforms go regardless of their reference count, because killLocked does not
                // look at it. Attached textures that were already queued are not queued again by
                // their frame buffer.
                if (c.pools[k].alive(uint16_t(h))) killLocked(Kind(k), uint16_t(h));
            }
        }
        commands.swap(c.commands);
    }
    std::vector<Command*> destroys;
    for (Command& command : commands) runCommand(command, destroys);
    for (Command* command : destroys) c.backend->destroy(command->kind, command->handle);
    c.backend->shutdown();
    delete g;
    g = nullptr;
}

bool isInitialized() { return g != nullptr; }

// Just records the new size and flags; the next frame hands them to the backend. A call that
// changes nothing leaves the flag alone, so it can be made each frame without forcing a reset.
void reset(uint16_t width, uint16_t height, uint32_t flags) {
    if (g == nullptr) return;
    std::lock_guard lock(g->mutex);
    if (width != g->width || height != g->height || flags != g->resetFlags) {
        g->width = width;
        g->height = height;
        g->resetFlags = flags;
        g->resetChanged = true;
    }
}

void setDebug(uint32_t debugFlags) {
    if (g != nullptr) g->debugFlags = debugFlags;
}

// Text that does not fit is cut off, with the terminator kept; null clears it. The text stays
// until it is replaced, as frame copies it without clearing it.
void setStatsText(const char* text) {
    if (g == nullptr) return;
    std::snprintf(g->statsText.data(), g->statsText.size(), "%s", text != nullptr ? text : "");
}

const Caps* getCaps() { return g != nullptr ? &g->caps : nullptr; }
RendererType getRendererType() { return g != nullptr ? g->backend->type() : RendererType::Null; }
// Points at the live statistics, which the next frame overwrites; null when the kit is not
// running.
const Stats* getStats() { return g != nullptr ? &g->stats : nullptr; }
const RecordedFrame* lastRecordedFrame() { return g != nullptr ? g->backend->recorded() : nullptr; }

// Submits what was recorded and starts a new frame: take the commands, run creations and updates,
// sort and submit the draws, then destroy. The returned number is the one the backend saw for this
// frame, starting at 1; 0 means the kit is not running.
uint32_t frame() {
    if (g == nullptr) return 0;
    Context& c = *g;
    const auto start = std::chrono::steady_clock::now();
    std::vector<Command> commands;
    bool resetChanged;
    {
        std::lock_guard lock(c.mutex);
        // The swap keeps the lock short, so other threads can go on recording while the backend
        // works. What they add from here on belongs to the next frame.
        commands.swap(c.commands);
        c.frame.width = c.width;
        c.frame.height = c.height;
        c.frame.resetFlags = c.resetFlags;
        resetChanged = c.resetChanged;
        c.resetChanged = false;
    }
    // Creations and updates, in the order they were made, before the frame's draws.
    std::vector<Command*> destroys;
    for (Command& command : commands) runCommand(command, destroys);

    FrameData& f = c.frame;
    f.frameNumber = c.frameNumber + 1;
    f.debugFlags = c.debugFlags;
    f.statsText = c.statsText;
    // View settings are copied as they stand now, so the last value set before frame applies to
    // the whole frame, including draws submitted earlier. They are not reset afterwards and carry
    // over to later frames.
    f.views = c.views;
    // Execution order: views in id order; inside a view by its mode, submission order breaking ties.
    std::vector<std::pair<uint64_t, uint32_t>>& keys = c.sortKeys;  // kept, so no allocation per frame
    keys.resize(f.draws.size());
    for (uint32_t i = 0; i < f.draws.size(); ++i) {
        const DrawItem& d = f.draws[i];
        uint64_t k = 0;
        switch (c.views[d.view].mode) {
            // Groups draws by program. The added 1 keeps 0 free for touches, which therefore come
            // first in their view.
            case ViewMode::Default: k = d.touch ? 0 : uint64_t(d.program) + 1; break;
            case ViewMode::Sequential: k = 0; break;
            case ViewMode::DepthAscending: k = d.depth; break;
            // Turns the order round within 32 bits: depths 10 and 3 become 0xFFFFFFF5 and
            // 0xFFFFFFFC, so the draw at depth 10 comes first.
            case ViewMode::DepthDescending: k = 0xFFFFFFFFu - d.depth; break;
        }
        // The view sits in the top 16 bits and k, at most 32 bits wide, in bits 16 to 47, so k
        // cannot spill into the view. View 2 with program 5 in default mode gives 2 << 48 | 6 <<
        // 16.
        keys[i] = {uint64_t(d.view) << 48 | k << 16, i};
    }
    // The index breaks ties, so a plain sort keeps submission order without a stable sort's buffer.
    std::sort(keys.begin(), keys.end());
    f.order.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) f.order[i] = keys[i].second;

    BackendStats backendStats;
    c.backend->submit(f, resetChanged, c.stats, backendStats);

    // Destructions after the draws; the handles become free once the backend has let go.
    for (Command* command : destroys) c.backend->destroy(command->kind, command->handle);
    {
        std::lock_guard lock(c.mutex);
        // Follows the backend's destroy calls: a handle freed sooner could be given to a new
        // resource while the backend still held the old one under it. The counts below are taken
        // after this, so they leave out what this frame destroyed.
        for (Command* command : destroys) releaseLocked(command->kind, command->handle);
        Stats& s = c.stats;
        s.numShaders = c.pools[size_t(Kind::Shader)].count();
        s.numPrograms = c.pools[size_t(Kind::Program)].count();
        s.numTextures = c.pools[size_t(Kind::Texture)].count();
        s.numFrameBuffers = c.pools[size_t(Kind::FrameBuffer)].count();
        s.numVertexBuffers = c.pools[size_t(Kind::VertexBuffer)].count();
        s.numIndexBuffers = c.pools[size_t(Kind::IndexBuffer)].count();
        s.numDynamicVertexBuffers = c.pools[size_t(Kind::DynamicVertexBuffer)].count();
        s.numDynamicIndexBuffers = c.pools[size_t(Kind::DynamicIndexBuffer)].count();
        s.numUniforms = c.pools[size_t(Kind::Uniform)].count();
        s.width = f.width;
        s.height = f.height;
    }
    const auto end = std::chrono::steady_clock::now();
    Stats& s = c.stats;
    s.numDraw = backendStats.numDraw;
    s.numBlit = backendStats.numBlit;
    s.numViewsDrawn = backendStats.numViewsDrawn;
    for (ViewId id = 0; id < kMaxViews; ++id) {
        s.gpuTimeView[id] = backendStats.gpuTimeView[id];
        std::memcpy(s.viewName[id], c.views[id].name, kViewNameSize);
    }
    s.gpuTimedViews = backendStats.gpuTimedViews;
    s.transientVbUsed = f.transientVbUsed;
    s.transientIbUsed = f.transientIbUsed;
    s.cpuTimeSubmit = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
    // Measured from the end of one frame call to the end of the next, so it includes the
    // application's own time in between; the first frame has nothing to compare with and reports
    // 0.
    s.cpuTimeFrame =
        c.haveLastFrame ? std::chrono::duration_cast<std::chrono::nanoseconds>(end - c.lastFrame).count() : 0;
    c.lastFrame = end;
    c.haveLastFrame = true;

    // clear keeps the vectors' capacity, so frames of similar size need no new allocations.
    // Resetting the two used counters makes the transient pools available again, and the next
    // allocations overwrite data handed out in this frame.
    f.draws.clear();
    f.order.clear();
    f.blits.clear();
    f.matrices.clear();
    f.uniformUpdates.clear();
    f.uniformData.clear();
    f.layouts.clear();
    f.reads.clear();
    f.transientVbUsed = 0;
    f.transientIbUsed = 0;
    f.viewUsed.fill(false);
    // Has to come after the uniform updates are cleared, so that the next draw's range starts at
    // 0. A draw that was being built but not submitted is lost here.
    resetDraw();
    return ++c.frameNumber;
}

// ---- Resources -----------------------------------------------------------------------------------

ShaderHandle createShader(const Memory* memory) {
    if (g == nullptr || memory == nullptr) return rejected<ShaderHandle>(memory);
    std::optional<ShaderBinary> binary = readShaderBinary(memory->data, memory->size);
    const uint32_t size = memory->size;
    freeMemory(memory);
    if (!binary) {
        report(MessageLevel::Warning, "createShader: %u bytes that are not a shader binary the kit accepts; no shader",
               unsigned(size));
        return ShaderHandle{};
    }
    auto shared = std::make_shared<const ShaderBinary>(std::move(*binary));
    std::lock_guard lock(g->mutex);
    const uint16_t handle = g->pools[size_t(Kind::Shader)].alloc();
    if (handle == kInvalidHandle) return ShaderHandle{};
    // Lets createProgram check the stages straight away, before the backend has seen either
    // shader.
    g->shaderStages[handle] = shared->stage;
    Command command;
    command.kind = Kind::Shader;
    command.handle = handle;
    command.shader = std::move(shared);
    push(std::move(command));
    return ShaderHandle{handle};
}

// Both shaders must be alive and of the right stage, in vertex, fragment order. The handle is
// returned at once; the backend builds the program during the next frame.
ProgramHandle createProgram(ShaderHandle vertex, ShaderHandle fragment, bool destroyShaders) {
    if (g == nullptr) return ProgramHandle{};
    std::lock_guard lock(g->mutex);
    HandlePool& shaders = g->pools[size_t(Kind::Shader)];
    uint16_t handle = kInvalidHandle;
    if (!shaders.alive(vertex.idx) || !shaders.alive(fragment.idx)) {
        report(MessageLevel::Warning, "createProgram: shader handle %u or %u is not alive; no program",
               unsigned(vertex.idx), unsigned(fragment.idx));
    } else if (g->shaderStages[vertex.idx] != ShaderStage::Vertex ||
               g->shaderStages[fragment.idx] != ShaderStage::Fragment) {
        report(MessageLevel::Warning,
               "createProgram: shaders %u and %u are not a vertex and a fragment shader; no program",
               unsigned(vertex.idx), unsigned(fragment.idx));
    } else {
        handle = g->pools[size_t(Kind::Program)].alloc();
    }
    if (handle != kInvalidHandle) {
        Command command;
        command.kind = Kind::Program;
        command.handle = handle;
        command.shaders[0] = vertex.idx;
        command.shaders[1] = fragment.idx;
        push(std::move(command));
    }
    // Done even when no program was made, so a caller passing destroyShaders never has to clean
    // up. On success the creation is already queued, and destructions run after all creations, so
    // the shaders still exist when the program is built.
    if (destroyShaders) {
        if (vertex.idx != kInvalidHandle) killLocked(Kind::Shader, vertex.idx);
        if (fragment.idx != kInvalidHandle) killLocked(Kind::Shader, fragment.idx);
    }
    return ProgramHandle{handle};
}

VertexBufferHandle createVertexBuffer(const Memory* memory, const VertexLayout& layout, uint16_t flags) {
    // Null data is refused because update exists for dynamic buffers alone; a static buffer could
    // not be filled later.
    if (memory == nullptr) return VertexBufferHandle{};
    return VertexBufferHandle{createBufferHandle(Kind::VertexBuffer, memory, 0, &layout, flags)};
}

IndexBufferHandle createIndexBuffer(const Memory* memory, uint16_t flags) {
    if (memory == nullptr) return IndexBufferHandle{};
    return IndexBufferHandle{createBufferHandle(Kind::IndexBuffer, memory, 0, nullptr, flags)};
}

DynamicVertexBufferHandle createDynamicVertexBuffer(uint32_t numVertices, const VertexLayout& layout, uint16_t flags) {
    return DynamicVertexBufferHandle{
        createBufferHandle(Kind::DynamicVertexBuffer, nullptr, numVertices * layout.stride(), &layout, flags)};
}

DynamicVertexBufferHandle createDynamicVertexBuffer(const Memory* memory, const VertexLayout& layout, uint16_t flags) {
    return DynamicVertexBufferHandle{createBufferHandle(Kind::DynamicVertexBuffer, memory, 0, &layout, flags)};
}

DynamicIndexBufferHandle createDynamicIndexBuffer(uint32_t numIndices, uint16_t flags) {
    // 100 indices take 200 bytes, or 400 with kBufferIndex32.
    const uint32_t size = numIndices * ((flags & kBufferIndex32) ? 4 : 2);
    return DynamicIndexBufferHandle{createBufferHandle(Kind::DynamicIndexBuffer, nullptr, size, nullptr, flags)};
}

DynamicIndexBufferHandle createDynamicIndexBuffer(const Memory* memory, uint16_t flags) {
    return DynamicIndexBufferHandle{createBufferHandle(Kind::DynamicIndexBuffer, memory, 0, nullptr, flags)};
}

void update(DynamicVertexBufferHandle handle, uint32_t startVertex, const Memory* memory) {
    // The byte offset is worked out by the backend, which knows the stride.
    updateBufferHandle(Kind::DynamicVertexBuffer, handle.idx, startVertex, memory);
}

void update(DynamicIndexBufferHandle handle, uint32_t startIndex, const Memory* memory) {
    updateBufferHandle(Kind::DynamicIndexBuffer, handle.idx, startIndex, memory);
}

TextureHandle createTexture2D(uint16_t width, uint16_t height, bool hasMips, uint16_t numLayers, TextureFormat format,
                              uint64_t flags, const Memory* memory) {
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    // 0 layers is taken as 1, a plain texture.
    desc.numLayers = std::max<uint16_t>(1, numLayers);
    desc.format = format;
    desc.flags = flags;
    return createTexture(desc, hasMips, memory);
}

TextureHandle createTexture3D(uint16_t width, uint16_t height, uint16_t depth, bool hasMips, TextureFormat format,
                              uint64_t flags, const Memory* memory) {
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.depth = depth;
    desc.format = format;
    desc.flags = flags;
    return createTexture(desc, hasMips, memory);
}

TextureHandle createTextureCube(uint16_t size, bool hasMips, uint16_t numLayers, TextureFormat format, uint64_t flags,
                                const Memory* memory) {
    TextureDesc desc;
    desc.width = size;
    desc.height = size;
    desc.numLayers = std::max<uint16_t>(1, numLayers);
    desc.cubeMap = true;
    desc.format = format;
    desc.flags = flags;
    return createTexture(desc, hasMips, memory);
}

// Replaces a rectangle of one mip of one layer. An update that does not fit is dropped without a
// message, and the block is freed on every path that does not queue it.
void updateTexture2D(TextureHandle handle, uint16_t layer, uint8_t mip, uint16_t x, uint16_t y, uint16_t width,
                     uint16_t height, const Memory* memory, uint16_t pitch) {
    if (g == nullptr || memory == nullptr) {
        freeMemory(memory);
        return;
    }
    std::lock_guard lock(g->mutex);
    if (!g->pools[size_t(Kind::Texture)].alive(handle.idx)) {
        freeMemory(memory);
        return;
    }
    const TextureInfo& info = g->textures[handle.idx];
    const uint32_t mipW = std::max<uint32_t>(1, info.width >> mip), mipH = std::max<uint32_t>(1, info.height >> mip);
    const uint32_t rowBytes = isCompressed(info.format) ? 0 : uint32_t(width) * info.bitsPerPixel / 8;
    // A pitch of 0xFFFF stands for tightly packed rows.
    const uint32_t srcPitch = pitch == 0xFFFF ? rowBytes : pitch;
    // The last row needs no padding after it, so the data must cover pitch * (height - 1) + row
    // bytes: 3 rows of 16 bytes at pitch 32 need 32 * 2 + 16 = 80 bytes, not 96. The product is
    // taken in 64 bits so that it cannot wrap.
    const bool fits = mip < info.numMips && layer < info.numLayers && uint32_t(x) + width <= mipW &&
                      uint32_t(y) + height <= mipH && width > 0 && height > 0 &&
                      (isCompressed(info.format) ||
                       (srcPitch >= rowBytes && uint64_t(srcPitch) * (height - 1) + rowBytes <= memory->size));
    if (!fits) {
        freeMemory(memory);
        return;
    }
    Command command;
    command.type = Command::Type::Update;
    command.kind = Kind::Texture;
    command.handle = handle.idx;
    command.memory = memory;
    command.region = TextureRegion{layer, mip, x, y, width, height, uint16_t(srcPitch)};
    push(std::move(command));
}

// Returns a copy taken under the lock, as frame clears the slot once the texture is gone. A handle
// that is not alive gives a default info.
TextureInfo getTextureInfo(TextureHandle handle) {
    if (g == nullptr) return {};
    std::lock_guard lock(g->mutex);
    return g->pools[size_t(Kind::Texture)].alive(handle.idx) ? g->textures[handle.idx] : TextureInfo{};
}

FrameBufferHandle createFrameBuffer(uint8_t num, const TextureHandle* textures, bool destroyTextures) {
    if (g == nullptr || num == 0 || textures == nullptr) return FrameBufferHandle{};
    std::lock_guard lock(g->mutex);
    std::vector<uint16_t> attachments;
    for (uint8_t i = 0; i < num; ++i) {
        // One texture that is not alive refuses the whole frame buffer; no handle has been taken
        // at this point, so there is nothing to undo.
        if (!g->pools[size_t(Kind::Texture)].alive(textures[i].idx)) return FrameBufferHandle{};
        attachments.push_back(textures[i].idx);
    }
    const uint16_t handle = g->pools[size_t(Kind::FrameBuffer)].alloc();
    if (handle == kInvalidHandle) return FrameBufferHandle{};
    // Copies the list, which has to happen before it is moved into the command below.
    g->frameBuffers[handle] = FrameBufferSlot{attachments, destroyTextures};
    Command command;
    command.kind = Kind::FrameBuffer;
    command.handle = handle;
    command.attachments = std::move(attachments);
    push(std::move(command));
    return FrameBufferHandle{handle};
}

// Uniforms are shared by name: a second creation with the same type returns the existing handle
// and adds a reference, a different type is refused. The element count of the first creation stays
// in force.
UniformHandle createUniform(const char* name, UniformType type, uint16_t num) {
    if (g == nullptr || name == nullptr || name[0] == '\0' || type >= UniformType::Count) return UniformHandle{};
    num = std::max<uint16_t>(1, num);
    std::lock_guard lock(g->mutex);
    auto it = g->uniformByName.find(name);
    if (it != g->uniformByName.end()) {
        UniformSlot& slot = g->uniforms[it->second];
        if (slot.type != type) return UniformHandle{};
        ++slot.refs;
        return UniformHandle{it->second};
    }
    const uint16_t handle = g->pools[size_t(Kind::Uniform)].alloc();
    if (handle == kInvalidHandle) return UniformHandle{};
    g->uniforms[handle] = UniformSlot{name, type, num, 1};
    g->uniformByName.emplace(name, handle);
    // Packs both values into one word so that a reader without the lock gets a matching pair: type
    // value 1 with 3 elements is 0x00010003. As num is at least 1, a live uniform never reads as
    // 0.
    g->uniformInfo[handle].store(uint32_t(type) << 16 | num, std::memory_order_release);
    Command command;
    command.kind = Kind::Uniform;
    command.handle = handle;
    command.name = name;
    command.uniformType = type;
    command.num = num;
    push(std::move(command));
    return UniformHandle{handle};
}

void destroy(ShaderHandle handle) { destroyHandle(Kind::Shader, handle.idx); }
void destroy(ProgramHandle handle) { destroyHandle(Kind::Program, handle.idx); }
void destroy(VertexBufferHandle handle) { destroyHandle(Kind::VertexBuffer, handle.idx); }
void destroy(IndexBufferHandle handle) { destroyHandle(Kind::IndexBuffer, handle.idx); }
void destroy(DynamicVertexBufferHandle handle) { destroyHandle(Kind::DynamicVertexBuffer, handle.idx); }
void destroy(DynamicIndexBufferHandle handle) { destroyHandle(Kind::DynamicIndexBuffer, handle.idx); }
void destroy(TextureHandle handle) { destroyHandle(Kind::Texture, handle.idx); }
void destroy(FrameBufferHandle handle) { destroyHandle(Kind::FrameBuffer, handle.idx); }
void destroy(UniformHandle handle) { destroyHandle(Kind::Uniform, handle.idx); }

// ---- Views ---------------------------------------------------------------------------------------

void setViewClear(ViewId view, uint16_t flags, uint32_t rgba, float depth, uint8_t stencil) {
    if (g == nullptr || !viewInRange(view, "setViewClear")) return;
    ViewState& v = g->views[view];
    v.clearFlags = flags;
    v.clearRgba = rgba;
    v.clearDepth = depth;
    v.clearStencil = stencil;
}

void setViewRect(ViewId view, uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    if (g == nullptr || !viewInRange(view, "setViewRect")) return;
    ViewState& v = g->views[view];
    v.rect[0] = x;
    v.rect[1] = y;
    v.rect[2] = width;
    v.rect[3] = height;
}

// Copies the matrices, so the caller's arrays can be reused at once; null stands for the identity.
void setViewTransform(ViewId view, const float* viewMatrix, const float* projMatrix) {
    if (g == nullptr || !viewInRange(view, "setViewTransform")) return;
    ViewState& v = g->views[view];
    std::memcpy(v.view, viewMatrix != nullptr ? viewMatrix : kIdentity.data(), sizeof(v.view));
    std::memcpy(v.proj, projMatrix != nullptr ? projMatrix : kIdentity.data(), sizeof(v.proj));
}

void setViewFrameBuffer(ViewId view, FrameBufferHandle handle) {
    if (g == nullptr || !viewInRange(view, "setViewFrameBuffer")) return;
    g->views[view].frameBuffer = handle.idx;
}

void setViewMode(ViewId view, ViewMode mode) {
    if (g == nullptr || !viewInRange(view, "setViewMode")) return;
    g->views[view].mode = mode;
}

void setViewAfterResolve(ViewId view, bool afterResolve) {
    if (g == nullptr || !viewInRange(view, "setViewAfterResolve")) return;
    g->views[view].afterResolve = afterResolve;
}

void setViewName(ViewId view, const char* name) {
    if (g == nullptr || !viewInRange(view, "setViewName")) return;
    char* out = g->views[view].name;
    std::snprintf(out, kViewNameSize, "%s", name != nullptr ? name : "");
}

// Marks a view as used without drawing anything. The item is built separately from the current
// draw, so state already set for the next submit is not disturbed.
void touch(ViewId view) {
    if (g == nullptr || !viewInRange(view, "touch")) return;
    DrawItem item;
    item.view = view;
    item.touch = true;
    g->frame.draws.push_back(item);
    g->frame.viewUsed[view] = true;
}

// ---- Draws ---------------------------------------------------------------------------------------

uint32_t getAvailTransientVertexBuffer(uint32_t num, const VertexLayout& layout) {
    if (g == nullptr || layout.stride() == 0) return 0;
    const FrameData& f = g->frame;
    const uint32_t offset = alignUp(f.transientVbUsed, 16);
    if (offset >= f.transientVb.size()) return 0;
    return std::min<uint32_t>(num, uint32_t((f.transientVb.size() - offset) / layout.stride()));
}

uint32_t getAvailTransientIndexBuffer(uint32_t num, bool index32) {
    if (g == nullptr) return 0;
    const FrameData& f = g->frame;
    const uint32_t size = index32 ? 4 : 2;
    const uint32_t offset = alignUp(f.transientIbUsed, 4);
    if (offset >= f.transientIb.size()) return 0;
    return std::min<uint32_t>(num, uint32_t((f.transientIb.size() - offset) / size));
}

// Gives all `num` vertices or none; on failure the buffer is left at its defaults. The offset is
// rounded exactly as in the availability test, so the test and the allocation cannot disagree. The
// memory is good for filling and drawing until the next frame.
bool allocTransientVertexBuffer(TransientVertexBuffer* buffer, uint32_t num, const VertexLayout& layout) {
    if (buffer == nullptr) return false;
    *buffer = TransientVertexBuffer{};
    if (g == nullptr || num == 0 || getAvailTransientVertexBuffer(num, layout) < num) return false;
    FrameData& f = g->frame;
    const uint32_t offset = alignUp(f.transientVbUsed, 16);
    buffer->data = f.transientVb.data() + offset;
    buffer->size = num * layout.stride();
    buffer->stride = layout.stride();
    buffer->startVertex = 0;
    buffer->offset = offset;
    buffer->layoutIndex = transientLayoutIndex(layout);
    f.transientVbUsed = offset + buffer->size;
    return true;
}

bool allocTransientIndexBuffer(TransientIndexBuffer* buffer, uint32_t num, bool index32) {
    if (buffer == nullptr) return false;
    *buffer = TransientIndexBuffer{};
    if (g == nullptr || num == 0 || getAvailTransientIndexBuffer(num, index32) < num) return false;
    FrameData& f = g->frame;
    const uint32_t size = index32 ? 4 : 2;
    // Aligning to 4 makes the start a whole index for both widths. After three 16-bit indices, 6
    // bytes are used; the next allocation starts at byte 8, which is index 4 in 16-bit units or 2
    // in 32-bit units.
    const uint32_t offset = alignUp(f.transientIbUsed, 4);
    buffer->data = f.transientIb.data() + offset;
    buffer->size = num * size;
    buffer->startIndex = offset / size;
    buffer->isIndex16 = !index32;
    f.transientIbUsed = offset + buffer->size;
    return true;
}

void setState(uint64_t state, uint32_t rgba) {
    if (g == nullptr) return;
    g->draw.state = state;
    g->draw.rgba = rgba;
}

// Appends `num` matrices of 16 floats to the frame and points the current draw at them. The result
// is counted in matrices: with 32 floats already stored it is 2.
uint32_t setTransform(const float* matrix, uint16_t num) {
    if (g == nullptr || matrix == nullptr || num == 0) return 0;
    std::vector<float>& m = g->frame.matrices;
    const uint32_t index = uint32_t(m.size() / 16);
    m.insert(m.end(), matrix, matrix + size_t(num) * 16);
    g->draw.transformIndex = index;
    g->draw.transformCount = num;
    return index;
}

// Records a value for the current draw without taking the lock, reading type and count from the
// packed word. The value is copied, so the caller's data need not outlive the call.
void setUniform(UniformHandle handle, const void* value, uint16_t num) {
    if (g == nullptr || value == nullptr || handle.idx >= kKindCapacity[size_t(Kind::Uniform)]) return;
    const uint32_t info = g->uniformInfo[handle.idx].load(std::memory_order_acquire);
    const uint16_t declared = uint16_t(info & 0xFFFF);
    if (declared == 0) return;
    const UniformType type = UniformType(info >> 16);
    // 0xFFFF asks for all declared elements, and a larger request is cut to the declared count, so
    // the caller must supply as many elements as remain after that.
    if (num == 0xFFFF || num > declared) num = declared;
    if (num == 0) return;
    FrameData& f = g->frame;
    UniformUpdate update;
    update.handle = handle.idx;
    update.num = num;
    update.offset = uint32_t(f.uniformData.size());
    update.floats = uniformFloats(type) * num;
    if (type == UniformType::Sampler) {
        // Sampler uniforms carry stage numbers; accept them as integers.
        const auto* stages = static_cast<const int32_t*>(value);
        for (uint16_t i = 0; i < num; ++i) f.uniformData.push_back(float(stages[i]));
    } else {
        const auto* floats = static_cast<const float*>(value);
        f.uniformData.insert(f.uniformData.end(), floats, floats + update.floats);
    }
    f.uniformUpdates.push_back(update);
    // Extends the current draw's range to include this update; its beginning was fixed by the last
    // submit or reset.
    g->draw.uniformEnd = uint32_t(f.uniformUpdates.size());
}

void setVertexBuffer(uint8_t stream, VertexBufferHandle handle, uint32_t startVertex, uint32_t numVertices) {
    if (g == nullptr || !indexInRange(stream, kMaxStreams, "stream", "setVertexBuffer")) return;
    DrawItem& d = g->draw;
    d.streams[stream] = StreamRef{RecordedStream::Kind::Static, handle.idx, startVertex, numVertices};
    // The count reaches to the highest stream set, so setting stream 2 alone gives 3, with streams
    // 0 and 1 at their defaults.
    d.numStreams = std::max<uint8_t>(d.numStreams, stream + 1);
}

void setVertexBuffer(uint8_t stream, DynamicVertexBufferHandle handle, uint32_t startVertex, uint32_t numVertices) {
    if (g == nullptr || !indexInRange(stream, kMaxStreams, "stream", "setVertexBuffer")) return;
    DrawItem& d = g->draw;
    d.streams[stream] = StreamRef{RecordedStream::Kind::Dynamic, handle.idx, startVertex, numVertices};
    d.numStreams = std::max<uint8_t>(d.numStreams, stream + 1);
}

void setVertexBuffer(uint8_t stream, const TransientVertexBuffer* buffer, uint32_t startVertex, uint32_t numVertices) {
    if (g == nullptr || !indexInRange(stream, kMaxStreams, "stream", "setVertexBuffer") || buffer == nullptr ||
        buffer->data == nullptr || buffer->stride == 0 || buffer->layoutIndex >= g->frame.layouts.size()) {
        return;
    }
    const uint32_t total = buffer->size / buffer->stride;
    if (startVertex >= total) return;
    DrawItem& d = g->draw;
    StreamRef ref;
    ref.kind = RecordedStream::Kind::Transient;
    // A byte position in the transient pool, unlike the start vertex the other two overloads
    // store. With offset 32, stride 12 and startVertex 2 it is 56.
    ref.start = buffer->offset + startVertex * buffer->stride;
    // Limits the count to what was allocated: of 5 vertices, starting at 2 leaves at most 3.
    ref.num = std::min(numVertices, total - startVertex);
    ref.layout = buffer->layoutIndex;
    d.streams[stream] = ref;
    d.numStreams = std::max<uint8_t>(d.numStreams, stream + 1);
}

void setIndexBuffer(IndexBufferHandle handle, uint32_t firstIndex, uint32_t numIndices) {
    if (g == nullptr) return;
    g->draw.index = IndexRef{RecordedStream::Kind::Static, handle.idx, firstIndex, numIndices, false};
}

void setIndexBuffer(DynamicIndexBufferHandle handle, uint32_t firstIndex, uint32_t numIndices) {
    if (g == nullptr) return;
    g->draw.index = IndexRef{RecordedStream::Kind::Dynamic, handle.idx, firstIndex, numIndices, false};
}

void setIndexBuffer(const TransientIndexBuffer* buffer, uint32_t firstIndex, uint32_t numIndices) {
    if (g == nullptr || buffer == nullptr || buffer->data == nullptr) return;
    const uint32_t total = buffer->size / (buffer->isIndex16 ? 2 : 4);
    if (firstIndex >= total) return;
    // The start is counted in indices from the beginning of the pool, so the allocation's own
    // start is added. The last field carries the index width, which for transient data comes from
    // the allocation.
    g->draw.index = IndexRef{RecordedStream::Kind::Transient, kInvalidHandle, buffer->startIndex + firstIndex,
                             std::min(numIndices, total - firstIndex), !buffer->isIndex16};
}

void setInstanceDataBuffer(DynamicVertexBufferHandle handle, uint32_t startInstance, uint32_t numInstances) {
    if (g == nullptr) return;
    g->draw.instanceBuffer = handle.idx;
    g->draw.instanceStart = startInstance;
    g->draw.instanceCount = numInstances;
}

// Instancing without a data buffer: any buffer set earlier for this draw is dropped.
void setInstanceCount(uint32_t numInstances) {
    if (g == nullptr) return;
    g->draw.instanceBuffer = kInvalidHandle;
    g->draw.instanceCount = numInstances;
}

void setTexture(uint8_t stage, UniformHandle sampler, TextureHandle handle, uint32_t flags) {
    if (g == nullptr || !indexInRange(stage, kMaxTextureStages, "texture stage", "setTexture")) return;
    g->draw.textures[stage] = TextureBind{handle.idx, sampler.idx, flags};
}

void setScissor(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    if (g == nullptr) return;
    uint16_t* s = g->draw.scissor;
    s[0] = x;
    s[1] = y;
    s[2] = width;
    s[3] = height;
}

// Stores a copy of the current draw in the frame. Nothing reaches the backend until frame, and
// where the draw runs inside its view depends on the view's mode.
void submit(ViewId view, ProgramHandle program, uint32_t depth, bool preserveState) {
    if (g == nullptr || !viewInRange(view, "submit")) return;
    Context& c = *g;
    DrawItem& d = c.draw;
    d.view = view;
    d.program = program.idx;
    d.depth = depth;
    d.touch = false;
    c.frame.draws.push_back(d);
    c.frame.viewUsed[view] = true;
    if (preserveState) {
        // State and bindings stay for the next draw, but its uniform range starts empty after the
        // updates just submitted, so those are not listed for a second draw.
        d.uniformBegin = d.uniformEnd = uint32_t(c.frame.uniformUpdates.size());
    } else {
        resetDraw();
    }
}

// Drops the draw being built. Uniform updates recorded for it stay in the frame's list, but the
// next draw's range begins after them.
void discard() {
    if (g != nullptr) resetDraw();
}

void blit(ViewId view, TextureHandle dst, uint16_t dstX, uint16_t dstY, TextureHandle src, uint16_t srcX, uint16_t srcY,
          uint16_t width, uint16_t height) {
    blit(view, dst, 0, dstX, dstY, 0, src, 0, srcX, srcY, 0, width, height, 0xFFFF);
}

// Blits are kept in a list of their own, so their position relative to the view's draws is not
// recorded. The handles are tested for validity here, not for being alive.
void blit(ViewId view, TextureHandle dst, uint8_t dstMip, uint16_t dstX, uint16_t dstY, uint16_t dstZ,
          TextureHandle src, uint8_t srcMip, uint16_t srcX, uint16_t srcY, uint16_t srcZ, uint16_t width,
          uint16_t height, uint16_t depth) {
    if (g == nullptr || !viewInRange(view, "blit") || !isValid(dst) || !isValid(src)) return;
    BlitItem item{view, dst.idx, src.idx, dstMip, srcMip, dstX, dstY, dstZ, srcX, srcY, srcZ, width, height, depth};
    g->frame.blits.push_back(item);
    g->frame.viewUsed[view] = true;
}

// ---- Read-back -----------------------------------------------------------------------------------

uint32_t readTexture(TextureHandle handle, void* data, uint8_t mip) {
    if (g == nullptr || data == nullptr) return 0;
    TextureInfo info;
    {
        std::lock_guard lock(g->mutex);
        if (!g->pools[size_t(Kind::Texture)].alive(handle.idx)) return 0;
        info = g->textures[handle.idx];
    }
    if (mip >= info.numMips || isCompressed(info.format)) return 0;
    const uint32_t size = mipSize(info.format, info.width, info.height, info.depth, mip);
    g->frame.reads.push_back(ReadItem{handle.idx, mip, data, size});
    return g->frameNumber + 1;
}

// Frames not yet submitted are never reported as arrived. The backend names the oldest frame it
// still waits for, 0 meaning none: when that is 7, frame 6 has arrived and frame 7 has not.
bool readArrived(uint32_t frame) {
    if (g == nullptr || frame == 0 || frame > g->frameNumber) return false;
    const uint32_t oldest = g->backend->oldestPendingRead();
    return oldest == 0 || frame < oldest;
}

uint32_t readBackBuffer(void* data, uint32_t size) {
    if (g == nullptr || data == nullptr) return 0;
    uint32_t needed;
    {
        std::lock_guard lock(g->mutex);
        // Four bytes per pixel of the size last given to init or reset: 1280 by 720 needs 3686400
        // bytes.
        needed = uint32_t(g->width) * g->height * 4;
    }
    if (size < needed) return 0;
    // The invalid handle tells this read apart from a texture read. As with readTexture, `data`
    // has to stay valid until readArrived accepts the returned number.
    g->frame.reads.push_back(ReadItem{kInvalidHandle, 0, data, size});
    return g->frameNumber + 1;
}

}  // namespace kit
