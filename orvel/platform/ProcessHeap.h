#pragma once

#include <cstddef>

namespace orvel {

// Blocks of this size or more are each a mapping of their own.
inline constexpr size_t kOwnMappingBytes = size_t(128) << 10;

// Sets the C library's heap up for a process that runs for hours: every block of kOwnMappingBytes or
// more is a mapping of its own, given back to the system when it is freed. By default the heap raises
// that size to the largest such block freed so far, and every later block up to that size (render
// targets the driver remakes on a resize, a file image, a copy of the profiler's recording) comes
// from the heap's own memory instead, which stays with the process after it is freed: the resident
// memory then climbs in steps to the height of the largest transient work, with the live memory
// unchanged. Call once, before other threads start. Does nothing where the C library is not glibc's
// or the sanitizers bring their own heap.
void setUpProcessHeap();

}  // namespace orvel
