// Linked into every test program: before main, XDG_CACHE_HOME names a fresh folder of this process's own,
// removed at exit, and XDG_CONFIG_HOME another. So no test (nor a game a test starts) reads or fills the
// user's cache or plays with the user's settings, and tests that run at the same time never share
// cached shaders or settings.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace testsupport {
namespace {

struct PrivateCacheHome {
    PrivateCacheHome() {
        if (!folder.path().empty()) setenv("XDG_CACHE_HOME", folder.path().c_str(), 1);
        if (!config.path().empty()) setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    }
    TempDir folder;
    TempDir config;
};

const PrivateCacheHome privateCacheHome;

}  // namespace
}  // namespace testsupport
