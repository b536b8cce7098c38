#include <gtest/gtest.h>

#include <string>

#include "orvel/assets/ShaderProcessRunner.h"

namespace {

// A program that ends with a dlopen()ed library's thread-local block on its main thread, the block
// 16 bytes into a page, exits cleanly: the leak check at exit neither takes the heap chunk header in
// front of the block for the block's bounds (and dies scanning from a bogus address) nor reports the
// block's contents.
TEST(AddressSanitizerDefaults, TheLeakCheckAtExitScansADynamicThreadLocalBlockSixteenBytesIntoAPage) {
#ifndef ORVEL_DYNAMIC_TLS_EXIT_PATH
    GTEST_SKIP() << "only the AddressSanitizer build has a leak check";
#else
    std::string output;
    const int exitCode = orvel::runProcess(ORVEL_DYNAMIC_TLS_EXIT_PATH, {ORVEL_THREAD_LOCAL_LIBRARY_PATH}, output);
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_EQ(output.find("LeakSanitizer"), std::string::npos) << output;
    // Elsewhere in a page the block is safe either way, and the test would test nothing.
    EXPECT_NE(output.find("page offset 16\n"), std::string::npos) << output;
#endif
}

}  // namespace
