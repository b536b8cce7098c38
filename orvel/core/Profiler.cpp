/*
 * Collects timed samples from many threads into one recorder under a mutex. Each thread keeps its
 * open samples on a stack of its own, so opening one takes no lock; closing one pops it, adds its
 * time to the totals and puts an event in a fixed ring. An atomic flag, read before the lock is
 * taken, says whether to record. The reading functions hand out copies made under the lock.
 */
#include "orvel/core/Profiler.h"

#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <unordered_map>

#include "orvel/core/Timer.h"

namespace orvel::profiler {

namespace {

struct Recorder {
    std::mutex mutex;
    // One entry for each setThreadName call, in order and with repeats, whereas `threads` keeps
    // only the latest name of an id.
    std::vector<std::string> threadNames;
    // Keyed by the sample name's address: names are string literals.
    std::unordered_map<const char*, SampleStats> samples;
    // A ring of the latest events, all of it made (and its pages touched) when recording starts, so
    // that the profiler's memory is what it is from the first frame on rather than growing for the
    // minutes the ring takes to fill; `nextEvent` counts every event ever kept.
    std::vector<TraceEvent> events;
    size_t nextEvent = 0;
    std::map<uint32_t, std::string> threads;
    int64_t start = 0;

    void keep(const TraceEvent& event) {
        // A sample that closes while the profiler stops finds no ring.
        if (events.empty()) return;
        // The ring has 262144 places, so the event kept when `nextEvent` is 262144 goes to place
        // 0, over the oldest.
        events[nextEvent % kMaxTraceEvents] = event;
        ++nextEvent;
    }
};

// Ids start at 1 because 0 in `tThreadId` means that the thread has none yet.
std::atomic<uint32_t> gNextThreadId{1};

std::atomic<bool> gActive{false};

Recorder& recorder() {
    static Recorder instance;
    return instance;
}

struct OpenSample {
    const char* name;
    int64_t start;
};

thread_local std::vector<OpenSample> tOpenSamples;
thread_local uint32_t tThreadId = 0;

uint32_t threadId() {
    if (tThreadId == 0) tThreadId = gNextThreadId.fetch_add(1, std::memory_order_relaxed);
    return tThreadId;
}

}  // namespace

bool create() {
    Recorder& r = recorder();
    {
        std::lock_guard lock(r.mutex);
        // A repeated call while recording leaves the start alone, so events already kept stay
        // relative to the same origin.
        if (!isActive()) r.start = hpCounter();
        if (r.events.empty()) {
            try {
                r.events.assign(kMaxTraceEvents, TraceEvent{});
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
    }
    // Raised only once the ring exists; a failed allocation returns before this.
    gActive.store(true, std::memory_order_release);
    return true;
}

void destroy() {
    gActive.store(false, std::memory_order_release);
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    r.threadNames.clear();
    r.samples.clear();
    // The swap gives the ring's memory back, which clear() would not do, and the empty ring tells
    // create() to make a new one.
    std::vector<TraceEvent>().swap(r.events);
    r.nextEvent = 0;
    r.threads.clear();
}

bool isActive() { return gActive.load(std::memory_order_acquire); }

void setThreadName(std::string_view name) {
    if (!isActive()) {
        return;
    }
    Recorder& r = recorder();
    const uint32_t id = threadId();
    std::lock_guard lock(r.mutex);
    r.threadNames.emplace_back(name);
    r.threads[id] = std::string(name);
}

// Pushed even while recording is off, so that nested begins and ends stay paired on the stack.
void beginCpuSample(const char* name) { tOpenSamples.push_back({name, isActive() ? hpCounter() : 0}); }

void endCpuSample() {
    if (tOpenSamples.empty()) {
        return;
    }
    const OpenSample sample = tOpenSamples.back();
    tOpenSamples.pop_back();
    // Checked after the pop, so an end always takes its own begin off the stack.
    if (!isActive()) {
        return;
    }
    const int64_t elapsed = hpCounter() - sample.start;
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    SampleStats& stats = r.samples[sample.name];
    // A count of zero means that operator[] has just made the entry.
    if (stats.count == 0) {
        stats.name = sample.name;
    }
    ++stats.count;
    stats.totalTicks += elapsed;
    r.keep({sample.name, threadId(), sample.start, elapsed});
    // Adds the thread with an empty name if it is new; a name set earlier is kept.
    r.threads.try_emplace(threadId());
}

void markFrame() {
    if (!isActive()) {
        return;
    }
    const int64_t now = hpCounter();
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    r.keep({"Frame", threadId(), now, TraceEvent::kFrameMark});
}

std::vector<TraceEvent> traceEvents() {
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    // Until the ring is exactly full, the events lie in order from place 0.
    if (r.nextEvent <= kMaxTraceEvents) {
        return std::vector<TraceEvent>(r.events.begin(), r.events.begin() + std::ptrdiff_t(r.nextEvent));
    }
    // The ring has wrapped: the oldest event sits where the next one goes.
    const size_t oldest = r.nextEvent % kMaxTraceEvents;
    std::vector<TraceEvent> ordered;
    ordered.reserve(r.events.size());
    ordered.insert(ordered.end(), r.events.begin() + std::ptrdiff_t(oldest), r.events.end());
    ordered.insert(ordered.end(), r.events.begin(), r.events.begin() + std::ptrdiff_t(oldest));
    return ordered;
}

std::vector<TraceThread> traceThreads() {
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    std::vector<TraceThread> result;
    for (const auto& [id, name] : r.threads) result.push_back({id, name});
    return result;
}

int64_t recordingStart() {
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    return r.start;
}

std::vector<std::string> threadNames() {
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    return r.threadNames;
}

// Equal names can sit at different addresses and so have separate entries; their counts are added
// up by text.
uint64_t sampleCount(std::string_view name) {
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    uint64_t count = 0;
    for (const auto& [key, stats] : r.samples) {
        if (stats.name == name) {
            count += stats.count;
        }
    }
    return count;
}

std::vector<SampleStats> samples() {
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    std::vector<SampleStats> result;
    for (const auto& [key, stats] : r.samples) {
        result.push_back(stats);
    }
    return result;
}

}  // namespace orvel::profiler
