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
// is not read, and the caller stops.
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

// Fail and Unsupported stop the reading and fail it; End stops it where the data ends.
enum class Step { Next, End, Fail, Unsupported };

class MeshReader {
public:
    MeshReader(const uint8_t* data, size_t size, bool keepCpuCopy, MeshContents& contents)
        : in_(data, size), keepCpuCopy_(keepCpuCopy), contents_(contents) {}

    LoadStatus run() {
        for (;;) {
            uint32_t tag = 0;
            if (!in_.value(tag)) break;
            Step step = Step::Next;
            switch (tag) {
                case kMeshChunkVertexBuffer: step = vertexChunk(false); break;
                case kMeshChunkVertexBufferCompressed: step = vertexChunk(true); break;
                case kMeshChunkIndexBuffer: step = indexChunk(false); break;
                case kMeshChunkIndexBufferCompressed: step = indexChunk(true); break;
                case kMeshChunkPrimitives: step = primitiveChunk(); break;
                default: break;  // unknown tags are skipped, four bytes at a time
            }
            if (step == Step::Fail) return LoadFailure::Malformed;
            if (step == Step::Unsupported) return LoadFailure::Unsupported;
            if (step == Step::End) break;
        }
        finish();
        return {};
    }

private:
    MeshGroup* current() { return current_ ? &contents_.groups.back() : nullptr; }

    Step vertexChunk(bool compressed) {
        contents_.groups.emplace_back();
        current_ = true;
        hasIndices_ = false;
        MeshGroup& group = contents_.groups.back();
        if (!in_.floats(group.sphere) || !in_.floats(group.bounds) || !in_.floats(group.box)) return Step::End;
        kit::VertexLayout layout;
        const size_t layoutSize = layout.read(in_.here(), in_.remaining());
        if (layoutSize == 0) return Step::End;
        in_.skip(layoutSize);
        if (!layoutFits(layout)) return Step::Fail;
        contents_.layout = layout;
        uint16_t count = 0;
        if (!in_.value(count)) return Step::End;
        const uint32_t stride = layout.stride();

        if (!compressed) {
            // Only whole vertices, and only as many as the data holds.
            const uint32_t whole = stride == 0 ? count : uint32_t(std::min<size_t>(count, in_.remaining() / stride));
            group.vertexCount = uint16_t(whole);
            if (stride == 0 || whole == 0) return whole < count ? Step::End : Step::Next;
            const uint32_t size = whole * stride;
            Upload upload(size, keepCpuCopy_);
            in_.bytes(upload.data(), size);
            createVertexBuffer(group, upload, layout);
            return whole < count ? Step::End : Step::Next;
        }

        uint32_t encodedSize = 0;
        if (!in_.value(encodedSize)) return Step::End;
        if (encodedSize > in_.remaining()) return Step::End;  // truncated: no vertices
        const uint8_t* encoded = in_.here();
        in_.skip(encodedSize);
        if (count == 0) return Step::Next;
        // The vertex codec takes strides of 4 to 256 bytes in steps of 4; so the decoded size stays
        // below 65535 × 256 bytes whatever the file claims.
        if (stride == 0 || stride > 256 || stride % 4 != 0) return Step::Unsupported;
        const uint32_t size = uint32_t(count) * stride;
        Upload upload(size, keepCpuCopy_);
        if (meshopt_decodeVertexBuffer(upload.data(), count, stride, encoded, encodedSize) != 0) return Step::Fail;
        group.vertexCount = count;
        createVertexBuffer(group, upload, layout);
        return Step::Next;
    }

    void createVertexBuffer(MeshGroup& group, Upload& upload, const kit::VertexLayout& layout) {
        group.vertexCopy = upload.copy;
        group.vertexBuffer = kit::createVertexBuffer(upload.take(), layout);
    }

    Step indexChunk(bool compressed) {
        MeshGroup* group = current();
        if (group == nullptr || hasIndices_) return Step::Fail;  // needs a vertex buffer chunk of its own first
        hasIndices_ = true;
        uint32_t count = 0;
        if (!in_.value(count)) return Step::End;

        if (!compressed) {
            uint32_t whole = uint32_t(std::min<size_t>(count, in_.remaining() / 2));
            const bool truncated = whole < count;
            if (truncated) whole -= whole % 3;  // whole triangles only
            group->indexCount = whole;
            if (whole > 0) {
                Upload upload(whole * 2, keepCpuCopy_);
                in_.bytes(upload.data(), size_t(whole) * 2);
                if (!indicesFit(reinterpret_cast<const uint16_t*>(upload.data()), whole, group->vertexCount)) {
                    return Step::Fail;
                }
                createIndexBuffer(*group, upload);
            }
            return truncated ? Step::End : Step::Next;
        }

        uint32_t encodedSize = 0;
        if (!in_.value(encodedSize)) return Step::End;
        if (encodedSize > in_.remaining()) return Step::End;  // truncated: no indices
        const uint8_t* encoded = in_.here();
        in_.skip(encodedSize);
        if (count == 0) return Step::Next;
        // The index codec spends at least a byte per triangle: a count the data cannot hold is refused
        // before anything is allocated for it.
        if (count % 3 != 0 || count / 3 > encodedSize) return Step::Fail;
        // Sizes in 64 bits: a count of 2^31 or more would wrap to a tiny buffer. A buffer holds at most
        // 4 GiB, which such counts exceed anyway.
        const uint64_t decodedBytes = uint64_t(count) * sizeof(uint16_t);
        if (decodedBytes > kMaxBufferBytes) return Step::Fail;
        Upload upload(uint32_t(decodedBytes), keepCpuCopy_);
        if (meshopt_decodeIndexBuffer(upload.data(), count, 2, encoded, encodedSize) != 0) return Step::Fail;
        if (!indicesFit(reinterpret_cast<const uint16_t*>(upload.data()), count, group->vertexCount)) {
            return Step::Fail;
        }
        group->indexCount = count;
        createIndexBuffer(*group, upload);
        return Step::Next;
    }

    void createIndexBuffer(MeshGroup& group, Upload& upload) {
        group.indexCopy = upload.copy;
        group.indexBuffer = kit::createIndexBuffer(upload.take());
    }

    Step primitiveChunk() {
        MeshGroup* group = current();
        if (group == nullptr) return Step::Fail;
        current_ = false;
        uint16_t nameLength = 0;
        if (!in_.value(nameLength) || nameLength > in_.remaining()) return Step::End;
        group->materialName.assign(reinterpret_cast<const char*>(in_.here()), nameLength);
        in_.skip(nameLength);
        uint16_t count = 0;
        if (!in_.value(count)) return Step::End;
        for (uint16_t i = 0; i < count; ++i) {
            uint16_t primitiveNameLength = 0;
            if (!in_.value(primitiveNameLength) || primitiveNameLength > in_.remaining()) return Step::End;
            in_.skip(primitiveNameLength);
            MeshPrimitive primitive;
            if (!in_.value(primitive.startIndex) || !in_.value(primitive.indexCount) ||
                !in_.value(primitive.startVertex) || !in_.value(primitive.vertexCount) ||
                !in_.floats(primitive.sphere) || !in_.floats(primitive.bounds) || !in_.floats(primitive.box)) {
                return Step::End;
            }
            group->primitives.push_back(primitive);
        }
        return Step::Next;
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
