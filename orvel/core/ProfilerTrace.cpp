/*
 * Turns the profiler's recording into trace JSON and saves it. chromeTrace takes copies of the
 * threads and events from the profiler, lists the process and thread names first as metadata
 * entries, then adds the events with their ticks converted to microseconds. writeChromeTrace
 * builds that text only after the file has opened, and puts failures in the log.
 */
#include "orvel/core/ProfilerTrace.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "orvel/core/Log.h"
#include "orvel/core/Profiler.h"
#include "orvel/core/Timer.h"

namespace orvel::profiler {

namespace {
// Every event belongs to this one process.
constexpr int kProcessId = 1;
constexpr double kMicrosecondsPerSecond = 1e6;
}  // namespace

std::string chromeTrace() {
    // At a billion ticks per second this is 0.001, so an event 2500000 ticks after the origin
    // starts at 2500 microseconds.
    const double microsecondsPerTick = kMicrosecondsPerSecond / double(hpFrequency());
    const int64_t origin = recordingStart();
    nlohmann::json events = nlohmann::json::array();
    events.push_back({{"name", "process_name"}, {"ph", "M"}, {"pid", kProcessId}, {"args", {{"name", "halvo"}}}});
    for (const TraceThread& thread : traceThreads()) {
        const std::string name = thread.name.empty() ? "Thread " + std::to_string(thread.id) : thread.name;
        events.push_back({{"name", "thread_name"},
                          {"ph", "M"},
                          {"pid", kProcessId},
                          {"tid", thread.id},
                          {"args", {{"name", name}}}});
    }
    for (const TraceEvent& event : traceEvents()) {
        const double start = double(event.start - origin) * microsecondsPerTick;
        // The duration is a marker of -1 here, not a length, so it must be told apart before any
        // scaling.
        if (event.duration == TraceEvent::kFrameMark) {
            events.push_back({{"name", event.name},
                              {"ph", "i"},
                              {"s", "g"},
                              {"ts", start},
                              {"pid", kProcessId},
                              {"tid", event.thread}});
        } else {
            events.push_back({{"name", event.name},
                              {"ph", "X"},
                              {"ts", start},
                              {"dur", double(event.duration) * microsecondsPerTick},
                              {"pid", kProcessId},
                              {"tid", event.thread}});
        }
    }
    return nlohmann::json{{"traceEvents", std::move(events)}, {"displayTimeUnit", "ms"}}.dump();
}

bool writeChromeTrace(const std::filesystem::path& file) {
    std::error_code error;
    // `error` goes unread: if the folder is missing, opening the file fails and that is reported.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        logf(LogLevel::Error, "Profiler trace %s: the file cannot be opened: %s", file.c_str(), std::strerror(errno));
        return false;
    }
    out << chromeTrace();
    // Closing flushes what is still buffered, so a write that fails late, as on a full disk, shows
    // in the check below.
    out.close();
    if (!out) {
        logf(LogLevel::Error, "Profiler trace %s: the file could not be written in full", file.c_str());
        return false;
    }
    logf(LogLevel::Info, "Profiler trace written to %s", file.c_str());
    return true;
}

}  // namespace orvel::profiler
