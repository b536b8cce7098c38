// The process heap gives a large block back to the system when it is freed, however large the blocks
// freed before it were.
#include "orvel/platform/ProcessHeap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// Resident bytes of this process.
size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

// A block the size of a render target the driver remakes when the window is resized, touched as the
// driver does.
void useAndFreeABlock(size_t bytes) {
    void* block = std::malloc(bytes);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, bytes);
    // Seen as used, so that the compiler keeps the block and its writes.
    asm volatile("" : : "r"(block) : "memory");
    std::free(block);
}

TEST(ProcessHeap, ALargeBlockIsGivenBackWhenFreedAfterAnotherWas) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers bring their own heap";
#endif
    constexpr size_t kBlockBytes = size_t(8) << 20;
    orvel::setUpProcessHeap();
    // The first block freed is what the C library's heap, left as it is, would take for the size of
    // its own mappings from then on.
    useAndFreeABlock(kBlockBytes);
    const size_t before = residentBytes();
    useAndFreeABlock(kBlockBytes);
    EXPECT_LT(residentBytes(), before + kBlockBytes / 4) << "the second block stayed with the process";
}

}  // namespace
