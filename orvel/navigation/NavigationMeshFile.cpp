// Navigation mesh files: reading, writing and the validation of Detour tile data.

#include "orvel/navigation/NavigationMeshGeometry.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include <DetourAlloc.h>
#include <DetourCommon.h>

#include "orvel/core/FileIO.h"
#include "orvel/core/ReplacingFile.h"
#include "orvel/navigation/NavigationByteSource.h"
#include "orvel/navigation/NavigationLimits.h"

// Loads a navigation mesh from a file or from memory, and writes the current one back out. Both
// load paths look for the tiled magic first and hand such input to `loadTiled`; otherwise they
// check the declared size, validate the tile bytes and pass a Detour-allocated buffer to `adopt`,
// which swaps in the new mesh. Validation has to come before `adopt`, because Detour follows the
// counts and indices in the data without checking them. Saving works on one snapshot of the mesh
// bundle, so a load on another thread cannot change it halfway.
static_assert(std::endian::native == std::endian::little, "navigation mesh files are stored little-endian");
// Saving copies the parameter struct as raw bytes, so its size must equal the block's, or the tile
// size would no longer sit at byte 28.
static_assert(sizeof(dtNavMeshParams) == orvel::NavigationMeshGeometry::kParameterBlockSize);

namespace orvel {

using detail::DetourData;
using detail::finiteWithin;
using detail::kMaxCoordinate;

namespace {

// Smallest tile extent accepted along x and z (it divides positions in Detour's tile lookup).
constexpr float kMinTileExtent = 1.0e-3f;

// Checks coordinates in place, stopping at the first bad one; a count of zero passes. The caller
// must already know that the floats lie inside the buffer.
bool pointsWithin(const uint8_t* data, size_t floatCount) {
    for (size_t i = 0; i < floatCount; ++i) {
        float value;
        std::memcpy(&value, data + i * sizeof(float), sizeof(float));
        if (!finiteWithin(value, kMaxCoordinate)) {
            return false;
        }
    }
    return true;
}

// Rounds up to a multiple of four: 5 becomes (5 + 3) with the low two bits cleared, which is 8,
// while 8 stays 8.
int64_t align4(int64_t size) { return (size + 3) & ~int64_t(3); }

// Copies the value out instead of casting the pointer, since a tile inside a caller's byte span
// need not be aligned for `T`. There is no bounds check here: the offset must already be proven to
// lie in the data.
template <typename T>
T readAt(const uint8_t* base, int64_t offset) {
    T value;
    std::memcpy(&value, base + offset, sizeof(T));
    return value;
}

int32_t readInt32(const uint8_t* bytes) {
    int32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// The declared tile size of a file header into `size`, or why it cannot be right for a file of
// `fileSize` bytes.
LoadStatus tileDataSize(const uint8_t* header, uint64_t fileSize, int64_t& size) {
    // Read as signed, so a negative size falls under the minimum below and is refused before any
    // conversion to unsigned.
    size = readInt32(header + NavigationMeshGeometry::kParameterBlockSize);
    if (size < int64_t(sizeof(dtMeshHeader))) {
        return LoadFailure::Malformed;
    }
    if (size > NavigationMeshGeometry::kMaxTileDataSize) {
        return LoadFailure::TooLarge;
    }
    // The subtraction is unsigned, so callers must first make sure that the file holds at least
    // `kHeaderSize` bytes. A 1,032-byte file leaves room for 1,000 bytes of tile; a smaller
    // declared size passes and the bytes after it are ignored. This also keeps a short file from
    // causing a large allocation.
    if (uint64_t(size) > fileSize - NavigationMeshGeometry::kHeaderSize) {
        return LoadFailure::Truncated;
    }
    return {};
}

bool startsTiled(std::span<const uint8_t> bytes) {
    constexpr size_t kMagicSize = sizeof(NavigationMeshGeometry::kTiledMagic);
    return bytes.size() >= kMagicSize &&
           std::memcmp(bytes.data(), NavigationMeshGeometry::kTiledMagic, kMagicSize) == 0;
}

// A tile of a grid lies in its square, give or take the rounding of Recast's cells.
bool withinGridSquare(const dtMeshHeader& header, const NavigationTileGrid& grid) {
    // For 64-unit tiles the tolerance is 0.064 + 0.001 = 0.065. With the origin at 0, a tile in
    // column 2 must then lie between 127.935 and 192.065 along x. The header's `y` is the row,
    // which runs along z.
    const float tolerance = grid.tileSize * 1.0e-3f + 1.0e-3f;
    const float minX = grid.originX + float(header.x) * grid.tileSize;
    const float minZ = grid.originZ + float(header.y) * grid.tileSize;
    return header.bmin[0] >= minX - tolerance && header.bmin[2] >= minZ - tolerance &&
           header.bmax[0] <= minX + grid.tileSize + tolerance && header.bmax[2] <= minZ + grid.tileSize + tolerance;
}

// Detour follows a link out of a tile only towards the tile beside one of its four edges.
bool validOuterLink(unsigned short neighbour) {
    // The low bits hold one of Detour's eight directions, where the odd ones are diagonals. 0x8002
    // gives side 2 and passes; 0x8001 gives side 1 and is refused.
    const unsigned short side = neighbour & ~DT_EXT_LINK;
    return side == 0 || side == 2 || side == 4 || side == 6;
}

}  // namespace

// Works from the outside in: the header's identity and counts, then the section offsets those
// counts imply, and only then the contents of the sections. Each stage relies on the one before
// it, so the order must be kept. `size` may exceed what the sections need, and the surplus is not
// looked at.
LoadStatus validateNavigationTileData(const uint8_t* data, size_t size, const NavigationTileGrid* grid) {
    if (!data || size < sizeof(dtMeshHeader)) {
        return LoadFailure::Truncated;
    }
    if (size > size_t(NavigationMeshGeometry::kMaxTileDataSize)) {
        return LoadFailure::TooLarge;
    }
    const dtMeshHeader header = readAt<dtMeshHeader>(data, 0);
    if (header.magic != DT_NAVMESH_MAGIC) {
        return LoadFailure::WrongFormat;
    }
    if (header.version != DT_NAVMESH_VERSION) {
        return LoadFailure::WrongVersion;
    }
    // Everything below is a tile that contradicts itself.
    constexpr LoadFailure kMalformed = LoadFailure::Malformed;
    // A single tile at the grid origin, or one at a place of the tiled mesh's grid.
    if (grid ? header.x < 0 || header.x >= grid->columns || header.y < 0 || header.y >= grid->rows || header.layer != 0
             : header.x != 0 || header.y != 0 || header.layer != 0) {
        return kMalformed;
    }
    const int64_t limit = NavigationMeshGeometry::kMaxTileDataSize;
    // The cap of 67,108,864 per count keeps the 64-bit section sizes below far from overflow,
    // though the products could exceed 32 bits.
    for (int count :
         {header.polyCount, header.vertCount, header.maxLinkCount, header.detailMeshCount, header.detailVertCount,
          header.detailTriCount, header.bvNodeCount, header.offMeshConCount, header.offMeshBase}) {
        if (count < 0 || count > limit) {
            return kMalformed;
        }
    }
    // Detour ends its list of free links by writing to the last link, so with a link count of zero
    // it would write in front of the array. Two vertices are enough for a tile holding just an
    // off-mesh connection.
    if (header.polyCount < 1 || header.vertCount < 2 || header.maxLinkCount < 1) {
        return kMalformed;
    }
    // Ground polygons come first and off-mesh connections fill the rest. With 10 polygons and a
    // base of 8, there must be exactly 2 connections and at least 8 detail meshes, one for each
    // ground polygon.
    const int groundCount = header.offMeshBase;
    if (groundCount > header.polyCount || header.offMeshConCount != header.polyCount - groundCount ||
        header.detailMeshCount < groundCount) {
        return kMalformed;
    }

    // The sections in Detour's order, each padded to four bytes.
    int64_t offset = align4(sizeof(dtMeshHeader));
    // These offsets must follow the layout by which Detour sets its own pointers into the tile; a
    // section out of order would mean checking different bytes from those Detour reads.
    const int64_t vertsOffset = offset;
    offset += align4(int64_t(sizeof(float)) * 3 * header.vertCount);
    const int64_t polysOffset = offset;
    offset += align4(int64_t(sizeof(dtPoly)) * header.polyCount);
    // The links take up space but get no offset of their own: Detour rebuilds them when it adds
    // the tile, so their stored contents do not matter.
    offset += align4(int64_t(sizeof(dtLink)) * header.maxLinkCount);
    const int64_t detailMeshesOffset = offset;
    offset += align4(int64_t(sizeof(dtPolyDetail)) * header.detailMeshCount);
    const int64_t detailVertsOffset = offset;
    offset += align4(int64_t(sizeof(float)) * 3 * header.detailVertCount);
    const int64_t detailTrisOffset = offset;
    offset += align4(int64_t(4) * header.detailTriCount);
    const int64_t bvOffset = offset;
    offset += align4(int64_t(sizeof(dtBVNode)) * header.bvNodeCount);
    const int64_t offMeshOffset = offset;
    offset += align4(int64_t(sizeof(dtOffMeshConnection)) * header.offMeshConCount);
    // From here on, each section is known to lie inside the buffer, which the unchecked reads
    // below depend on.
    if (offset > int64_t(size)) {
        return LoadFailure::Truncated;
    }

    // Header values used in Detour's arithmetic.
    for (float value : {header.walkableHeight, header.walkableRadius, header.walkableClimb}) {
        if (!finiteWithin(value, kMaxCoordinate) || value < 0.0f) {
            return kMalformed;
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (!finiteWithin(header.bmin[axis], kMaxCoordinate) || !finiteWithin(header.bmax[axis], kMaxCoordinate) ||
            header.bmax[axis] < header.bmin[axis]) {
            return kMalformed;
        }
    }
    if (header.bmax[0] - header.bmin[0] < kMinTileExtent || header.bmax[2] - header.bmin[2] < kMinTileExtent) {
        return kMalformed;
    }
    if (grid && !withinGridSquare(header, *grid)) {
        return kMalformed;
    }
    // Without tree nodes Detour tests the polygons one by one and does not use the quantisation
    // factor, so the factor is checked only when there is a tree.
    if (header.bvNodeCount > 0) {
        // Query boxes are quantised to 16 bits over the tile's bounds.
        if (!std::isfinite(header.bvQuantFactor) || header.bvQuantFactor <= 0.0f) {
            return kMalformed;
        }
        for (int axis = 0; axis < 3; ++axis) {
            // Detour adds 1 to the scaled upper bound and sets its lowest bit, so the limit leaves
            // room for both within 65,535. A 64-unit extent with a factor of 4 scales to 256, well
            // inside it.
            if (header.bvQuantFactor * (header.bmax[axis] - header.bmin[axis]) >= 65534.0f) {
                return kMalformed;
            }
        }
    }

    if (!pointsWithin(data + vertsOffset, size_t(header.vertCount) * 3) ||
        !pointsWithin(data + detailVertsOffset, size_t(header.detailVertCount) * 3)) {
        return kMalformed;
    }

    for (int i = 0; i < header.polyCount; ++i) {
        const dtPoly poly = readAt<dtPoly>(data, polysOffset + int64_t(i) * int64_t(sizeof(dtPoly)));
        const bool ground = i < groundCount;
        if (poly.getType() != (ground ? DT_POLYTYPE_GROUND : DT_POLYTYPE_OFFMESH_CONNECTION)) {
            return kMalformed;
        }
        // This must precede the corner loop, as `verts` and `neis` are arrays of
        // `DT_VERTS_PER_POLYGON` entries.
        if (ground ? (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON) : poly.vertCount != 2) {
            return kMalformed;
        }
        for (int j = 0; j < poly.vertCount; ++j) {
            if (poly.verts[j] >= header.vertCount) {
                return kMalformed;
            }
            // 0 means no neighbour, and an inner neighbour is stored as its index plus one. With
            // 10 polygons, 10 names polygon 9 and is valid, while 11 is refused.
            const unsigned short neighbour = poly.neis[j];
            if (ground && neighbour != 0 &&
                ((neighbour & DT_EXT_LINK) ? !validOuterLink(neighbour) : neighbour > header.polyCount)) {
                return kMalformed;
            }
        }
        // Off-mesh connections have no detail mesh, so reading one at this index could run past
        // the section.
        if (!ground) {
            continue;
        }
        const dtPolyDetail detail =
            readAt<dtPolyDetail>(data, detailMeshesOffset + int64_t(i) * int64_t(sizeof(dtPolyDetail)));
        // The bases are unsigned 32-bit values; adding in 64 bits stops a base near the top of
        // that range from wrapping round to a small sum that would pass.
        if (detail.triCount < 1 || int64_t(detail.vertBase) + detail.vertCount > header.detailVertCount ||
            int64_t(detail.triBase) + detail.triCount > header.detailTriCount) {
            return kMalformed;
        }
        // Detour's nearest-point search over the detail edges has no answer (and follows a null
        // pointer) when every edge is skipped: it needs distinct corners in every triangle, and some
        // edge on the polygon's boundary.
        const int cornerCount = poly.vertCount + detail.vertCount;
        bool boundaryEdge = false;
        for (int t = 0; t < detail.triCount; ++t) {
            // Each triangle is four bytes: three corner indices and the edge flags. Indices below
            // the polygon's vertex count name its own corners and the rest its detail vertices, so
            // 5 corners and 2 detail vertices allow 0 to 6.
            const uint8_t* triangle = data + detailTrisOffset + (int64_t(detail.triBase) + t) * 4;
            if (triangle[0] >= cornerCount || triangle[1] >= cornerCount || triangle[2] >= cornerCount ||
                triangle[0] == triangle[1] || triangle[1] == triangle[2] || triangle[2] == triangle[0]) {
                return kMalformed;
            }
            for (int edge = 0; edge < 3; ++edge) {
                // The flag byte holds two bits per edge. A value of 4 marks edge 1 as boundary,
                // since 4 shifted right by two is 1. One such edge anywhere in the polygon's
                // triangles is enough.
                boundaryEdge = boundaryEdge || (dtGetDetailTriEdgeFlags(triangle[3], edge) & DT_DETAIL_EDGE_BOUNDARY);
            }
        }
        if (!boundaryEdge) {
            return kMalformed;
        }
    }

    for (int i = 0; i < header.bvNodeCount; ++i) {
        const dtBVNode node = readAt<dtBVNode>(data, bvOffset + int64_t(i) * int64_t(sizeof(dtBVNode)));
        // A leaf names a polygon; an inner node holds the negated distance to skip its subtree.
        if (node.i >= header.polyCount || node.i < -header.bvNodeCount) {
            return kMalformed;
        }
    }

    for (int i = 0; i < header.offMeshConCount; ++i) {
        const dtOffMeshConnection connection =
            readAt<dtOffMeshConnection>(data, offMeshOffset + int64_t(i) * int64_t(sizeof(dtOffMeshConnection)));
        // Connections and their polygons must pair up in order, because Detour goes from one to
        // the other by index: with 8 ground polygons, connection 1 must name polygon 9.
        if (connection.poly != groundCount + i) {
            return kMalformed;
        }
        for (float value : connection.pos) {
            if (!finiteWithin(value, kMaxCoordinate)) {
                return kMalformed;
            }
        }
        if (!finiteWithin(connection.rad, kMaxCoordinate) || connection.rad < 0.0f) {
            return kMalformed;
        }
    }
    return {};
}

// Validates the bytes where they lie and allocates only once they pass, so refused input costs no
// copy.
LoadStatus NavigationMeshGeometry::loadFromMemory(std::span<const uint8_t> file) {
    if (startsTiled(file)) {
        // `loadTiled` expects a source that starts just after the magic; `load` keeps to the same
        // rule by having read those bytes already.
        NavigationMemorySource source(file.subspan(sizeof(kTiledMagic)));
        return loadTiled(source);
    }
    if (file.size() < kHeaderSize) {
        return LoadFailure::Truncated;
    }
    int64_t size = 0;
    if (const LoadStatus header = tileDataSize(file.data(), file.size(), size); !header) {
        return header;
    }
    if (const LoadStatus valid = validateNavigationTileData(file.data() + kHeaderSize, size_t(size)); !valid) {
        return valid;
    }
    // The buffer must come from Detour's allocator, because the mesh made in `adopt` frees it
    // itself.
    DetourData tile(static_cast<unsigned char*>(dtAlloc(size_t(size), DT_ALLOC_PERM)));
    if (!tile) {
        return LoadFailure::OutOfMemory;
    }
    std::memcpy(tile.get(), file.data() + kHeaderSize, size_t(size));
    // `adopt` takes ownership whether it succeeds or not, so the buffer must not be touched or
    // freed here after the release.
    return adopt(tile.release(), int(size)) ? LoadStatus() : LoadFailure::Malformed;
}

LoadStatus NavigationMeshGeometry::load(const std::filesystem::path& path) {
    FileReader reader;
    if (path.empty() || !reader.open(path)) {
        return fileReadFailure(path, UINT64_MAX);
    }
    uint8_t header[kHeaderSize];
    const int64_t fileSize = reader.size();
    // A file too short for the magic skips this block and ends as Truncated at the header check
    // below.
    if (fileSize >= int64_t(sizeof(kTiledMagic))) {
        if (reader.read(header, sizeof(kTiledMagic)) != sizeof(kTiledMagic)) {
            return LoadFailure::Truncated;
        }
        if (startsTiled({header, sizeof(kTiledMagic)})) {
            NavigationFileSource source(reader, uint64_t(fileSize) - sizeof(kTiledMagic));
            return loadTiled(source);
        }
        // Goes back to the start because the four bytes already read belong to the parameter block
        // of a single-tile file.
        reader.seek(0);
    }
    if (fileSize < int64_t(kHeaderSize) || reader.read(header, kHeaderSize) != kHeaderSize) {
        return LoadFailure::Truncated;
    }
    // The parameter block is not used: the mesh is made from the tile data alone.
    int64_t size = 0;
    if (const LoadStatus status = tileDataSize(header, uint64_t(fileSize), size); !status) {
        return status;
    }
    // Unlike `loadFromMemory`, this reads straight into the final buffer and validates it there,
    // which avoids a second copy. The size is already limited by both the file's length and
    // `kMaxTileDataSize`.
    DetourData tile(static_cast<unsigned char*>(dtAlloc(size_t(size), DT_ALLOC_PERM)));
    if (!tile) {
        return LoadFailure::OutOfMemory;
    }
    if (reader.read(tile.get(), size_t(size)) != size_t(size)) {
        return LoadFailure::Truncated;
    }
    if (const LoadStatus valid = validateNavigationTileData(tile.get(), size_t(size)); !valid) {
        return valid;
    }
    reader.close();
    return adopt(tile.release(), int(size)) ? LoadStatus() : LoadFailure::Malformed;
}

std::vector<uint8_t> NavigationMeshGeometry::saveToMemory() const {
    // Holding the shared pointer keeps this bundle alive until the bytes are copied, even if
    // another thread replaces the mesh meanwhile.
    std::shared_ptr<const NavigationMeshData> current = data();
    if (!current) {
        return {};
    }
    if (current->tiled()) {
        return saveTiled(*current);
    }
    const std::span<const uint8_t> tile = current->tileData();
    const dtNavMeshParams* parameters = current->navigationMesh().getParams();
    if (tile.empty() || !parameters) {
        return {};
    }
    // A 1,000-byte tile gives 1,032 bytes: the parameters at 0, the tile size at 28 and the tile
    // data from 32.
    std::vector<uint8_t> bytes(kHeaderSize + tile.size());
    std::memcpy(bytes.data(), parameters, kParameterBlockSize);
    const int32_t size = int32_t(tile.size());
    std::memcpy(bytes.data() + kParameterBlockSize, &size, sizeof(size));
    std::memcpy(bytes.data() + kHeaderSize, tile.data(), tile.size());
    return bytes;
}

bool NavigationMeshGeometry::save(const std::filesystem::path& path) const {
    if (path.empty()) {
        return false;
    }
    const std::vector<uint8_t> bytes = saveToMemory();
    // Empty bytes mean there was nothing to save; returning here leaves a file already at `path`
    // as it is.
    if (bytes.empty()) {
        return false;
    }
    // Replaced whole, so that a load running at the same time, or another game saving the same mesh,
    // never meets half of it.
    return bool(writeFileReplacing(path, bytes));
}

}  // namespace orvel
