/*
 * Builds the cache path from environment variables alone; the folder is neither created nor
 * checked on disk.
 */
#include "orvel/core/CacheFolder.h"

#include <cstdlib>

namespace orvel {

std::filesystem::path userCacheFolder() {
    if (const char* cacheHome = std::getenv("XDG_CACHE_HOME"); cacheHome != nullptr) {
        const std::filesystem::path folder(cacheHome);
        if (folder.is_absolute()) return folder;
    }
    // An empty HOME is skipped, as it would give the relative path .cache.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".cache";
    }
    return {};
}

}  // namespace orvel
