#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A small in-process CPU profiler: threads register their names and code opens named samples.
// Everything is kept in memory so that tools and tests can read it back: totals per name, and the
// latest samples one by one (each with its thread, start and duration) for a trace of the run.
//
// Threading. Every function may be called from any thread; the recorder's state is under one lock.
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

// One closed sample, or a frame mark (duration kFrameMark), in the high-resolution timer's ticks.
struct TraceEvent {
    static constexpr int64_t kFrameMark = -1;
    const char* name = nullptr;
    uint32_t thread = 0;
    int64_t start = 0;
    int64_t duration = 0;
};
struct TraceThread {
    uint32_t id = 0;
    std::string name;
};
// The most samples kept one by one; older ones make way for newer.
inline constexpr size_t kMaxTraceEvents = size_t(1) << 18;

// Marks the start of a frame (on the thread that runs frames).
void markFrame();
// The kept samples and frame marks, oldest first; a sample is kept when it closes.
std::vector<TraceEvent> traceEvents();
// The threads that recorded samples or gave themselves a name.
std::vector<TraceThread> traceThreads();
// The timer's reading when recording started.
int64_t recordingStart();
uint64_t sampleCount(std::string_view name);
std::vector<SampleStats> samples();

}  // namespace orvel::profiler
