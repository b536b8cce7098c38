// The engine's log: formatting, the lock and the two outputs.

#include "orvel/core/Log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "kit/kit.h"

namespace orvel {

namespace {

// What the two outputs share. The clock starts when state() is first called, and being steady it
// is unaffected by changes to the system time.
struct LogState {
    std::mutex mutex;
    std::FILE* file = nullptr;  // guarded by mutex
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

LogState& state() {
    // Never destroyed: threads may still log while the process exits.
    static LogState* const instance = new LogState;
    return *instance;
}

// Kept outside the mutex so that dropped lines cost no lock; relaxed order is enough because no
// other data depends on it.
std::atomic<LogLevel> threshold{LogLevel::Info};

// Builds the whole line before taking the lock, so the lock covers only the output. The time is
// read before it too, so neighbouring lines from two threads may show times slightly out of order.
void writeLine(LogLevel level, std::string_view message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);
    LogState& s = state();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
    char prefix[48];
    std::snprintf(prefix, sizeof(prefix), "%9.3f %-7s ", seconds, logLevelName(level));
    std::string line = prefix;
    line.append(message);
    line.push_back('\n');
    std::lock_guard lock(s.mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    if (s.file != nullptr) {
        std::fwrite(line.data(), 1, line.size(), s.file);
        // Flushed after each line so that the file is up to date even if the process aborts next.
        std::fflush(s.file);
    }
}

void kitMessage(kit::MessageLevel level, const char* text) {
    // Everything but an error becomes a warning, and a null text becomes an empty one, since a
    // std::string cannot be built from null.
    log(level == kit::MessageLevel::Error ? LogLevel::Error : LogLevel::Warning,
        std::string("kit: ") + (text != nullptr ? text : ""));
}

}  // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

void log(LogLevel level, std::string_view message) {
    // Relies on the enumerators being declared in rising severity.
    if (level < threshold.load(std::memory_order_relaxed)) return;
    writeLine(level, message);
}

void vlogf(LogLevel level, const char* format, va_list arguments) {
    if (level < threshold.load(std::memory_order_relaxed)) return;
    va_list measure;
    // The first vsnprintf only measures and uses up its argument list, so it gets a copy and the
    // original is left for the real formatting.
    va_copy(measure, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A negative size means formatting failed; the bare format string is logged so the message is
    // not lost.
    if (size < 0) {
        writeLine(level, format);
        return;
    }
    std::string text(size_t(size), '\0');
    // The extra byte is the terminating zero, which lands on the string's own terminator.
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    writeLine(level, text);
}

void logf(LogLevel level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vlogf(level, format, arguments);
    va_end(arguments);
}

void setLogThreshold(LogLevel level) { threshold.store(level, std::memory_order_relaxed); }

LogLevel logThreshold() { return threshold.load(std::memory_order_relaxed); }

bool openLogFile(const std::filesystem::path& path) {
    // Installed before the open, so the kit's messages reach standard error even when the file
    // fails.
    kit::setMessageHandler(kitMessage);
    std::FILE* file = std::fopen(path.c_str(), "w");
    {
        LogState& s = state();
        // This scope must end before logf() below, which takes the same non-recursive mutex and
        // would deadlock. A failed open still closes the old file and stores null.
        std::lock_guard lock(s.mutex);
        if (s.file != nullptr) std::fclose(s.file);
        s.file = file;
    }
    if (file == nullptr) {
        logf(LogLevel::Warning, "Cannot open the log file %s; logging to standard error only", path.c_str());
        return false;
    }
    return true;
}

void closeLogFile() {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file != nullptr) std::fclose(s.file);
    // Null makes writeLine() skip the file; standard error keeps receiving lines.
    s.file = nullptr;
}

namespace detail {

void assertionFailed(const char* condition, const char* file, int line, const char* message) {
    // Error is the highest level, so no threshold drops this line, and writeLine() flushes it
    // before abort(), which need not flush open streams.
    logf(LogLevel::Error, "%s:%d: assertion failed: %s: %s", file, line, condition, message != nullptr ? message : "");
    std::abort();
}

}  // namespace detail

}  // namespace orvel
