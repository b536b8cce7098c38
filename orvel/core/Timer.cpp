/*
 * Reads the monotonic clock as a single count of nanoseconds, unaffected by wall-clock changes.
 */
#include "orvel/core/Timer.h"

#include <time.h>

namespace orvel {

int64_t hpCounter() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t hpFrequency() { return 1000000000; }

}  // namespace orvel
