/*
 * Copies the window's pixels out of OpenGL and encodes them as a PNG file. A ScreenshotImage
 * carries the result between the two steps: the read either fills it completely or leaves it
 * empty, and the write refuses an empty one, so a failed read ends in a logged error instead of a
 * broken file.
 */
#include "orvel/platform/Screenshot.h"

#include <epoxy/gl.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "orvel/core/GameFolders.h"
#include "orvel/core/Log.h"
#include "orvel/core/StbWarnings.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_FILE_FALLBACK
// The implementation macro puts stb's function bodies into this source file; defining it in a
// second one would give duplicate symbols at link time.
ORVEL_STB_WARNINGS_OFF
#include <stb_image_write.h>
ORVEL_STB_WARNINGS_ON

namespace orvel {

namespace {
constexpr uint32_t kBytesPerPixel = 4;
}  // namespace

std::string screenshotFileName(std::chrono::system_clock::time_point when) {
    return timeStampedName("screenshot", when, ".png");
}

ScreenshotImage readBackBuffer(uint32_t width, uint32_t height) {
    ScreenshotImage image;
    if (width == 0 || height == 0) return image;
    GLint readFramebuffer = 0, packAlignment = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // Rows must be packed without padding to fit the buffer below. With an alignment of 8, a 3
    // pixel wide row of 12 bytes would take 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> bottomUp(size_t(width) * height * kBytesPerPixel);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    const bool read = glGetError() == GL_NO_ERROR;
    // The caller's state is put back before the result is looked at, so a failed read restores it
    // too.
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    if (!read) return image;
    // GL's rows start at the bottom; an image file's at the top.
    const size_t rowBytes = size_t(width) * kBytesPerPixel;
    image.rgba.resize(bottomUp.size());
    // With a height of 3, row 0 of the image comes from row 2 of the buffer.
    for (uint32_t row = 0; row < height; ++row) {
        std::memcpy(image.rgba.data() + size_t(row) * rowBytes, bottomUp.data() + size_t(height - 1 - row) * rowBytes,
                    rowBytes);
    }
    image.width = width;
    image.height = height;
    return image;
}

bool writePng(const std::filesystem::path& file, const ScreenshotImage& image) {
    // The encoder trusts the dimensions and would read past a shorter buffer. A 0 × 0 image passes
    // the size comparison, hence the separate test for empty.
    if (image.rgba.size() != size_t(image.width) * image.height * kBytesPerPixel || image.rgba.empty()) {
        logf(LogLevel::Error, "Screenshot %s: there is no image to write", file.c_str());
        return false;
    }
    std::error_code error;
    // A bare file name has no parent to create. A folder that already exists is not an error.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        logf(LogLevel::Error, "Screenshot %s: its folder cannot be made: %s", file.c_str(), error.message().c_str());
        return false;
    }
    if (stbi_write_png(file.c_str(), int(image.width), int(image.height), int(kBytesPerPixel), image.rgba.data(),
                       int(image.width * kBytesPerPixel)) == 0) {
        logf(LogLevel::Error, "Screenshot %s: the file cannot be written: %s", file.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace orvel
