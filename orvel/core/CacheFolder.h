#pragma once

// Where a program keeps data it can always make again, per user: the XDG base directory for caches.

#include <filesystem>

namespace orvel {

// $XDG_CACHE_HOME when it is set to an absolute path (a relative one is ignored, as the XDG rules say),
// otherwise $HOME/.cache; empty when neither is known. Reads the environment: call it while no other
// thread changes the environment.
std::filesystem::path userCacheFolder();

}  // namespace orvel
