#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kit/kit.h"
#include "orvel/core/LoadStatus.h"

namespace orvel {

// A decoded image as the kit takes it: the texels of every layer, face and mip level, in that order
// (for each layer, for each face, for each mip level), each level tightly packed.
struct Image {
    kit::TextureFormat format = kit::TextureFormat::Unknown;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t depth = 1;
    uint16_t numLayers = 1;
    uint8_t numMips = 1;  // 1, or the whole chain down to 1×1
    bool cubeMap = false;
    uint8_t orientation = 0;  // 0: not rotated
    std::vector<uint8_t> data;

    bool hasMips() const { return numMips > 1; }
};

// The largest width, height or depth an image may have; larger images are refused before anything
// is allocated for their texels.
constexpr uint32_t kMaxImageDimension = 16384;
// The most array layers an image may have.
constexpr uint32_t kMaxImageLayers = 2048;
// The most texel bytes a decoded image may have: what one kit memory block holds. Checked before
// anything is decoded.
constexpr uint64_t kMaxImageBytes = UINT32_MAX;

// Bytes of one mip level of a width × height × depth image, as the kit lays it out (4×4 blocks for
// the compressed formats).
uint64_t imageMipSize(kit::TextureFormat format, uint32_t width, uint32_t height, uint32_t depth, uint32_t mip);
// The number of levels of a whole mip chain.
uint8_t fullMipChain(uint32_t width, uint32_t height, uint32_t depth);

// Parses a DDS, PNG or JPEG file image, told apart by its signature. Null when the data is none of
// them, is malformed or truncated, or holds a format the kit cannot take; `status` (when given) then
// says which.
std::unique_ptr<Image> parseImage(const void* data, size_t size, LoadStatus* status = nullptr);

// PNG and JPEG through stb_image, always as RGBA8.
std::unique_ptr<Image> decodePngOrJpeg(const void* data, size_t size, LoadStatus* status = nullptr);

}  // namespace orvel
