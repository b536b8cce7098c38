#pragma once

// Replaces the global allocation functions of a test program with ones that allocate through
// `testsupport::replacedAllocate` (which the including file defines: to record, count or fail requests)
// and free with std::free. Every form of new and delete that pairs with these is replaced, so that a
// pair never mixes the library's allocator with this one. Include in exactly one source file of a
// program.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace testsupport {
// Returns memory that std::free releases, or throws std::bad_alloc.
void* replacedAllocate(std::size_t size);
}  // namespace testsupport

void* operator new(std::size_t size) { return testsupport::replacedAllocate(size); }
void* operator new[](std::size_t size) { return testsupport::replacedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return testsupport::replacedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return operator new(size, std::nothrow); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
