/*
 * Writes the profiler's threads and events as Chrome trace JSON; the string and file forms both go
 * through the stream writer. Thread names come first, then the events, with ticks turned into
 * microseconds since recording started. The start, the threads and the events are fetched by
 * separate calls that each take the recorder's lock, so together they are not one snapshot.
 */
#include "orvel/core/ProfilerTrace.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "orvel/core/Log.h"
#include "orvel/core/Profiler.h"
#include "orvel/core/Timer.h"

namespace orvel::profiler {

namespace {
// Every event belongs to this one process.
constexpr int kProcessId = 1;
constexpr double kMicrosecondsPerSecond = 1e6;
// The longest text std::to_chars makes of a double in its shortest form.
constexpr size_t kNumberCharacters = 32;

void writeString(std::ostream& out, std::string_view text) {
    out << '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out << '\\' << c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", unsigned(static_cast<unsigned char>(c)));
            out << escaped;
        } else {
            out << c;
        }
    }
    out << '"';
}

void writeNumber(std::ostream& out, double value) {
    char text[kNumberCharacters];
    // This form ignores the locale, so the decimal point is always a dot. No terminating zero is
    // written, hence the length taken from `written.ptr`.
    const std::to_chars_result written = std::to_chars(text, text + sizeof(text), value);
    out.write(text, written.ptr - text);
}

}  // namespace

// Event by event, straight to the stream: a document tree of a full recording would take a few hundred
// bytes of small blocks for each of its events, and the allocator keeps much of that after the write.
void writeChromeTrace(std::ostream& out) {
    // At 10,000,000 ticks a second, a tick is 0.1 microseconds and a sample of 25,000 ticks lasts
    // 2,500.
    const double microsecondsPerTick = kMicrosecondsPerSecond / double(hpFrequency());
    const int64_t origin = recordingStart();
    out << "{\"displayTimeUnit\":\"ms\",\"traceEvents\":[";
    // This entry is always there and has no comma before it, so each later one can simply begin
    // with a comma.
    out << "{\"args\":{\"name\":\"halvo\"},\"name\":\"process_name\",\"ph\":\"M\",\"pid\":" << kProcessId << '}';
    for (const TraceThread& thread : traceThreads()) {
        const std::string name = thread.name.empty() ? "Thread " + std::to_string(thread.id) : thread.name;
        out << ",{\"args\":{\"name\":";
        writeString(out, name);
        out << "},\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":" << kProcessId << ",\"tid\":" << thread.id << '}';
    }
    for (const TraceEvent& event : traceEvents()) {
        const double start = double(event.start - origin) * microsecondsPerTick;
        out << ",{\"name\":";
        writeString(out, event.name);
        // A frame mark becomes an instant event of global scope, without a duration, as its -1 is
        // only a marker.
        if (event.duration == TraceEvent::kFrameMark) {
            out << ",\"ph\":\"i\",\"s\":\"g\"";
        } else {
            out << ",\"ph\":\"X\",\"dur\":";
            writeNumber(out, double(event.duration) * microsecondsPerTick);
        }
        out << ",\"ts\":";
        writeNumber(out, start);
        out << ",\"pid\":" << kProcessId << ",\"tid\":" << event.thread << '}';
    }
    out << "]}";
}

std::string chromeTrace() {
    std::ostringstream out;
    writeChromeTrace(out);
    return std::move(out).str();
}

bool writeChromeTrace(const std::filesystem::path& file) {
    std::error_code error;
    // The error is not looked at here: if the folder cannot be made, opening the file fails and
    // that is logged.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        logf(LogLevel::Error, "Profiler trace %s: the file cannot be opened: %s", file.c_str(), std::strerror(errno));
        return false;
    }
    writeChromeTrace(out);
    // Closing flushes what is still buffered, so a late write failure shows in the stream's state
    // only after this.
    out.close();
    if (!out) {
        logf(LogLevel::Error, "Profiler trace %s: the file could not be written in full", file.c_str());
        return false;
    }
    logf(LogLevel::Info, "Profiler trace written to %s", file.c_str());
    return true;
}

}  // namespace orvel::profiler
