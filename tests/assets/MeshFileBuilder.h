/*
 * Builds the bytes of a mesh file in memory by appending tagged chunks to one growing buffer. The
 * chunk methods return the builder, so a chain of calls reads in file order, and that order is not
 * checked: tests use this to write files the reader must refuse. Numbers go out in the host's byte
 * order, with the width of the type passed. The end tag is added only to the copy that a finished
 * file is made from, so a builder can be added to, or patched in place, after a file was taken
 * from it.
 */
#pragma once

// Writes mesh files chunk by chunk, plain or compressed, for the mesh tests and the loading benchmark;
// a file ends with the end chunk, as the mesh compiler writes it.

#include <meshoptimizer.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orvel/assets/Mesh.h"

namespace testsupport {

// Position (3 floats), normal (3 floats), texture coordinate 0 (2 floats): 32 bytes.
struct Vertex {
    float position[3];
    float normal[3];
    float texcoord[2];
};
// The layout below states offsets 0, 12 and 24, and the tests compare vertices with memcmp;
// padding would break both.
static_assert(sizeof(Vertex) == 32);

// Written field by field, so an attribute takes 2 + 2 + 1 + 2 + 1 + 1 = 9 bytes in the file,
// whatever padding the struct has in memory.
struct Attribute {
    uint16_t offset;
    uint16_t id;
    uint8_t count;
    uint16_t type;
    uint8_t normalized = 0;
    uint8_t asInt = 0;
};

inline std::vector<Attribute> standardLayout() { return {{0, 0x01, 3, 0x4}, {12, 0x02, 3, 0x4}, {24, 0x10, 2, 0x4}}; }

// Ranges count indices and vertices, not bytes. They are written as given, even when they reach
// past the group's data.
struct PrimitiveRecord {
    std::string name;
    uint32_t startIndex = 0, indexCount = 0, startVertex = 0, vertexCount = 0;
    orvel::MeshSphere sphere{};
    orvel::MeshBounds bounds{};
    orvel::MeshBox box{};
};

class MeshFileBuilder {
public:
    // Appends the object's bytes as they lie in memory, so T must be trivially copyable and free
    // of padding. The template argument sets the width: value<uint16_t>(1) adds two bytes, while a
    // bare value(1) would add four.
    template <typename T>
    MeshFileBuilder& value(T v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes_.insert(bytes_.end(), p, p + sizeof(T));
        return *this;
    }
    MeshFileBuilder& raw(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
        return *this;
    }
    template <size_t N>
    MeshFileBuilder& floats(const std::array<float, N>& values) {
        return raw(values.data(), sizeof(float) * N);
    }

    // A vertex buffer chunk whose sphere, bounds and box are worked out from the positions.
    MeshFileBuilder& vertices(const std::vector<Vertex>& vertices, bool compressed = false) {
        // The count has 16 bits in the file, so at most 65535 vertices can be passed.
        return vertexChunk(vertices.data(), uint16_t(vertices.size()), sizeof(Vertex), standardLayout(),
                           boundsOf(vertices), compressed);
    }

    // `data` must hold count × stride bytes; the layout is not checked against the stride. With a
    // count of 0 and no compression the chunk ends with the two count bytes, which tests overwrite
    // to claim vertices that are not there.
    MeshFileBuilder& vertexChunk(const void* data, uint16_t count, uint16_t stride,
                                 const std::vector<Attribute>& layout, const orvel::MeshBounds& bounds,
                                 bool compressed) {
        value<uint32_t>(compressed ? orvel::kMeshChunkVertexBufferCompressed : orvel::kMeshChunkVertexBuffer);
        // The centre is the middle of the bounds; the radius is a fixed 1, whatever the vertices
        // span.
        orvel::MeshSphere sphere{(bounds[0] + bounds[3]) / 2, (bounds[1] + bounds[4]) / 2, (bounds[2] + bounds[5]) / 2,
                                 1.0f};
        floats(sphere);
        floats(bounds);
        floats(boxOf(bounds));
        value<uint8_t>(uint8_t(layout.size()));
        value<uint16_t>(stride);
        for (const Attribute& a : layout) {
            value(a.offset).value(a.id).value(a.count).value(a.type).value(a.normalized).value(a.asInt);
        }
        value<uint16_t>(count);
        if (compressed) {
            // The bound is the worst case, so the buffer is cut to the size the encoder returns
            // before that size is written. The codec takes strides that are multiples of 4, up to
            // 256.
            std::vector<uint8_t> encoded(meshopt_encodeVertexBufferBound(count, stride));
            encoded.resize(meshopt_encodeVertexBuffer(encoded.data(), encoded.size(), data, count, stride));
            value<uint32_t>(uint32_t(encoded.size()));
            raw(encoded.data(), encoded.size());
        } else {
            raw(data, size_t(count) * stride);
        }
        return *this;
    }

    // The count written is in indices, not bytes or triangles. `vertexCount` only sizes the
    // encoder's buffer; 0 stands for 65536, all that a 16-bit index can address. The compressed
    // form takes whole triangles, so the number of indices must be a multiple of three.
    MeshFileBuilder& indices(const std::vector<uint16_t>& indices, bool compressed = false, size_t vertexCount = 0) {
        if (compressed) {
            value<uint32_t>(orvel::kMeshChunkIndexBufferCompressed);
            value<uint32_t>(uint32_t(indices.size()));
            std::vector<uint8_t> encoded(
                meshopt_encodeIndexBufferBound(indices.size(), vertexCount ? vertexCount : 65536));
            encoded.resize(meshopt_encodeIndexBuffer(encoded.data(), encoded.size(), indices.data(), indices.size()));
            value<uint32_t>(uint32_t(encoded.size()));
            raw(encoded.data(), encoded.size());
        } else {
            value<uint32_t>(orvel::kMeshChunkIndexBuffer);
            value<uint32_t>(uint32_t(indices.size()));
            raw(indices.data(), indices.size() * 2);
        }
        return *this;
    }

    // Names are a 16-bit length and the characters, without a terminator. A record takes 122 bytes
    // and its name: 2 for the length, 16 for the ranges, then 16, 24 and 64 for sphere, bounds and
    // box.
    MeshFileBuilder& primitives(const std::string& material, const std::vector<PrimitiveRecord>& primitives) {
        value<uint32_t>(orvel::kMeshChunkPrimitives);
        value<uint16_t>(uint16_t(material.size()));
        raw(material.data(), material.size());
        value<uint16_t>(uint16_t(primitives.size()));
        for (const PrimitiveRecord& p : primitives) {
            value<uint16_t>(uint16_t(p.name.size()));
            raw(p.name.data(), p.name.size());
            value(p.startIndex).value(p.indexCount).value(p.startVertex).value(p.vertexCount);
            floats(p.sphere);
            floats(p.bounds);
            floats(p.box);
        }
        return *this;
    }

    // The file: the chunks so far and the end chunk.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> file = bytes_;
        const uint32_t end = orvel::kMeshChunkEnd;
        const auto* p = reinterpret_cast<const uint8_t*>(&end);
        file.insert(file.end(), p, p + sizeof(end));
        return file;
    }
    // The chunks so far, without the end chunk: a file cut after them, or the bytes to change in place.
    const std::vector<uint8_t>& chunks() const { return bytes_; }
    // Changes made here go into later calls of bytes() and save().
    std::vector<uint8_t>& chunks() { return bytes_; }

    // Creates missing parent directories, which throws if it fails; a file that cannot be opened
    // or written gives false.
    bool save(const std::filesystem::path& path) const {
        std::filesystem::create_directories(path.parent_path());
        const std::vector<uint8_t> file = bytes();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        return bool(out);
    }

    // The minimum of each axis in the first three places, the maximum in the last three. The first
    // vertex sets both, otherwise the initial zeros would count as a point; an empty list leaves
    // zeros.
    static orvel::MeshBounds boundsOf(const std::vector<Vertex>& vertices) {
        orvel::MeshBounds b{};
        for (size_t i = 0; i < vertices.size(); ++i) {
            for (int a = 0; a < 3; ++a) {
                const float v = vertices[i].position[a];
                if (i == 0 || v < b[size_t(a)]) b[size_t(a)] = v;
                if (i == 0 || v > b[size_t(a + 3)]) b[size_t(a + 3)] = v;
            }
        }
        return b;
    }

    // A 4 × 4 matrix with half the extent on the diagonal (0, 5, 10) and the centre in 12 to 14.
    // For an axis from −1 to 3 the half extent is 2 and the centre 1, so −1 maps to −1 and 1 to 3.
    static orvel::MeshBox boxOf(const orvel::MeshBounds& b) {
        orvel::MeshBox box{};
        for (int a = 0; a < 3; ++a) {
            box[size_t(a * 5)] = (b[size_t(a + 3)] - b[size_t(a)]) / 2;
            box[size_t(12 + a)] = (b[size_t(a)] + b[size_t(a + 3)]) / 2;
        }
        box[15] = 1;
        return box;
    }

private:
    std::vector<uint8_t> bytes_;
};

// A grid of (columns + 1) × (rows + 1) vertices on the plane y = height, spanning x and z from `from`
// to `to`, with two triangles per cell.
inline void grid(uint32_t columns, uint32_t rows, float from, float to, float height, std::vector<Vertex>& vertices,
                 std::vector<uint16_t>& indices) {
    // Replaces what the vectors held. Columns and rows must be at least 1, as both are divided by,
    // and the vertices must be few enough for 16-bit indices. A 4 × 3 grid gives 20 vertices and
    // 72 indices.
    vertices.clear();
    indices.clear();
    for (uint32_t r = 0; r <= rows; ++r) {
        for (uint32_t c = 0; c <= columns; ++c) {
            const float u = float(c) / float(columns), v = float(r) / float(rows);
            vertices.push_back(Vertex{{from + (to - from) * u, height, from + (to - from) * v}, {0, 1, 0}, {u, v}});
        }
    }
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            // The cell's corners: a, b beside it, and d and e in the next row. With 4 columns, the
            // cell at row 1, column 2 has 7, 8, 12 and 13, giving triangles 7, 12, 8 and 8, 12,
            // 13, which share an edge and wind the same way.
            const uint16_t a = uint16_t(r * (columns + 1) + c), b = uint16_t(a + 1), d = uint16_t(a + columns + 1),
                           e = uint16_t(d + 1);
            indices.insert(indices.end(), {a, d, b, b, d, e});
        }
    }
}

}  // namespace testsupport
