// Replaces the global allocation functions of the asset test program to record the largest single
// request, so that tests can show a reader never asks for what a file merely claims.
#include "tests/assets/AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/ReplacedAllocation.h"

// The sanitizers report every malloc to a hook; absent (null) without a sanitizer.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*)) __attribute__((weak));

namespace {
std::atomic<size_t> largest{0};

void record(size_t size) {
    size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

void onMalloc(const volatile void*, size_t size) { record(size); }
void onFree(const volatile void*) {}

// The sanitizers take the two hooks only as a pair.
const bool mallocHooked = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                          __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
}  // namespace

namespace testsupport {

void reset() { largest.store(0, std::memory_order_relaxed); }
size_t largestRequest() { return largest.load(std::memory_order_relaxed); }
bool seesMalloc() { return mallocHooked; }

}  // namespace testsupport

void* testsupport::replacedAllocate(size_t size) {
    record(size);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
