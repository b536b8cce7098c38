#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A small in-process CPU profiler: threads register their names and code opens named samples.
// Everything is kept in memory so that tools and tests can read it back.
namespace orvel::profiler {

// Starts recording. Safe to call more than once; returns false if the profiler cannot run (the game
// runs on without it).
bool create();
// Stops recording and forgets what was recorded.
void destroy();
bool isActive();

void setThreadName(std::string_view name);
void beginCpuSample(const char* name);
void endCpuSample();

class ScopedCpuSample {
public:
    explicit ScopedCpuSample(const char* name) { beginCpuSample(name); }
    ~ScopedCpuSample() { endCpuSample(); }
    ScopedCpuSample(const ScopedCpuSample&) = delete;
    ScopedCpuSample& operator=(const ScopedCpuSample&) = delete;
};

struct SampleStats {
    std::string name;
    uint64_t count = 0;
    int64_t totalTicks = 0;
};

std::vector<std::string> threadNames();
uint64_t sampleCount(std::string_view name);
std::vector<SampleStats> samples();

}  // namespace orvel::profiler
