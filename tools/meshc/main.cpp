// The mesh compiler: Wavefront OBJ in, the engine's chunked mesh format out.
//
// Usage: meshc -f <input.obj> -o <output.bin> [--compress] [--max-vertices N]
//
// Each vertex carries position, normal and texture coordinate 0 (floats). OBJ's right-handed
// coordinates become the engine's left-handed ones by negating z. Mirroring one axis and then viewing
// through a left-handed camera keeps the on-screen winding, so each triangle's corner order is
// reversed as well: OBJ's counter-clockwise front faces become the clockwise front faces the engine
// draws (its meshes cull counter-clockwise triangles). Material groups become primitives;
// the geometry is split into groups of fewer than 65,536 vertices. With --compress, vertex and index
// data are written with meshoptimizer's codecs.
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// One corner as it goes into the file: eight floats, 32 bytes, no padding. The array is written
// and encoded straight from memory, so a change to the order or size of the fields also changes
// the file and has to be matched by the offsets in writeLayout.
struct Vertex {
    float position[3];
    float normal[3];
    float texcoord[2];
};
static_assert(sizeof(Vertex) == 32);

// Zero-based indices into parseObj's arrays, already range-checked there, so main tests only for
// −1 before it looks up a texcoord or a normal. Corners keep the OBJ order; main reverses them.
struct Triangle {
    int corners[3][3];  // position, texcoord, normal indices (−1 when absent)
};

// A run of consecutive faces under one material. A material that returns after another one gets a
// second range, so names can repeat.
struct MaterialRange {
    std::string material;
    std::vector<Triangle> triangles;
};

struct Bounds {
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
};

// A stretch of its group's index array. The indices count from the group's first vertex, not from
// startVertex, which with vertexCount only tells which vertices the stretch touches.
struct Primitive {
    std::string name;
    uint32_t startIndex = 0, indexCount = 0, startVertex = 0, vertexCount = 0;
    Bounds bounds;
};

// Vertices and the 16-bit indices into them. Main caps the vertex count at 65,535, so the highest
// index is 65,534 and the count itself still fits the 16-bit field in the file.
struct Group {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<Primitive> primitives;
};

// Collects the whole output in memory, so main opens the output file only once parsing and
// building have succeeded.
class Writer {
public:
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        out_.insert(out_.end(), p, p + size);
    }
    // Appends the value's bytes as they lie in memory, in the machine's own byte order. The type
    // sets the width in the file, which is why callers with a literal or a size_t spell it out, as
    // in value<uint16_t>(…).
    template <typename T>
    void value(T v) {
        bytes(&v, sizeof(T));
    }
    // Writes four bytes: the three characters without the literal's terminating zero, then `last`.
    // Shorter names are padded with a space, as in "VB ".
    void tag(const char (&text)[4], uint8_t last) {
        bytes(text, 3);
        value(last);
    }
    const std::vector<uint8_t>& data() const { return out_; }

private:
    std::vector<uint8_t> out_;
};

bool parseObj(const std::string& path, std::vector<std::array<float, 3>>& positions,
              std::vector<std::array<float, 2>>& texcoords, std::vector<std::array<float, 3>>& normals,
              std::vector<MaterialRange>& ranges) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "meshc: cannot open %s\n", path.c_str());
        return false;
    }
    // Faces before the first usemtl land in this unnamed range, so ranges.back() is valid from the
    // start.
    ranges.push_back({"", {}});
    std::string line;
    int lineNumber = 0;
    // OBJ counts from 1, and negative numbers count back from the latest element read: with 8
    // positions so far, 1 becomes 0 and −1 becomes 7. An index of 0 becomes −1, which the range
    // check below rejects.
    auto resolve = [](int index, size_t count) { return index < 0 ? int(count) + index : index - 1; };
    while (std::getline(in, line)) {
        ++lineNumber;
        std::istringstream s(line);
        std::string keyword;
        s >> keyword;
        if (keyword == "v") {
            std::array<float, 3> p{};
            s >> p[0] >> p[1] >> p[2];
            positions.push_back(p);
        } else if (keyword == "vt") {
            std::array<float, 2> t{};
            s >> t[0] >> t[1];
            texcoords.push_back(t);
        } else if (keyword == "vn") {
            std::array<float, 3> n{};
            s >> n[0] >> n[1] >> n[2];
            normals.push_back(n);
        } else if (keyword == "usemtl") {
            std::string name;
            s >> name;
            // A range without faces is renamed instead of followed by a new one, so only the last
            // range can still be empty when the file ends.
            if (ranges.back().triangles.empty()) {
                ranges.back().material = name;
            } else {
                ranges.push_back({name, {}});
            }
        } else if (keyword == "f") {
            std::vector<std::array<int, 3>> corners;
            std::string token;
            while (s >> token) {
                std::array<int, 3> c{-1, -1, -1};
                int field = 0;
                size_t start = 0;
                // Runs one step past the token's end so that the last field is closed like the
                // others. An empty field keeps its −1: "7//3" gives {6, −1, 2}.
                for (size_t i = 0; i <= token.size(); ++i) {
                    if (i == token.size() || token[i] == '/') {
                        if (i > start && field < 3) {
                            const int raw = std::atoi(token.substr(start, i - start).c_str());
                            const size_t count = field == 0   ? positions.size()
                                                 : field == 1 ? texcoords.size()
                                                              : normals.size();
                            c[field] = resolve(raw, count);
                            // The counts are those read so far, so a face may refer only to
                            // elements that stand above it in the file.
                            if (c[field] < 0 || size_t(c[field]) >= count) {
                                std::fprintf(stderr, "meshc: %s:%d: index out of range\n", path.c_str(), lineNumber);
                                return false;
                            }
                        }
                        ++field;
                        start = i + 1;
                    }
                }
                if (c[0] < 0) {
                    std::fprintf(stderr, "meshc: %s:%d: face without a position\n", path.c_str(), lineNumber);
                    return false;
                }
                corners.push_back(c);
            }
            // Splits the face into a fan around its first corner: a quad gives corners 0, 1, 2 and
            // then 0, 2, 3. Fewer than three corners give no triangle.
            for (size_t i = 2; i < corners.size(); ++i) {
                Triangle t;
                for (int k = 0; k < 3; ++k) {
                    const auto& c = corners[k == 0 ? 0 : i - 2 + k];
                    t.corners[k][0] = c[0];
                    t.corners[k][1] = c[1];
                    t.corners[k][2] = c[2];
                }
                ranges.back().triangles.push_back(t);
            }
        }
    }
    ranges.erase(
        std::remove_if(ranges.begin(), ranges.end(), [](const MaterialRange& r) { return r.triangles.empty(); }),
        ranges.end());
    return true;
}

// The first vertex seeds both ends; starting from the zeros would pull the origin into the box of
// a mesh that lies away from it. With no vertices the result stays all zero.
Bounds boundsOf(const Vertex* vertices, size_t count) {
    Bounds b;
    for (size_t i = 0; i < count; ++i) {
        for (int a = 0; a < 3; ++a) {
            const float v = vertices[i].position[a];
            if (i == 0 || v < b.min[a]) b.min[a] = v;
            if (i == 0 || v > b.max[a]) b.max[a] = v;
        }
    }
    return b;
}

// Writes 104 bytes: sphere centre and radius, box minimum and maximum, then a 4 × 4 matrix. The
// sphere sits at the box's middle but reaches only to the farthest vertex, so it can be smaller
// than one drawn through the box's corners. For an axis from −1 to 3 the centre is 1 and the half
// extent 2.
void writeSphereBoundsBox(Writer& w, const Bounds& b, const Vertex* vertices, size_t count) {
    float centre[3], half[3];
    for (int a = 0; a < 3; ++a) {
        centre[a] = (b.min[a] + b.max[a]) * 0.5f;
        half[a] = (b.max[a] - b.min[a]) * 0.5f;
    }
    float radius = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        float d2 = 0.0f;
        for (int a = 0; a < 3; ++a) {
            const float d = vertices[i].position[a] - centre[a];
            d2 += d * d;
        }
        radius = std::max(radius, std::sqrt(d2));
    }
    w.bytes(centre, sizeof(centre));
    w.value(radius);
    w.bytes(b.min, sizeof(b.min));
    w.bytes(b.max, sizeof(b.max));
    // The cube from −1 to 1 mapped onto the bounds; translation in elements 12 to 14.
    const float box[16] = {half[0], 0, 0, 0, 0, half[1], 0, 0, 0, 0, half[2], 0, centre[0], centre[1], centre[2], 1};
    w.bytes(box, sizeof(box));
}

// Describes Vertex to the reader: attribute count, stride, then nine bytes for each attribute. The
// fields are written one at a time because Attribute has a padding byte that would otherwise end
// up in the file.
void writeLayout(Writer& w) {
    struct Attribute {
        uint16_t offset, id;
        uint8_t count;
    };
    const Attribute attributes[] = {{0, 0x01, 3}, {12, 0x02, 3}, {24, 0x10, 2}};
    // Has to equal the number of entries in `attributes`.
    w.value<uint8_t>(3);
    w.value<uint16_t>(sizeof(Vertex));
    for (const Attribute& a : attributes) {
        w.value(a.offset);
        w.value(a.id);
        w.value(a.count);
        w.value<uint16_t>(0x4);  // float
        w.value<uint8_t>(0);     // not normalised
        w.value<uint8_t>(0);     // not as integer
    }
}

// Writes a group as three chunks in a fixed order: vertices, indices, primitives. The vertex and
// index tags tell the reader whether the data is encoded.
void writeGroup(Writer& w, const Group& g, bool compress) {
    const Bounds bounds = boundsOf(g.vertices.data(), g.vertices.size());
    if (compress) {
        w.tag("VBC", 0x00);
    } else {
        w.tag("VB ", 0x01);
    }
    writeSphereBoundsBox(w, bounds, g.vertices.data(), g.vertices.size());
    writeLayout(w);
    w.value<uint16_t>(uint16_t(g.vertices.size()));
    if (compress) {
        // The encoder needs a buffer of the worst-case size and returns the bytes it used, to
        // which the buffer is then cut. That size goes into the file because it can't be worked
        // out from the vertex count, unlike the raw form's count × 32 bytes.
        std::vector<uint8_t> encoded(meshopt_encodeVertexBufferBound(g.vertices.size(), sizeof(Vertex)));
        encoded.resize(meshopt_encodeVertexBuffer(encoded.data(), encoded.size(), g.vertices.data(), g.vertices.size(),
                                                  sizeof(Vertex)));
        w.value<uint32_t>(uint32_t(encoded.size()));
        w.bytes(encoded.data(), encoded.size());
        w.tag("IBC", 0x01);
        w.value<uint32_t>(uint32_t(g.indices.size()));
        // The index codec takes whole triangles; main adds indices three at a time, so the count
        // is a multiple of three.
        std::vector<uint8_t> indices(meshopt_encodeIndexBufferBound(g.indices.size(), g.vertices.size()));
        indices.resize(meshopt_encodeIndexBuffer(indices.data(), indices.size(), g.indices.data(), g.indices.size()));
        w.value<uint32_t>(uint32_t(indices.size()));
        w.bytes(indices.data(), indices.size());
    } else {
        w.bytes(g.vertices.data(), g.vertices.size() * sizeof(Vertex));
        w.tag("IB ", 0x00);
        w.value<uint32_t>(uint32_t(g.indices.size()));
        w.bytes(g.indices.data(), g.indices.size() * sizeof(uint16_t));
    }
    w.tag("PRI", 0x00);
    // The chunk opens with the first primitive's material name, and each primitive then repeats
    // its own.
    const std::string& material = g.primitives.empty() ? std::string() : g.primitives.front().name;
    w.value<uint16_t>(uint16_t(material.size()));
    w.bytes(material.data(), material.size());
    w.value<uint16_t>(uint16_t(g.primitives.size()));
    for (const Primitive& p : g.primitives) {
        w.value<uint16_t>(uint16_t(p.name.size()));
        w.bytes(p.name.data(), p.name.size());
        w.value(p.startIndex);
        w.value(p.indexCount);
        w.value(p.startVertex);
        w.value(p.vertexCount);
        writeSphereBoundsBox(w, p.bounds, g.vertices.data() + p.startVertex, p.vertexCount);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, output;
    bool compress = false;
    size_t maxVertices = 65535;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-f" && i + 1 < argc) {
            input = argv[++i];
        } else if (arg == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (arg == "--compress") {
            compress = true;
        } else if (arg == "--max-vertices" && i + 1 < argc) {
            // At least 3, so that an empty group can take a triangle; at most 65,535, so that
            // counts and indices fit 16 bits.
            maxVertices = std::clamp<size_t>(std::strtoul(argv[++i], nullptr, 10), 3, 65535);
        } else {
            std::fprintf(stderr, "usage: meshc -f <input.obj> -o <output.bin> [--compress] [--max-vertices N]\n");
            return 2;
        }
    }
    if (input.empty() || output.empty()) {
        std::fprintf(stderr, "usage: meshc -f <input.obj> -o <output.bin> [--compress] [--max-vertices N]\n");
        return 2;
    }
    std::vector<std::array<float, 3>> positions, normals;
    std::vector<std::array<float, 2>> texcoords;
    std::vector<MaterialRange> ranges;
    if (!parseObj(input, positions, texcoords, normals, ranges)) {
        return 1;
    }

    // Build groups: unique vertices per group, a primitive per material range (split when full).
    std::vector<Group> groups(1);
    // Maps a corner's position, texcoord and normal indices to its vertex in the current group.
    // Corners that share a position but differ in normal or texcoord stay separate vertices.
    std::map<std::tuple<int, int, int>, uint16_t> unique;
    for (const MaterialRange& range : ranges) {
        for (const Triangle& t : range.triangles) {
            Group* g = &groups.back();
            // Assumes that all three corners need new vertices, so a triangle never straddles two
            // groups. With the default limit a new group starts once 65,533 vertices are in.
            if (g->vertices.size() + 3 > maxVertices) {
                groups.emplace_back();
                // The stored indices belong to the group just closed and would point at the wrong
                // vertices in the new one.
                unique.clear();
                // Adding a group may move the vector's storage, so the old pointer must not be
                // used any more.
                g = &groups.back();
            }
            // A new group has no primitives yet, so a material that runs across a split gets one
            // in each group. Neighbouring ranges with the same name merge into one.
            if (g->primitives.empty() || g->primitives.back().name != range.material) {
                Primitive p;
                p.name = range.material;
                p.startIndex = uint32_t(g->indices.size());
                p.startVertex = uint32_t(g->vertices.size());
                g->primitives.push_back(p);
            }
            // Corners in reverse order: counter-clockwise fronts become clockwise ones.
            for (int corner = 2; corner >= 0; --corner) {
                const auto& c = t.corners[corner];
                const auto key = std::make_tuple(c[0], c[1], c[2]);
                auto found = unique.find(key);
                uint16_t index;
                if (found != unique.end()) {
                    index = found->second;
                } else {
                    // Starts zeroed, so a corner without a normal or texcoord is written with
                    // zeros there.
                    Vertex v{};
                    const auto& p = positions[c[0]];
                    v.position[0] = p[0];
                    v.position[1] = p[1];
                    v.position[2] = -p[2];
                    if (c[2] >= 0) {
                        const auto& n = normals[c[2]];
                        v.normal[0] = n[0];
                        v.normal[1] = n[1];
                        v.normal[2] = -n[2];
                    }
                    if (c[1] >= 0) {
                        v.texcoord[0] = texcoords[c[1]][0];
                        // OBJ measures v from the bottom of the image; this turns it to run from
                        // the top, so 0.25 becomes 0.75.
                        v.texcoord[1] = 1.0f - texcoords[c[1]][1];
                    }
                    index = uint16_t(g->vertices.size());
                    g->vertices.push_back(v);
                    unique.emplace(key, index);
                }
                g->indices.push_back(index);
            }
        }
    }
    for (Group& g : groups) {
        for (size_t i = 0; i < g.primitives.size(); ++i) {
            Primitive& p = g.primitives[i];
            const bool last = i + 1 == g.primitives.size();
            // A primitive ends where the next one starts: with starts 0 and 36 and 60 indices in
            // all, the counts are 36 and 24.
            p.indexCount = (last ? uint32_t(g.indices.size()) : g.primitives[i + 1].startIndex) - p.startIndex;
            // Vertices are shared only within a primitive's own range, so its vertices are contiguous
            // except for ones reused from earlier primitives: take the index range's extent.
            uint32_t lo = UINT32_MAX, hi = 0;
            for (uint32_t k = p.startIndex; k < p.startIndex + p.indexCount; ++k) {
                lo = std::min<uint32_t>(lo, g.indices[k]);
                hi = std::max<uint32_t>(hi, g.indices[k]);
            }
            // Replaces the provisional start set while building. Indices 2, 10 and 11 give start 2
            // and count 10, so the bounds also take in the vertices between that other primitives
            // use.
            p.startVertex = p.indexCount != 0 ? lo : 0;
            p.vertexCount = p.indexCount != 0 ? hi - lo + 1 : 0;
            p.bounds = boundsOf(g.vertices.data() + p.startVertex, p.vertexCount);
        }
    }
    Writer writer;
    for (const Group& g : groups) {
        // Input without faces leaves the one initial group empty; the output is then just the end
        // mark.
        if (!g.vertices.empty()) {
            writeGroup(writer, g, compress);
        }
    }
    // The reader takes a file only up to this mark, so that a copy cut short is never read as a mesh.
    writer.tag("END", 0x00);
    std::FILE* out = std::fopen(output.c_str(), "wb");
    if (out == nullptr || std::fwrite(writer.data().data(), 1, writer.data().size(), out) != writer.data().size()) {
        std::fprintf(stderr, "meshc: cannot write %s\n", output.c_str());
        if (out != nullptr) std::fclose(out);
        // Removes what a failed write left behind, so no partial mesh stays under the output name.
        std::remove(output.c_str());
        return 1;
    }
    std::fclose(out);
    return 0;
}
