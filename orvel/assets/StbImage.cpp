// PNG and JPEG decoding through stb_image. This is the one place that compiles stb_image's
// implementation, limited to the two formats the engine reads from memory.
#include <climits>
#include <cstring>

#include "orvel/assets/Image.h"
#include "orvel/core/StbWarnings.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
ORVEL_STB_WARNINGS_OFF
#include <stb_image.h>
ORVEL_STB_WARNINGS_ON

static_assert(STBI_MAX_DIMENSIONS == orvel::kMaxImageDimension);

namespace orvel {

namespace {
// The most decoded bytes one byte of a PNG or JPEG file can stand for: deflate turns a byte into at
// most 1032, and a one-bit pixel grows 32-fold into RGBA8; a JPEG's entropy-coded bytes expand less
// (a DC code of one bit per 8×8 block, 256 RGBA8 bytes). An image claiming more than this cannot be
// what the file holds, and the decoder would allocate for the claim before finding out.
constexpr uint64_t kMaxDecodedBytesPerFileByte = 1032 * 32;
constexpr uint64_t kRgba8Bytes = 4;
}  // namespace

std::unique_ptr<Image> decodePngOrJpeg(const void* data, size_t size, LoadStatus* status) {
    // Says why, for a caller that asks, and gives nothing.
    auto fail = [status](LoadFailure failure) {
        if (status != nullptr) *status = failure;
        return nullptr;
    };
    if (status != nullptr) *status = LoadStatus();
    if (data == nullptr || size == 0) return fail(LoadFailure::Truncated);
    if (size > size_t(INT_MAX)) return fail(LoadFailure::TooLarge);
    const auto* bytes = static_cast<const stbi_uc*>(data);
    int width = 0, height = 0, channels = 0;
    // The header alone first: nothing is decoded for an image larger than the kit takes.
    if (!stbi_info_from_memory(bytes, int(size), &width, &height, &channels)) return fail(LoadFailure::WrongFormat);
    if (width <= 0 || height <= 0) return fail(LoadFailure::Malformed);
    if (uint32_t(width) > kMaxImageDimension || uint32_t(height) > kMaxImageDimension) {
        return fail(LoadFailure::TooLarge);
    }
    const uint64_t decodedBytes = uint64_t(width) * uint64_t(height) * kRgba8Bytes;
    if (decodedBytes > kMaxImageBytes) return fail(LoadFailure::TooLarge);
    // A claim the file's bytes cannot hold is a broken header.
    if (decodedBytes > uint64_t(size) * kMaxDecodedBytesPerFileByte) return fail(LoadFailure::Malformed);
    stbi_uc* pixels = stbi_load_from_memory(bytes, int(size), &width, &height, &channels, 4);
    // A header that reads and pixels that do not: the data is cut short or broken.
    if (pixels == nullptr) return fail(LoadFailure::Malformed);
    auto image = std::make_unique<Image>();
    image->format = kit::TextureFormat::RGBA8;
    image->width = uint16_t(width);
    image->height = uint16_t(height);
    image->data.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    stbi_image_free(pixels);
    return image;
}

}  // namespace orvel
