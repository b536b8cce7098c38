#pragma once

#include <cstddef>
#include <memory>

#include "orvel/assets/Image.h"
#include "orvel/core/LoadStatus.h"

namespace orvel {

// Reads a DirectDraw Surface file: uncompressed RGBA/BGRA (also without alpha), RGB, luminance and
// other bit-mask layouts, the block-compressed BC1 to BC7 formats, the float formats the kit has,
// mip chains, cube maps, volume textures, arrays and the DX10 extended header.
//
// Block-compressed, RGBA8, BGRA8, R8 and float data are handed on as they are; 24-bit, 16-bit and
// other bit-mask layouts are expanded to RGBA8, and layouts without alpha get an opaque alpha. A mip
// chain that stops before 1×1 keeps only its top level (the kit takes whole chains only).
// Returns null when the data is not a DDS file, is truncated, or holds something the kit cannot take,
// and then sets `status` (when given) to the reason.
std::unique_ptr<Image> readDds(const void* data, size_t size, LoadStatus* status = nullptr);

bool isDds(const void* data, size_t size);

}  // namespace orvel
