#pragma once

// The most heap bytes a program held at once while an AllocationPeak lived, beyond what it held when it
// was made. Counted through AddressSanitizer's allocator hooks, which see every allocation of every
// thread; without AddressSanitizer nothing is counted (`available()` is false). Header-only.

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* pointer);
#endif

namespace testsupport {

class AllocationPeak {
public:
    AllocationPeak() {
        install();
        start_ = live().load();
        peak().store(start_);
    }

    static constexpr bool available() {
#if defined(__SANITIZE_ADDRESS__)
        return true;
#else
        return false;
#endif
    }
    // The highest the heap stood above where it stood at the start.
    size_t bytes() const {
        const int64_t highest = peak().load();
        return highest > start_ ? size_t(highest - start_) : 0;
    }

private:
    static std::atomic<int64_t>& live() {
        static std::atomic<int64_t> bytes{0};
        return bytes;
    }
    static std::atomic<int64_t>& peak() {
        static std::atomic<int64_t> bytes{0};
        return bytes;
    }
    // Once per program: the hooks cannot be taken out again, and count from then on.
    static void install() {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed = [] {
            __sanitizer_install_malloc_and_free_hooks(
                [](const volatile void*, size_t size) {
                    const int64_t now = live().fetch_add(int64_t(size)) + int64_t(size);
                    int64_t highest = peak().load();
                    while (now > highest && !peak().compare_exchange_weak(highest, now)) {
                    }
                },
                [](const volatile void* pointer) {
                    live().fetch_sub(int64_t(__sanitizer_get_allocated_size(pointer)));
                });
            return true;
        }();
        (void)installed;
#endif
    }

    int64_t start_ = 0;
};

}  // namespace testsupport
