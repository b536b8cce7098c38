#include "orvel/core/Profiler.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "orvel/core/Timer.h"

namespace orvel::profiler {

namespace {

struct Recorder {
    std::mutex mutex;
    std::vector<std::string> threadNames;
    // Keyed by the sample name's address: names are string literals.
    std::unordered_map<const char*, SampleStats> samples;
};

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

}  // namespace

bool create() {
    gActive.store(true, std::memory_order_release);
    return true;
}

void destroy() {
    gActive.store(false, std::memory_order_release);
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    r.threadNames.clear();
    r.samples.clear();
}

bool isActive() { return gActive.load(std::memory_order_acquire); }

void setThreadName(std::string_view name) {
    if (!isActive()) {
        return;
    }
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    r.threadNames.emplace_back(name);
}

void beginCpuSample(const char* name) { tOpenSamples.push_back({name, isActive() ? hpCounter() : 0}); }

void endCpuSample() {
    if (tOpenSamples.empty()) {
        return;
    }
    const OpenSample sample = tOpenSamples.back();
    tOpenSamples.pop_back();
    if (!isActive()) {
        return;
    }
    const int64_t elapsed = hpCounter() - sample.start;
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    SampleStats& stats = r.samples[sample.name];
    if (stats.count == 0) {
        stats.name = sample.name;
    }
    ++stats.count;
    stats.totalTicks += elapsed;
}

std::vector<std::string> threadNames() {
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    return r.threadNames;
}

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
