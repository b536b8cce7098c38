// The engine's log: formatting, the lock and the two outputs.

#include "orvel/core/Log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "kit/kit.h"

namespace orvel {

namespace {

struct LogState {
    std::mutex mutex;
    std::FILE* file = nullptr;  // guarded by mutex
    // "[pid] " in the file's lines while another game writes the same file, else empty; guarded by mutex.
    std::string fileTag;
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

void writeLine(LogLevel level, std::string_view message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);
    LogState& s = state();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
    char prefix[48];
    std::snprintf(prefix, sizeof(prefix), "%9.3f %-7s ", seconds, logLevelName(level));
    std::string line = prefix;
    const size_t messageStart = line.size();
    line.append(message);
    line.push_back('\n');
    std::lock_guard lock(s.mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    if (s.file != nullptr) {
        if (!s.fileTag.empty()) line.insert(messageStart, s.fileTag);
        // One write per line, at the file's end: another game's lines land between, never over it.
        std::fwrite(line.data(), 1, line.size(), s.file);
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

namespace {

// Opens `path` for appending and says whether another game writes it too. Every game holds a shared lock
// on its log while it runs; one that gets the file to itself empties it first, so a lone start begins
// a fresh log, while one that joins a running game's log only adds to it.
std::FILE* openShared(const std::filesystem::path& path, bool& joined) {
    joined = false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return nullptr;
        }
        ::flock(fd, LOCK_SH);
    } else if (errno == EWOULDBLOCK) {
        joined = true;
        ::flock(fd, LOCK_SH);
    } else if (::ftruncate(fd, 0) != 0) {  // a file system without locks: taken as a lone start
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "a");
    if (file == nullptr) ::close(fd);
    return file;
}

}  // namespace

bool openLogFile(const std::filesystem::path& path) {
    kit::setMessageHandler(kitMessage);
    {
        // The old file first, so that a game reopening its own log does not find itself there.
        LogState& s = state();
        std::lock_guard lock(s.mutex);
        if (s.file != nullptr) std::fclose(s.file);
        s.file = nullptr;
        s.fileTag.clear();
    }
    bool joined = false;
    std::FILE* file = openShared(path, joined);
    if (file == nullptr) {
        logf(LogLevel::Warning, "Cannot open the log file %s; logging to standard error only", path.c_str());
        return false;
    }
    {
        LogState& s = state();
        std::lock_guard lock(s.mutex);
        s.file = file;
        if (joined) s.fileTag = "[" + std::to_string(::getpid()) + "] ";
    }
    if (joined) {
        log(LogLevel::Info, "joins the log of another game writing to it; this game's lines carry its process id");
    }
    return true;
}

void closeLogFile() {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file != nullptr) std::fclose(s.file);
    s.file = nullptr;
    s.fileTag.clear();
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
