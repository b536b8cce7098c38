/*
 * Resolves a texture name and format code to one relative file and shares one texture per file.
 * `get` runs `choosePath` first because the chosen path serves as both key and load request;
 * `load` then looks that path up in the search folders.
 */
#include "halvo/resources/TextureManager.h"

#include <system_error>

namespace halvo {

const char TextureResourceName[] = "Texture";

namespace {

constexpr const char* kAutomaticExtensions[] = {"dds", "png", "jpg"};

}  // namespace

std::filesystem::path TextureManager::choosePath(std::string_view name, int format) const {
    switch (format) {
        case kTextureFormatDds: return withExtension(name, "dds");
        case kTextureFormatPng: return withExtension(name, "png");
        case kTextureFormatJpg: return withExtension(name, "jpg");
        case kTextureFormatAuto: break;
        default: return {};
    }
    // A texture that is already loaded is reused in whatever format it was found before.
    for (const char* extension : kAutomaticExtensions) {
        std::filesystem::path candidate = withExtension(name, extension);
        // The tested text must match what `get` hashes, the relative path with its extension. A
        // key counts from the moment its slot is made, so a texture still loading matches too.
        if (containsKey(resourceKey(candidate.string()))) return candidate;
    }
    // Otherwise the first format on disk, over all search folders: a DDS file anywhere beats a PNG file
    // in an earlier folder.
    const std::vector<std::filesystem::path> folders = searchPaths();
    for (const char* extension : kAutomaticExtensions) {
        std::filesystem::path candidate = withExtension(name, extension);
        for (const std::filesystem::path& folder : folders) {
            // With an error code, a folder that cannot be queried does not end the lookup with an
            // exception.
            std::error_code error;
            if (std::filesystem::exists(std::filesystem::status(folder / candidate, error))) return candidate;
        }
    }
    return {};
}

TextureManager::ResourcePtr TextureManager::get(std::string_view name, int format, uint32_t flags) {
    std::filesystem::path chosen = choosePath(name, format);
    // The flags are not part of the key: while a texture is alive, later requests for its file
    // share it as made with the first request's flags.
    const uint64_t key = resourceKey(chosen.string());
    return findOrCreate(key, TextureLoadData{std::move(chosen), flags});
}

std::shared_ptr<orvel::Texture> TextureManager::load(const TextureLoadData& request) {
    // An empty path must not reach `findFile`: joined to a search folder it names the folder,
    // which exists and would be taken for the image.
    const std::filesystem::path path = request.path.empty() ? std::filesystem::path() : findFile(request.path);
    if (path.empty()) {
        logFailure("loading", path, request.path, orvel::LoadFailure::NoFile);
        return nullptr;
    }
    auto texture = std::make_shared<orvel::Texture>(path, uint64_t(request.flags));
    if (!texture->isValid()) {
        logFailure("loading", path, request.path, texture->status());
        return nullptr;
    }
    return texture;
}

bool TextureManager::reload(std::shared_ptr<orvel::Texture>& value, const TextureLoadData& request) {
    std::shared_ptr<orvel::Texture> texture = load(request);
    if (!texture) return false;
    value = std::move(texture);
    return true;
}

}  // namespace halvo
