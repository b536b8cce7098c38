/*
 * Encodes pixel arrays to PNG or JPEG in memory and stores byte arrays on disk, so tests can make
 * their image files as they run. Both encoders hand their output to one callback that appends it
 * to a vector; the result can be changed before it is written.
 */
#pragma once

// Writes image files for the texture tests: PNG and JPEG from pixels, and any bytes to a path.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace testsupport {

// The encoder may deliver a file in several pieces, so each call adds to the end of the vector
// that `context` points to.
inline void appendTo(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

inline std::vector<uint8_t> png(int width, int height, int channels, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out;
    // The row stride is width × channels: rows must be tightly packed, so `pixels` needs height
    // times that many bytes.
    stbi_write_png_to_func(appendTo, &out, width, height, channels, pixels.data(), width * channels);
    return out;
}

inline std::vector<uint8_t> jpeg(int width, int height, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> out;
    // Three channels at quality 95. JPEG is lossy, so decoded pixels can be compared with `rgb`
    // only within a tolerance.
    stbi_write_jpg_to_func(appendTo, &out, width, height, 3, rgb.data(), 95);
    return out;
}

inline void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace testsupport
