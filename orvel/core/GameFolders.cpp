/*
 * Holds the process-wide pair of data and user folders and works out the paths and names for files
 * the program writes. The pair lives in one unguarded global, set by value and read by reference,
 * so it must be set before other threads read it. The remaining functions take what they need from
 * their arguments, the environment or the file system.
 */
#include "orvel/core/GameFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace orvel {

namespace {
GameFolders gFolders;
}  // namespace

const GameFolders& gameFolders() { return gFolders; }

// Assigns in place, so references already obtained from gameFolders() see the new folders.
void setGameFolders(GameFolders folders) { gFolders = std::move(folders); }

bool writesIntoDataFolder() { return sameFolder(gFolders.user, gFolders.data); }

std::filesystem::path userDataFolder(std::string_view application) {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // An empty variable makes an empty path, which is not absolute, and so falls back to HOME like
    // an unset one.
    if (dataHome != nullptr && std::filesystem::path(dataHome).is_absolute()) {
        return std::filesystem::path(dataHome) / application;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return {};
    return std::filesystem::path(home) / ".local" / "share" / application;
}

std::filesystem::path userConfigFolder(std::string_view application) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && std::filesystem::path(configHome).is_absolute()) {
        return std::filesystem::path(configHome) / application;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return {};
    return std::filesystem::path(home) / ".config" / application;
}

bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    // Compares the files themselves, not the spelling, so links and relative paths match. The
    // error overload turns a missing folder into false instead of an exception.
    return std::filesystem::equivalent(a, b, error) && !error;
}

bool folderWritable(const std::filesystem::path& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    // The bit that applies to this process: the owner's, the group's or everyone else's.
    mode_t bit = S_IWOTH;
    // Only one class applies, as in the kernel's own check: an owner without the write bit is
    // refused even where the group has it.
    if (status.st_uid == geteuid()) {
        bit = S_IWUSR;
    } else if (status.st_gid == getegid()) {
        bit = S_IWGRP;
    }
    // access() adds what the mode bits do not show, such as a file system mounted read-only.
    return (status.st_mode & bit) != 0 && access(folder.c_str(), W_OK) == 0;
}

std::string timeStampedName(std::string_view prefix, std::chrono::system_clock::time_point when,
                            std::string_view extension) {
    constexpr int kMillisecondsPerSecond = 1000;
    const auto sinceEpoch = when.time_since_epoch();
    const auto seconds = std::time_t(std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count());
    // The part of the second that time_t drops: 1.234 s after the epoch gives "-19700101-000001"
    // and then "-234".
    const auto milliseconds =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % kMillisecondsPerSecond);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    const size_t length = std::strftime(stamp, sizeof(stamp), "-%Y%m%d-%H%M%S", &utc);
    // Appends at the end of the 16 characters strftime wrote; the zero padding keeps names sorting
    // by time.
    std::snprintf(stamp + length, sizeof(stamp) - length, "-%03d", milliseconds);
    return std::string(prefix) + stamp + std::string(extension);
}

}  // namespace orvel
