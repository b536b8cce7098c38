/*
 * Implements the single realloc entry point over the C heap, with two block layouts chosen by
 * alignment. Up to the natural alignment, blocks are plain malloc blocks; above it, a header in
 * front of the pointer records the real base and the size. A block must therefore be resized and
 * freed with an alignment from the same side of that limit as it was allocated with.
 */
#include "orvel/core/Allocator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace orvel {

namespace {

// Over-aligned blocks keep their size just before the aligned pointer so that a resize can copy.
struct AlignedHeader {
    void* base;
    size_t size;
};

void* alignedAlloc(size_t size, size_t alignment) {
    const size_t total = size + alignment + sizeof(AlignedHeader);
    void* base = std::malloc(total);
    if (base == nullptr) {
        return nullptr;
    }
    auto address = reinterpret_cast<uintptr_t>(base) + sizeof(AlignedHeader);
    // Rounds up to a multiple of alignment, which must be a power of two. With a 16-byte header,
    // base 0x1010 and alignment 64, 0x1020 becomes 0x1040 and the header sits at 0x1030.
    address = (address + alignment - 1) & ~(uintptr_t(alignment) - 1);
    auto* header = reinterpret_cast<AlignedHeader*>(address) - 1;
    header->base = base;
    header->size = size;
    return reinterpret_cast<void*>(address);
}

void alignedFree(void* ptr) {
    if (ptr != nullptr) {
        std::free((static_cast<AlignedHeader*>(ptr) - 1)->base);
    }
}

}  // namespace

void* DefaultAllocator::realloc(void* ptr, size_t size, size_t alignment) {
    if (alignment <= kNaturalAlignment) {
        if (size == 0) {
            std::free(ptr);
            return nullptr;
        }
        void* result = std::realloc(ptr, size);
        if (result == nullptr) {
            // A failed std::realloc leaves the old block intact, so the caller still owns ptr
            // after the throw.
            throw std::bad_alloc();
        }
        return result;
    }
    if (size == 0) {
        alignedFree(ptr);
        return nullptr;
    }
    void* result = alignedAlloc(size, alignment);
    if (result == nullptr) {
        throw std::bad_alloc();
    }
    // The old block is freed only after the copy, which takes the smaller of both sizes: growing
    // 100 bytes to 200 copies 100.
    if (ptr != nullptr) {
        const size_t oldSize = (static_cast<AlignedHeader*>(ptr) - 1)->size;
        std::memcpy(result, ptr, oldSize < size ? oldSize : size);
        alignedFree(ptr);
    }
    return result;
}

Allocator& defaultAllocator() {
    static DefaultAllocator allocator;
    return allocator;
}

}  // namespace orvel
