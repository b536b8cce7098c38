// Replaces the global allocation functions of the ECS test program so that a test can make one chosen
// allocation fail.
#include "ecs/FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {
// Allocations still allowed before the failing one; negative when disarmed.
thread_local int allowedBeforeFailure = -1;

void* allocate(size_t size) {
    if (allowedBeforeFailure == 0) {
        allowedBeforeFailure = -1;
        throw std::bad_alloc();
    }
    if (allowedBeforeFailure > 0) {
        --allowedBeforeFailure;
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

namespace failingalloc {
void failAfter(int allowed) { allowedBeforeFailure = allowed; }
}  // namespace failingalloc

// Every form of new and delete that pairs with these is replaced, so that a pair never mixes the
// library's allocator with this one.
void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return operator new(size, std::nothrow); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
