#pragma once

#include <cstdint>
#include <filesystem>

#include "kit/kit.h"
#include "orvel/core/LoadStatus.h"

namespace orvel {

// A kit texture made from an image file (DDS, PNG or JPEG), with the information the kit recorded for
// it. Loading happens at construction; an invalid handle means the file could not be read, decoded or
// made into a texture, and `status` says which. The texture is never changed after construction: a
// reload makes a new one.
class Texture {
public:
    // The largest image file that is read.
    static constexpr uint64_t kMaxFileSize = uint64_t(1) << 30;

    Texture(const std::filesystem::path& path, uint64_t flags);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    uint64_t flags() const { return flags_; }
    const kit::TextureInfo& info() const { return info_; }
    kit::TextureHandle handle() const { return handle_; }
    uint8_t orientation() const { return orientation_; }
    bool isValid() const { return kit::isValid(handle_); }
    // Why the handle is invalid; true with a valid handle.
    LoadStatus status() const { return status_; }

private:
    uint64_t flags_ = 0;
    LoadStatus status_;
    kit::TextureInfo info_;
    kit::TextureHandle handle_;
    uint8_t orientation_ = 0;
};

}  // namespace orvel
