/*
 * Replaces the global allocation operators to count objects of the two math sizes, and provides
 * throwaway folders for script files. Allocations pass through allocate, sized deletes add to the
 * freed count, and mathAllocations reports both. Size alone decides, so an unrelated object of
 * equal size is counted too.
 */
#include "script/ScriptTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <new>
#include <random>

namespace {

std::atomic<int64_t> allocatedMath{0};
std::atomic<int64_t> freedMath{0};

bool isMathSize(std::size_t size) {
    return size == testsupport::kVec3ObjectBytes || size == testsupport::kMat4ObjectBytes;
}

void* allocate(std::size_t size) {
    if (isMathSize(size)) {
        allocatedMath.fetch_add(1, std::memory_order_relaxed);
    }
    // malloc may return null for zero bytes, but operator new must not, so one byte is requested.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

// Sized deallocation tells the size of every freed math object; unsized frees of math objects do not
// happen (the bindings delete typed pointers).
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t size) noexcept {
    if (p != nullptr && isMathSize(size)) {
        freedMath.fetch_add(1, std::memory_order_relaxed);
    }
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace testsupport {

MathAllocations mathAllocations() {
    return {allocatedMath.load(std::memory_order_relaxed), freedMath.load(std::memory_order_relaxed)};
}

TemporaryDirectory::TemporaryDirectory() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("halvo-script-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TemporaryDirectory::~TemporaryDirectory() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

void TemporaryDirectory::write(const std::filesystem::path& relative, std::string_view text) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    // Binary mode keeps line ends and zero bytes as given; truncation lets a test replace a script
    // before a reload. The stream closes on return, so the text is then readable.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
}

}  // namespace testsupport
