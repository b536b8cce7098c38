// PNG and JPEG decoding through stb_image. This is the one place that compiles stb_image's
// implementation, limited to the two formats the engine reads from memory.
#include <climits>
#include <cstring>

#include "orvel/assets/Image.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

static_assert(STBI_MAX_DIMENSIONS == orvel::kMaxImageDimension);

namespace orvel {

std::unique_ptr<Image> decodePngOrJpeg(const void* data, size_t size) {
    if (data == nullptr || size == 0 || size > size_t(INT_MAX)) return nullptr;
    const auto* bytes = static_cast<const stbi_uc*>(data);
    int width = 0, height = 0, channels = 0;
    // The header alone first: nothing is decoded for an image larger than the kit takes.
    if (!stbi_info_from_memory(bytes, int(size), &width, &height, &channels)) return nullptr;
    if (width <= 0 || height <= 0 || uint32_t(width) > kMaxImageDimension || uint32_t(height) > kMaxImageDimension) {
        return nullptr;
    }
    stbi_uc* pixels = stbi_load_from_memory(bytes, int(size), &width, &height, &channels, 4);
    if (pixels == nullptr) return nullptr;
    auto image = std::make_unique<Image>();
    image->format = kit::TextureFormat::RGBA8;
    image->width = uint16_t(width);
    image->height = uint16_t(height);
    image->data.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    stbi_image_free(pixels);
    return image;
}

}  // namespace orvel
