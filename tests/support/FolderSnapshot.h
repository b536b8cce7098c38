#pragma once

// Every file and folder below a root with its size and time of change, to tell whether anything in it
// was written. Links are listed, not followed into. Header-only.

#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace testsupport {

using FolderSnapshot = std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>>;

inline FolderSnapshot snapshotOf(const std::filesystem::path& root) {
    FolderSnapshot entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const uintmax_t size = entry.is_regular_file() ? entry.file_size() : 0;
        entries[entry.path().string()] = {size, entry.last_write_time()};
    }
    return entries;
}

// The entries of `after` that are new or changed since `before`, one to a line.
inline std::string writtenBetween(const FolderSnapshot& before, const FolderSnapshot& after) {
    std::string written;
    for (const auto& [path, entry] : after) {
        const auto found = before.find(path);
        if (found == before.end() || found->second != entry) written += path + "\n";
    }
    return written;
}

}  // namespace testsupport
