#include "orvel/platform/ProcessHeap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orvel {

void setUpProcessHeap() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A size given here also stops the heap from moving it, and the trim threshold with it.
    mallopt(M_MMAP_THRESHOLD, int(kOwnMappingBytes));
#endif
}

}  // namespace orvel
