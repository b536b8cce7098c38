#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "orvel/core/LoadStatus.h"

namespace orvel {

// Chunk tags of mesh files (four bytes read as a little-endian number).
constexpr uint32_t kMeshChunkVertexBuffer = 0x01204256;            // "VB " 0x01
constexpr uint32_t kMeshChunkVertexBufferCompressed = 0x00434256;  // "VBC" 0x00
constexpr uint32_t kMeshChunkIndexBuffer = 0x00204249;             // "IB " 0x00
constexpr uint32_t kMeshChunkIndexBufferCompressed = 0x01434249;   // "IBC" 0x01
constexpr uint32_t kMeshChunkPrimitives = 0x00495250;              // "PRI" 0x00
constexpr uint32_t kMeshChunkEnd = 0x00444E45;                     // "END" 0x00, last in every file

// The render state `draw` uses when given all 64 bits set: write RGB, alpha and depth, depth test
// less, cull counter-clockwise faces, multisampling.
constexpr uint64_t kMeshDefaultState = kit::kStateWriteRgb | kit::kStateWriteA | kit::kStateWriteZ |
                                       kit::kStateDepthTestLess | kit::kStateCullCcw | kit::kStateMsaa;
static_assert(kMeshDefaultState == 0x010000600000001Full);
constexpr uint64_t kMeshStateDefault = ~uint64_t(0);

using MeshBox = std::array<float, 16>;    // 4×4 matrix, column-major: the cube −1 … 1 onto the box
using MeshBounds = std::array<float, 6>;  // minimum x, y, z, maximum x, y, z
using MeshSphere = std::array<float, 4>;  // centre x, y, z, radius

// A part of a group drawn with one material: a range of the group's indices and the vertices they use.
struct MeshPrimitive {
    std::string materialName;
    uint32_t startIndex = 0;
    uint32_t indexCount = 0;
    uint32_t startVertex = 0;
    uint32_t vertexCount = 0;
    MeshBox box{};
    MeshBounds bounds{};
    MeshSphere sphere{};
};

using MeshBytes = std::shared_ptr<std::vector<uint8_t>>;

// One vertex buffer with its indices and primitives. The kit buffers belong to the MeshContents that
// holds the group.
struct MeshGroup {
    std::string materialName;  // empty until the group's primitive list is read
    uint32_t indexCount = 0;
    uint16_t vertexCount = 0;
    kit::VertexBufferHandle vertexBuffer;
    kit::IndexBufferHandle indexBuffer;
    std::vector<MeshPrimitive> primitives;
    MeshBytes vertexCopy;  // the vertices, with a CPU copy
    MeshBytes indexCopy;   // the 16-bit indices, with a CPU copy
    MeshBox box{};
    MeshBounds bounds{};
    MeshSphere sphere{};
};

// Everything one mesh file made: never changed after reading, shared by the mesh and every draw that
// is using it, and destroyed (with its kit buffers) when the last of them lets go.
struct MeshContents {
    MeshContents() = default;
    ~MeshContents();
    MeshContents(const MeshContents&) = delete;
    MeshContents& operator=(const MeshContents&) = delete;

    kit::VertexLayout layout;  // the layout of the last vertex buffer chunk read
    std::vector<MeshGroup> groups;
    MeshBox box{};
    MeshBounds bounds{};
};

// Reads a mesh file image into `contents`, creating the kit buffers (or freeing their memory at once
// when the kit is not running). Fails as Truncated for an image that ends before its end chunk (inside
// a chunk, between two, or before the first); as WrongFormat when the first tag is no chunk's; as
// Malformed for an unknown tag after that, for bytes after the end chunk, for misordered chunks (index
// or primitive data without a vertex buffer chunk before them) and for malformed data: a vertex layout
// whose attributes do not fit its stride, an index that points past its group's vertices, compressed
// data that does not decode, a primitive whose index or vertex range reaches past its group's; as
// Unsupported for a compressed vertex stride the codec does not take.
// Nothing is allocated beyond what the data can hold.
LoadStatus readMesh(const uint8_t* data, size_t size, bool keepCpuCopy, MeshContents& contents);

// A static triangle mesh of one or more groups. Reloads replace the contents as a whole: a draw on the
// application thread sees either the old contents or the new, never a mix, and the old contents (with
// their buffers) go when the last draw that took them is done.
class Mesh {
public:
    // The largest mesh file that is read.
    static constexpr uint64_t kMaxFileSize = uint64_t(1) << 31;

    explicit Mesh(bool keepCpuCopy);
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Replaces the contents with the file's; keeps the old contents, and says why, when the file cannot
    // be read.
    LoadStatus loadFromFile(const std::filesystem::path& path);
    // The same from a file image in memory.
    LoadStatus loadFromMemory(const void* data, size_t size);

    // Submits every group to `view`, each with the instance buffer's instances. A state of all ones
    // means kMeshDefaultState.
    void draw(kit::ViewId view, kit::ProgramHandle program, kit::DynamicVertexBufferHandle instanceBuffer,
              uint32_t firstInstance, uint32_t instanceCount, uint64_t state = kMeshStateDefault) const;

    // Submits every group part by part: each primitive's index range in a submit of its own, after
    // `beforePart` was called with its material's name (so that the caller sets the material's
    // uniforms). A group without primitives or without indices is one part, named by the group's
    // material. A state of all ones means kMeshDefaultState.
    void drawParts(kit::ViewId view, kit::ProgramHandle program, kit::DynamicVertexBufferHandle instanceBuffer,
                   uint32_t firstInstance, uint32_t instanceCount, uint64_t state,
                   const std::function<void(const std::string& material)>& beforePart) const;

    // The current contents; hold the pointer for the duration of one use.
    std::shared_ptr<const MeshContents> contents() const;
    bool keepCpuCopy() const { return keepCpuCopy_; }

    // Shorthands that copy out of the current contents.
    MeshBounds bounds() const { return contents()->bounds; }
    MeshBox box() const { return contents()->box; }
    size_t groupCount() const { return contents()->groups.size(); }

private:
    void swapIn(std::shared_ptr<const MeshContents> contents);

    const bool keepCpuCopy_;
    mutable std::mutex mutex_;
    std::shared_ptr<const MeshContents> contents_;
};

}  // namespace orvel
