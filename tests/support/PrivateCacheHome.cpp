// Linked into every test program: before main, XDG_CACHE_HOME names a fresh folder of this process's own,
// removed at exit. So no test (nor a game a test starts) reads or fills the user's cache, and tests that
// run at the same time never share cached shaders.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace testsupport {
namespace {

struct PrivateCacheHome {
    PrivateCacheHome() {
        if (!folder.path().empty()) setenv("XDG_CACHE_HOME", folder.path().c_str(), 1);
    }
    TempDir folder;
};

const PrivateCacheHome privateCacheHome;

}  // namespace
}  // namespace testsupport
