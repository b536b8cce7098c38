// Replaces the global allocation functions of the ECS test program so that a test can make one chosen
// allocation fail.
#include "ecs/FailingAllocation.h"

#include <cstdlib>
#include <new>

#include "support/ReplacedAllocation.h"

namespace {
// Allocations still allowed before the failing one; negative when disarmed.
thread_local int allowedBeforeFailure = -1;
}  // namespace

namespace testsupport {
void failAfter(int allowed) { allowedBeforeFailure = allowed; }
}  // namespace testsupport

void* testsupport::replacedAllocate(size_t size) {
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
