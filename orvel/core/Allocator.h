#pragma once

#include <cstddef>

namespace orvel {

// One entry point for allocation: realloc(nullptr, n) allocates, realloc(p, 0) frees, anything else
// resizes. Alignments above the natural 8 bytes are honoured.
class Allocator {
public:
    static constexpr size_t kNaturalAlignment = 8;

    virtual ~Allocator() = default;
    virtual void* realloc(void* ptr, size_t size, size_t alignment = kNaturalAlignment) = 0;

    void* alloc(size_t size, size_t alignment = kNaturalAlignment) { return realloc(nullptr, size, alignment); }
    void free(void* ptr, size_t alignment = kNaturalAlignment) { realloc(ptr, 0, alignment); }
};

// The process heap.
class DefaultAllocator final : public Allocator {
public:
    void* realloc(void* ptr, size_t size, size_t alignment = kNaturalAlignment) override;
};

Allocator& defaultAllocator();

}  // namespace orvel
