#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "halvo/resources/ResourceManager.h"
#include "orvel/assets/Texture.h"

namespace halvo {

struct TextureLoadData {
    std::filesystem::path path;  // relative to a search folder, with its extension; empty: nothing found
    uint32_t flags = 0;
};

extern const char TextureResourceName[];

// Format codes of `get`.
enum TextureFileFormat : int {
    kTextureFormatAuto = 0,  // the first of "dds", "png", "jpg" that is loaded or on disk
    kTextureFormatDds = 1,
    kTextureFormatPng = 2,
    kTextureFormatJpg = 3,
};

// Textures from image files in the search folders. The key is FNV-1a of the chosen relative file name
// (with its extension); every name that resolves to no file shares the one resource of the empty name,
// whose value stays empty. A reload replaces the value with a new texture; users holding the old value
// keep drawing with it until they let go.
class TextureManager final : public ResourceManager<TextureManager, std::shared_ptr<orvel::Texture>, TextureLoadData,
                                                    TextureResourceName, 4096> {
public:
    using ResourceManager::ResourceManager;

    // Runs on the application thread; with format 0 it may test for files on disk.
    ResourcePtr get(std::string_view name, int format, uint32_t flags);
    // The relative file that `get` would load for this name and format (empty when none).
    std::filesystem::path choosePath(std::string_view name, int format) const;

    std::shared_ptr<orvel::Texture> load(const TextureLoadData& request) override;
    bool reload(std::shared_ptr<orvel::Texture>& value, const TextureLoadData& request) override;
};

}  // namespace halvo
