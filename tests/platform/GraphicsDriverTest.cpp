#include <dlfcn.h>
#include <gtest/gtest.h>

#include "orvel/platform/GraphicsDriver.h"

// Sanitizer builds keep the GL libraries loaded so that the leak checker can name what they
// allocated; other builds (the game as shipped) leave them alone.
TEST(GraphicsDriver, StaysLoadedInSanitizerBuildsOnly) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool kSanitizerBuild = true;
#else
    constexpr bool kSanitizerBuild = false;
#endif
    if (void* installed = dlopen("libGL.so.1", RTLD_LAZY)) {
        dlclose(installed);
    } else {
        GTEST_SKIP() << "no GL library installed";
    }
    orvel::keepGraphicsDriverLoaded();
    void* resident = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_EQ(resident != nullptr, kSanitizerBuild);
    if (resident != nullptr) dlclose(resident);
}
