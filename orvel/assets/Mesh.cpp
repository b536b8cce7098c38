#include "orvel/assets/Mesh.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "orvel/core/FileIO.h"

namespace orvel {

namespace {

// A bounded view of the file image. Every read is all or nothing: a field that is not wholly there
// is not read, and the caller refuses the file as truncated.
class Cursor {
public:
    Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t remaining() const { return size_ - at_; }
    const uint8_t* here() const { return data_ + at_; }
    void skip(size_t bytes) { at_ += std::min(bytes, remaining()); }

    bool bytes(void* out, size_t count) {
        if (count > remaining()) return false;
        if (count > 0) std::memcpy(out, data_ + at_, count);
        at_ += count;
        return true;
    }
    template <typename T>
    bool value(T& out) {
        return bytes(&out, sizeof(T));
    }
    template <size_t N>
    bool floats(std::array<float, N>& out) {
        return bytes(out.data(), sizeof(float) * N);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The kit drops its reference to a CPU copy through this once it has consumed the bytes.
void releaseCopy(void* /*data*/, void* userData) { delete static_cast<MeshBytes*>(userData); }

// The most bytes one kit buffer can hold.
constexpr uint64_t kMaxBufferBytes = UINT32_MAX;

// Memory for `size` bytes that end up in a kit buffer: the CPU copy itself when it is kept, a kit
// block otherwise.
struct Upload {
    const kit::Memory* memory = nullptr;
    MeshBytes copy;

    Upload(uint32_t size, bool keepCopy) {
        if (keepCopy) {
            copy = std::make_shared<std::vector<uint8_t>>(size);
        } else {
            memory = kit::alloc(size);
        }
    }
    ~Upload() {
        if (memory != nullptr) kit::release(memory);
    }
    Upload(const Upload&) = delete;
    Upload& operator=(const Upload&) = delete;

    uint8_t* data() { return copy ? copy->data() : memory->data; }
    // Hands the bytes to the kit; the memory belongs to the kit from here on.
    const kit::Memory* take() {
        if (copy) {
            return kit::makeRef(copy->data(), uint32_t(copy->size()), releaseCopy, new MeshBytes(copy));
        }
        return std::exchange(memory, nullptr);
    }
};

// Every attribute must lie inside the stride, or the last vertex would be read past the buffer's end.
bool layoutFits(const kit::VertexLayout& layout) {
    for (kit::Attrib attrib : layout.attributes()) {
        uint8_t num = 0;
        kit::AttribType type = kit::AttribType::Float;
        bool normalized = false, asInt = false;
        layout.decode(attrib, num, type, normalized, asInt);
        if (uint32_t(layout.offset(attrib)) + kit::attribTypeSize(type, num) > layout.stride()) return false;
    }
    return true;
}

bool indicesFit(const uint16_t* indices, size_t count, uint32_t vertexCount) {
    for (size_t i = 0; i < count; ++i) {
        if (indices[i] >= vertexCount) return false;
    }
    return true;
}

MeshBox boxOf(const MeshBounds& bounds) {
    MeshBox box{};
    for (int axis = 0; axis < 3; ++axis) {
        box[size_t(axis * 5)] = (bounds[size_t(axis + 3)] - bounds[size_t(axis)]) * 0.5f;
        box[size_t(12 + axis)] = (bounds[size_t(axis)] + bounds[size_t(axis + 3)]) * 0.5f;
    }
    box[15] = 1.0f;
    return box;
}

class MeshReader {
public:
    MeshReader(const uint8_t* data, size_t size, bool keepCpuCopy, MeshContents& contents)
        : in_(data, size), keepCpuCopy_(keepCpuCopy), contents_(contents) {}

    LoadStatus run() {
        bool first = true;
        for (;;) {
            // Only the end chunk tells a whole file from one cut between two chunks, or cut to nothing,
            // which would otherwise read as fewer groups or none: the game would show nothing where
            // they stand, without a word.
            uint32_t tag = 0;
            if (!in_.value(tag)) return LoadFailure::Truncated;
            LoadStatus status;
            switch (tag) {
                case kMeshChunkVertexBuffer: status = vertexChunk(false); break;
                case kMeshChunkVertexBufferCompressed: status = vertexChunk(true); break;
                case kMeshChunkIndexBuffer: status = indexChunk(false); break;
                case kMeshChunkIndexBufferCompressed: status = indexChunk(true); break;
                case kMeshChunkPrimitives: status = primitiveChunk(); break;
                case kMeshChunkEnd:
                    if (in_.remaining() > 0) return LoadFailure::Malformed;
                    finish();
                    return {};
                // The writer knows no other chunk: an unknown tag first is not a mesh file at all, later
                // it is a chunk whose size was wrong or bytes that were overwritten.
                default: return first ? LoadFailure::WrongFormat : LoadFailure::Malformed;
            }
            if (!status) return status;
            first = false;
        }
    }

private:
    MeshGroup* current() { return current_ ? &contents_.groups.back() : nullptr; }

    LoadStatus vertexChunk(bool compressed) {
        contents_.groups.emplace_back();
        current_ = true;
        hasIndices_ = false;
        MeshGroup& group = contents_.groups.back();
        if (!in_.floats(group.sphere) || !in_.floats(group.bounds) || !in_.floats(group.box)) {
            return LoadFailure::Truncated;
        }
        kit::VertexLayout layout;
        const size_t layoutSize = layout.read(in_.here(), in_.remaining());
        if (layoutSize == 0) return LoadFailure::Truncated;
        in_.skip(layoutSize);
        if (!layoutFits(layout)) return LoadFailure::Malformed;
        contents_.layout = layout;
        uint16_t count = 0;
        if (!in_.value(count)) return LoadFailure::Truncated;
        const uint32_t stride = layout.stride();

        if (!compressed) {
            // Checked before anything is allocated for the vertices the count claims.
            const uint32_t size = uint32_t(count) * stride;
            if (size > in_.remaining()) return LoadFailure::Truncated;
            group.vertexCount = count;
            if (size == 0) return {};
            Upload upload(size, keepCpuCopy_);
            in_.bytes(upload.data(), size);
            createVertexBuffer(group, upload, layout);
            return {};
        }

        uint32_t encodedSize = 0;
        if (!in_.value(encodedSize) || encodedSize > in_.remaining()) return LoadFailure::Truncated;
        const uint8_t* encoded = in_.here();
        in_.skip(encodedSize);
        if (count == 0) return {};
        // The vertex codec takes strides of 4 to 256 bytes in steps of 4; so the decoded size stays
        // below 65535 × 256 bytes whatever the file claims.
        if (stride == 0 || stride > 256 || stride % 4 != 0) return LoadFailure::Unsupported;
        const uint32_t size = uint32_t(count) * stride;
        Upload upload(size, keepCpuCopy_);
        if (meshopt_decodeVertexBuffer(upload.data(), count, stride, encoded, encodedSize) != 0) {
            return LoadFailure::Malformed;
        }
        group.vertexCount = count;
        createVertexBuffer(group, upload, layout);
        return {};
    }

    void createVertexBuffer(MeshGroup& group, Upload& upload, const kit::VertexLayout& layout) {
        group.vertexCopy = upload.copy;
        group.vertexBuffer = kit::createVertexBuffer(upload.take(), layout);
    }

    LoadStatus indexChunk(bool compressed) {
        MeshGroup* group = current();
        // Needs a vertex buffer chunk of its own first.
        if (group == nullptr || hasIndices_) return LoadFailure::Malformed;
        hasIndices_ = true;
        uint32_t count = 0;
        if (!in_.value(count)) return LoadFailure::Truncated;

        if (!compressed) {
            // In 64 bits, and checked before anything is allocated for the indices the count claims.
            const uint64_t size = uint64_t(count) * sizeof(uint16_t);
            if (size > in_.remaining()) return LoadFailure::Truncated;
            group->indexCount = count;
            if (count == 0) return {};
            Upload upload(uint32_t(size), keepCpuCopy_);
            in_.bytes(upload.data(), size_t(size));
            if (!indicesFit(reinterpret_cast<const uint16_t*>(upload.data()), count, group->vertexCount)) {
                return LoadFailure::Malformed;
            }
            createIndexBuffer(*group, upload);
            return {};
        }

        uint32_t encodedSize = 0;
        if (!in_.value(encodedSize) || encodedSize > in_.remaining()) return LoadFailure::Truncated;
        const uint8_t* encoded = in_.here();
        in_.skip(encodedSize);
        if (count == 0) return {};
        // The index codec spends at least a byte per triangle: a count the data cannot hold is refused
        // before anything is allocated for it.
        if (count % 3 != 0 || count / 3 > encodedSize) return LoadFailure::Malformed;
        // Sizes in 64 bits: a count of 2^31 or more would wrap to a tiny buffer. A buffer holds at most
        // 4 GiB, which such counts exceed anyway.
        const uint64_t decodedBytes = uint64_t(count) * sizeof(uint16_t);
        if (decodedBytes > kMaxBufferBytes) return LoadFailure::Malformed;
        Upload upload(uint32_t(decodedBytes), keepCpuCopy_);
        if (meshopt_decodeIndexBuffer(upload.data(), count, 2, encoded, encodedSize) != 0) {
            return LoadFailure::Malformed;
        }
        if (!indicesFit(reinterpret_cast<const uint16_t*>(upload.data()), count, group->vertexCount)) {
            return LoadFailure::Malformed;
        }
        group->indexCount = count;
        createIndexBuffer(*group, upload);
        return {};
    }

    void createIndexBuffer(MeshGroup& group, Upload& upload) {
        group.indexCopy = upload.copy;
        group.indexBuffer = kit::createIndexBuffer(upload.take());
    }

    LoadStatus primitiveChunk() {
        MeshGroup* group = current();
        if (group == nullptr) return LoadFailure::Malformed;
        current_ = false;
        uint16_t nameLength = 0;
        if (!in_.value(nameLength) || nameLength > in_.remaining()) return LoadFailure::Truncated;
        group->materialName.assign(reinterpret_cast<const char*>(in_.here()), nameLength);
        in_.skip(nameLength);
        uint16_t count = 0;
        if (!in_.value(count)) return LoadFailure::Truncated;
        for (uint16_t i = 0; i < count; ++i) {
            uint16_t primitiveNameLength = 0;
            if (!in_.value(primitiveNameLength) || primitiveNameLength > in_.remaining()) {
                return LoadFailure::Truncated;
            }
            MeshPrimitive primitive;
            primitive.materialName.assign(reinterpret_cast<const char*>(in_.here()), primitiveNameLength);
            in_.skip(primitiveNameLength);
            if (!in_.value(primitive.startIndex) || !in_.value(primitive.indexCount) ||
                !in_.value(primitive.startVertex) || !in_.value(primitive.vertexCount) ||
                !in_.floats(primitive.sphere) || !in_.floats(primitive.bounds) || !in_.floats(primitive.box)) {
                return LoadFailure::Truncated;
            }
            // A part is drawn as its range of the group's indices: one reaching past them would draw
            // whatever lies beyond. Sums in 64 bits, so that no range wraps round into the group.
            if (uint64_t(primitive.startIndex) + primitive.indexCount > group->indexCount ||
                uint64_t(primitive.startVertex) + primitive.vertexCount > group->vertexCount) {
                return LoadFailure::Malformed;
            }
            group->primitives.push_back(std::move(primitive));
        }
        return {};
    }

    // The mesh bounds: the union of the group bounds and the origin; the box maps the cube −1 … 1
    // onto them.
    void finish() {
        MeshBounds bounds{};
        for (const MeshGroup& group : contents_.groups) {
            for (int axis = 0; axis < 3; ++axis) {
                bounds[size_t(axis)] = std::min(bounds[size_t(axis)], group.bounds[size_t(axis)]);
                bounds[size_t(axis + 3)] = std::max(bounds[size_t(axis + 3)], group.bounds[size_t(axis + 3)]);
            }
        }
        contents_.bounds = bounds;
        contents_.box = boxOf(bounds);
    }

    Cursor in_;
    const bool keepCpuCopy_;
    MeshContents& contents_;
    bool current_ = false;     // the last group takes index and primitive chunks
    bool hasIndices_ = false;  // the current group has had its index chunk
};

std::shared_ptr<const MeshContents> emptyContents() {
    auto contents = std::make_shared<MeshContents>();
    contents->box = boxOf(contents->bounds);
    return contents;
}

}  // namespace

MeshContents::~MeshContents() {
    for (MeshGroup& group : groups) {
        if (kit::isValid(group.vertexBuffer)) kit::destroy(group.vertexBuffer);
        if (kit::isValid(group.indexBuffer)) kit::destroy(group.indexBuffer);
    }
}

LoadStatus readMesh(const uint8_t* data, size_t size, bool keepCpuCopy, MeshContents& contents) {
    return MeshReader(data, data != nullptr ? size : 0, keepCpuCopy, contents).run();
}

Mesh::Mesh(bool keepCpuCopy) : keepCpuCopy_(keepCpuCopy), contents_(emptyContents()) {}

Mesh::~Mesh() = default;

LoadStatus Mesh::loadFromFile(const std::filesystem::path& path) {
    if (path.empty()) return LoadFailure::NoFile;
    std::optional<std::vector<uint8_t>> file = readFile(path, kMaxFileSize);
    if (!file) return fileReadFailure(path, kMaxFileSize);
    return loadFromMemory(file->data(), file->size());
}

LoadStatus Mesh::loadFromMemory(const void* data, size_t size) {
    // Read into contents of its own; on failure they go (with whatever buffers they made) untouched
    // by anyone else.
    auto contents = std::make_shared<MeshContents>();
    const LoadStatus status = readMesh(static_cast<const uint8_t*>(data), size, keepCpuCopy_, *contents);
    if (!status) return status;
    swapIn(std::move(contents));
    return status;
}

void Mesh::swapIn(std::shared_ptr<const MeshContents> contents) {
    {
        std::lock_guard lock(mutex_);
        contents_.swap(contents);
    }
    // `contents` now holds the old contents: their buffers are destroyed here, outside the lock, unless
    // a draw still holds them, in which case they go when that draw is done.
}

std::shared_ptr<const MeshContents> Mesh::contents() const {
    std::lock_guard lock(mutex_);
    return contents_;
}

void Mesh::drawParts(kit::ViewId view, kit::ProgramHandle program, kit::DynamicVertexBufferHandle instanceBuffer,
                     uint32_t firstInstance, uint32_t instanceCount, uint64_t state,
                     const std::function<void(const std::string& material)>& beforePart) const {
    const std::shared_ptr<const MeshContents> current = contents();
    const uint64_t renderState = state == kMeshStateDefault ? kMeshDefaultState : state;
    for (const MeshGroup& group : current->groups) {
        // A group whose vertices could not be read has nothing to draw.
        if (!kit::isValid(group.vertexBuffer)) continue;
        const bool indexed = kit::isValid(group.indexBuffer);
        if (!indexed || group.primitives.empty()) {
            if (beforePart) beforePart(group.materialName);
            kit::setState(renderState);
            kit::setInstanceDataBuffer(instanceBuffer, firstInstance, instanceCount);
            if (indexed) kit::setIndexBuffer(group.indexBuffer);
            kit::setVertexBuffer(0, group.vertexBuffer);
            kit::submit(view, program);
            continue;
        }
        for (const MeshPrimitive& part : group.primitives) {
            if (part.indexCount == 0) continue;
            if (beforePart) beforePart(part.materialName);
            kit::setState(renderState);
            kit::setInstanceDataBuffer(instanceBuffer, firstInstance, instanceCount);
            kit::setIndexBuffer(group.indexBuffer, part.startIndex, part.indexCount);
            kit::setVertexBuffer(0, group.vertexBuffer);
            kit::submit(view, program);
        }
    }
}

void Mesh::draw(kit::ViewId view, kit::ProgramHandle program, kit::DynamicVertexBufferHandle instanceBuffer,
                uint32_t firstInstance, uint32_t instanceCount, uint64_t state) const {
    const std::shared_ptr<const MeshContents> current = contents();
    std::vector<const MeshGroup*> drawn;
    drawn.reserve(current->groups.size());
    for (const MeshGroup& group : current->groups) {
        // A group whose vertices could not be read has nothing to draw.
        if (kit::isValid(group.vertexBuffer)) drawn.push_back(&group);
    }
    if (drawn.empty()) return;
    const uint64_t renderState = state == kMeshStateDefault ? kMeshDefaultState : state;
    for (size_t i = 0; i < drawn.size(); ++i) {
        const MeshGroup& group = *drawn[i];
        kit::setState(renderState);
        kit::setInstanceDataBuffer(instanceBuffer, firstInstance, instanceCount);
        if (kit::isValid(group.indexBuffer)) kit::setIndexBuffer(group.indexBuffer);
        kit::setVertexBuffer(0, group.vertexBuffer);
        // The bindings carry over to the next group, except that an index buffer must not carry over to
        // a group that has none: that group would be drawn with another group's indices.
        const bool last = i + 1 == drawn.size();
        const bool preserve = !last && (kit::isValid(drawn[i + 1]->indexBuffer) || !kit::isValid(group.indexBuffer));
        kit::submit(view, program, 0, preserve);
    }
}

}  // namespace orvel
