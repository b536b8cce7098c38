// The tiled navigation mesh file: every tile of the grid, one after the other, read through a bounded
// reader that never allocates more than the file still holds.

#include <cmath>
#include <cstring>
#include <vector>

#include <DetourAlloc.h>

#include "orvel/navigation/NavigationByteSource.h"
#include "orvel/navigation/NavigationLimits.h"
#include "orvel/navigation/NavigationMeshGeometry.h"

namespace orvel {

using detail::DetourData;
using detail::finiteWithin;
using detail::kMaxCoordinate;

namespace {

// Smallest tile side accepted (it divides positions in Detour's tile lookup).
constexpr float kMinTileSide = 1.0e-3f;

// Goes through memcpy because a field inside a byte buffer need not be aligned for T. Nothing is
// bounds-checked here: the caller must make sure that offset + sizeof(T) lies inside the buffer.
template <typename T>
T readAt(const uint8_t* bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

// The counterpart of readAt: the value's bytes go out as they lie in memory, so the argument's
// type fixes the field's width. That is why saveTiled casts its integers to int32_t.
template <typename T>
void append(std::vector<uint8_t>& bytes, const T& value) {
    const auto* raw = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

bool validGrid(const NavigationTileGrid& grid) {
    if (grid.columns < 1 || grid.rows < 1 || grid.columns > NavigationMeshGeometry::kMaxTilesPerSide ||
        grid.rows > NavigationMeshGeometry::kMaxTilesPerSide) {
        return false;
    }
    // The minimum side also turns away zero and negative sizes.
    if (!finiteWithin(grid.originX, kMaxCoordinate) || !finiteWithin(grid.originZ, kMaxCoordinate) ||
        !finiteWithin(grid.tileSize, kMaxCoordinate) || grid.tileSize < kMinTileSide) {
        return false;
    }
    // The grid's far corner stays within the coordinates Detour takes too.
    return finiteWithin(grid.originX + float(grid.columns) * grid.tileSize, kMaxCoordinate) &&
           finiteWithin(grid.originZ + float(grid.rows) * grid.tileSize, kMaxCoordinate);
}

}  // namespace

// Writes the layout loadTiled expects: after the magic, seven four-byte fields, then for each tile
// its column, row, data size and raw Detour data. Tiles go out in the order data.tiles() gives
// them, and loadTiled accepts them only by ascending row, then column.
std::vector<uint8_t> NavigationMeshGeometry::saveTiled(const NavigationMeshData& data) const {
    const NavigationTileGrid& grid = data.grid();
    const std::vector<const dtMeshTile*> tiles = data.tiles();
    std::vector<uint8_t> bytes(std::begin(kTiledMagic), std::end(kTiledMagic));
    append(bytes, kTiledVersion);
    append(bytes, grid.originX);
    append(bytes, grid.originZ);
    append(bytes, grid.tileSize);
    append(bytes, int32_t(grid.columns));
    append(bytes, int32_t(grid.rows));
    append(bytes, int32_t(tiles.size()));
    for (const dtMeshTile* tile : tiles) {
        append(bytes, int32_t(tile->header->x));
        append(bytes, int32_t(tile->header->y));
        append(bytes, int32_t(tile->dataSize));
        bytes.insert(bytes.end(), tile->data, tile->data + tile->dataSize);
    }
    return bytes;
}

// Nothing reaches the mesh until the whole source has been read and each tile has passed its
// checks; until then the buffers belong to `owned`, so an early return hands none of them on.
LoadStatus NavigationMeshGeometry::loadTiled(NavigationByteSource& source) {
    // The magic has been read.
    uint8_t header[kTiledHeaderSize - sizeof(kTiledMagic)];
    if (!source.read(header, sizeof(header))) {
        return LoadFailure::Truncated;
    }
    // Checked before the other fields, whose offsets hold for this version only.
    if (readAt<uint32_t>(header, 0) != kTiledVersion) {
        return LoadFailure::WrongVersion;
    }
    NavigationTileGrid grid;
    grid.originX = readAt<float>(header, 4);
    grid.originZ = readAt<float>(header, 8);
    grid.tileSize = readAt<float>(header, 12);
    grid.columns = readAt<int32_t>(header, 16);
    grid.rows = readAt<int32_t>(header, 20);
    const int32_t count = readAt<int32_t>(header, 24);
    // The product is taken in 64 bits so that it cannot overflow. A grid of 4 columns and 3 rows
    // takes 1 to 12 tiles; a file without tiles is refused.
    if (!validGrid(grid) || count < 1 || int64_t(count) > int64_t(grid.columns) * grid.rows) {
        return LoadFailure::Malformed;
    }

    std::vector<DetourData> owned;
    std::vector<int> sizes;
    int64_t previous = -1;  // the last tile's place in the grid's order
    for (int32_t i = 0; i < count; ++i) {
        uint8_t record[kTiledTileHeaderSize];
        if (!source.read(record, sizeof(record))) {
            return LoadFailure::Truncated;
        }
        const int32_t column = readAt<int32_t>(record, 0);
        const int32_t row = readAt<int32_t>(record, 4);
        const int32_t size = readAt<int32_t>(record, 8);
        if (column < 0 || column >= grid.columns || row < 0 || row >= grid.rows) {
            return LoadFailure::Malformed;
        }
        // In the grid's order, each place once.
        const int64_t place = int64_t(row) * grid.columns + column;
        // With 4 columns, column 1 of row 2 is place 9, so the next tile must be at 10 or later; a
        // second 9 fails. Starting from -1 lets place 0 through.
        if (place <= previous) {
            return LoadFailure::Malformed;
        }
        previous = place;
        // Also stops negative sizes, which the unsigned casts below would turn into huge ones.
        if (size < int32_t(sizeof(dtMeshHeader))) {
            return LoadFailure::Malformed;
        }
        if (size > kMaxTileDataSize) {
            return LoadFailure::TooLarge;
        }
        // Asked before allocating, so a size the source cannot fill costs no memory.
        if (uint64_t(size) > source.remaining()) {
            return LoadFailure::Truncated;
        }
        DetourData tile(static_cast<unsigned char*>(dtAlloc(size_t(size), DT_ALLOC_PERM)));
        if (!tile) {
            return LoadFailure::OutOfMemory;
        }
        if (!source.read(tile.get(), size_t(size))) {
            return LoadFailure::Truncated;
        }
        // Must come before the header is read through a cast below.
        if (const LoadStatus valid = validateNavigationTileData(tile.get(), size_t(size), &grid); !valid) {
            return valid;
        }
        const dtMeshHeader* tileHeader = reinterpret_cast<const dtMeshHeader*>(tile.get());
        // The order and duplicate checks above looked only at the record, so they hold for the
        // tile itself only if its own header names the same place.
        if (tileHeader->x != column || tileHeader->y != row) {
            return LoadFailure::Malformed;
        }
        owned.push_back(std::move(tile));
        sizes.push_back(size);
    }
    if (source.remaining() != 0) {
        // More than the count promised: the count or the file is wrong.
        return LoadFailure::Malformed;
    }
    // Ownership leaves `owned` here: after release() nothing in this function frees the buffers,
    // whatever adoptTiles returns. `tiles` and `sizes` match by index.
    std::vector<unsigned char*> tiles;
    for (DetourData& tile : owned) tiles.push_back(tile.release());
    return adoptTiles(grid, tiles, sizes) ? LoadStatus() : LoadFailure::Malformed;
}

}  // namespace orvel
