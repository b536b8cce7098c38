#pragma once

// The engine's log: one line per message, to standard error and, once a log file is open, to that file.
//
// Threading. Every function may be called from any thread at any time, also before a file is opened
// and after it is closed. A line is written whole under the log's lock, so lines of different threads
// never interleave; both outputs receive the lines in the same order.
//
// Line format: seconds since the log started, the level, the message:
//     "   12.345 error   missions/default.as:7:3: No matching signatures to 'Human(int)'"

#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace orvel {

enum class LogLevel : uint8_t { Debug, Info, Warning, Error };

// "debug", "info", "warning", "error".
const char* logLevelName(LogLevel level);

// The log file the game writes in the folder it writes to (see GameFolders.h).
constexpr const char* kLogFileName = "halvo.log";

// Writes one line (a trailing newline in `message` is dropped). Lines below the threshold are dropped.
void log(LogLevel level, std::string_view message);
// printf-style.
void logf(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vlogf(LogLevel level, const char* format, va_list arguments);

// Lines below `level` are dropped (default: Info).
void setLogThreshold(LogLevel level);
LogLevel logThreshold();

// Opens the log file; later lines go to it as well as to standard error. A file already open is closed
// first. Games started from one folder share its log: one that finds no other game writing the file
// empties it, one that does adds its lines to the others' (each line written at the end, whole), marked
// with its process id after a line that says it joined. Also routes the rendering kit's messages into
// this log. Returns false, and logs why, when the file cannot be opened.
bool openLogFile(const std::filesystem::path& path);
void closeLogFile();

namespace detail {
[[noreturn]] void assertionFailed(const char* condition, const char* file, int line, const char* message);
}  // namespace detail

}  // namespace orvel

// A programmer error: a condition the code relies on and no input can break. When it does not hold, the
// file, line, condition and message are logged as an error and the process aborts (in every build:
// carrying on would corrupt state). Conditions that input can break are not asserted; they are reported
// and handled.
#define ORVEL_ASSERT(condition, message)                                                 \
    do {                                                                                 \
        if (!(condition)) [[unlikely]] {                                                 \
            ::orvel::detail::assertionFailed(#condition, __FILE__, __LINE__, (message)); \
        }                                                                                \
    } while (false)
