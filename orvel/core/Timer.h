#pragma once

#include <cstdint>

namespace orvel {

// The high-resolution counter, in ticks, and its ticks per second.
int64_t hpCounter();
int64_t hpFrequency();

}  // namespace orvel
