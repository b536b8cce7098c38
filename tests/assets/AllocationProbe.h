#pragma once

#include <cstddef>

// The largest single request made through operator new since the last reset (asset test program only).
namespace allocprobe {
void reset();
size_t largestRequest();
}  // namespace allocprobe
