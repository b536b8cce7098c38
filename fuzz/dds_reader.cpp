// Feeds arbitrary bytes to the DDS reader: it must never crash, read out of bounds, allocate without
// bound or leak, and an image it accepts must hold exactly what the kit needs for its texture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kit/kit.h"
#include "orvel/assets/DdsReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto image = orvel::readDds(data, size);
    if (!image) return 0;
    kit::TextureInfo info;
    kit::calcTextureSize(info, image->width, image->height, image->depth, image->cubeMap, image->hasMips(),
                         image->numLayers, image->format);
    if (info.storageSize != image->data.size()) std::abort();
    return 0;
}
