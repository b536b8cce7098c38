/*
 * Works out how many bytes and levels a mip chain takes, and routes encoded image data to a
 * decoder by its signature: DDS is tested for first, and everything else goes to the PNG and JPEG
 * decoder.
 */
#include "orvel/assets/Image.h"

#include <algorithm>

#include "orvel/assets/DdsReader.h"

namespace orvel {

uint64_t imageMipSize(kit::TextureFormat format, uint32_t width, uint32_t height, uint32_t depth, uint32_t mip) {
    // Shifting a 32-bit value by 32 or more is undefined, so such levels count as 0 and are raised
    // to 1.
    const uint64_t w = std::max<uint32_t>(1, mip < 32 ? width >> mip : 0);
    const uint64_t h = std::max<uint32_t>(1, mip < 32 ? height >> mip : 0);
    const uint64_t d = std::max<uint32_t>(1, mip < 32 ? depth >> mip : 0);
    const uint64_t bits = kit::bitsPerPixel(format);
    if (kit::isCompressed(format)) {
        // 4×4 blocks of 16 texels.
        return ((w + 3) / 4) * ((h + 3) / 4) * d * (bits * 16 / 8);
    }
    return w * h * d * bits / 8;
}

uint8_t fullMipChain(uint32_t width, uint32_t height, uint32_t depth) {
    uint32_t largest = std::max({width, height, depth});
    uint8_t levels = 1;
    // Halves the largest side, rounding down: 5, 2, 1 gives three levels.
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

std::unique_ptr<Image> parseImage(const void* data, size_t size, LoadStatus* status) {
    if (data == nullptr || size == 0) {
        if (status != nullptr) *status = LoadFailure::Truncated;
        return nullptr;
    }
    if (isDds(data, size)) return readDds(data, size, status);
    return decodePngOrJpeg(data, size, status);
}

}  // namespace orvel
