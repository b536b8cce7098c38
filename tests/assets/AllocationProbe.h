#pragma once

#include <cstddef>

// The largest single request made through operator new, and in sanitizer builds through malloc, since
// the last reset (asset test program only).
namespace testsupport {
void reset();
size_t largestRequest();
// Whether malloc is seen too (through the sanitizer's allocation hooks; only in sanitizer builds).
bool seesMalloc();
}  // namespace testsupport
