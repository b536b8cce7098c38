/*
 * Loads an image file into a kit texture in one pass: read, parse, hand the texels over, create
 * the handle, record its size. A failed step stores its reason in status_ and leaves the rest
 * undone. The decoded image belongs to the constructor until it is released to the kit, which
 * frees it through releaseImage.
 */
#include "orvel/assets/Texture.h"

#include <memory>
#include <optional>
#include <vector>

#include "orvel/assets/Image.h"
#include "orvel/core/FileIO.h"

namespace orvel {

namespace {

// The kit hands the parsed image back through this once it has consumed the texels.
void releaseImage(void* /*data*/, void* userData) { delete static_cast<Image*>(userData); }

}  // namespace

Texture::Texture(const std::filesystem::path& path, uint64_t flags) : flags_(flags) {
    if (path.empty()) {
        status_ = LoadFailure::NoFile;
        return;
    }
    std::unique_ptr<Image> image;
    {
        std::optional<std::vector<uint8_t>> file = readFile(path, kMaxFileSize);
        if (!file) {
            status_ = fileReadFailure(path, kMaxFileSize);
            return;
        }
        image = parseImage(file->data(), file->size(), &status_);
    }  // the file's bytes are freed here, the decoded image lives on
    if (!image) return;
    // The kit takes the size as 32 bits, so a larger image would be cut short by the cast below.
    if (image->data.empty() || image->data.size() > UINT32_MAX) {
        status_ = LoadFailure::Unsupported;
        return;
    }
    orientation_ = image->orientation;

    // These are copied out first because the kit may free the image once it has the texels, while
    // the size calculation below still needs them.
    const uint16_t width = image->width, height = image->height, depth = image->depth;
    const uint16_t layers = image->numLayers;
    const bool cubeMap = image->cubeMap;
    const bool hasMips = image->hasMips();
    const kit::TextureFormat format = image->format;
    // From here releaseImage deletes the image; keeping the unique_ptr as owner would free it
    // twice.
    Image* owned = image.release();
    const kit::Memory* memory = kit::makeRef(owned->data.data(), uint32_t(owned->data.size()), releaseImage, owned);
    // The cube flag is tested before depth, and a cube takes its side from the width alone. Layers
    // reach the cube and 2D calls but not the 3D one.
    if (cubeMap) {
        handle_ = kit::createTextureCube(width, hasMips, layers, format, flags, memory);
    } else if (depth > 1) {
        handle_ = kit::createTexture3D(width, height, depth, hasMips, format, flags, memory);
    } else {
        handle_ = kit::createTexture2D(width, height, hasMips, layers, format, flags, memory);
    }
    if (kit::isValid(handle_)) {
        kit::calcTextureSize(info_, width, height, depth, cubeMap, hasMips, layers, format);
    } else {
        status_ = LoadFailure::NotCreated;
    }
}

Texture::~Texture() {
    if (kit::isValid(handle_)) kit::destroy(handle_);
}

}  // namespace orvel
