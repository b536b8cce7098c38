#pragma once

// Fault injection for the allocation functions of the ECS test program (FailingAllocation.cpp
// replaces them). Counts only the calling thread's allocations.
namespace testsupport {
// Lets `allowed` more allocations of the calling thread succeed, then makes the next one throw
// std::bad_alloc; the thread's allocations succeed again after that one.
void failAfter(int allowed);
}  // namespace testsupport
