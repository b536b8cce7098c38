// The reasons a file reader gives, in words.

#include "orvel/core/LoadStatus.h"

#include <system_error>

namespace orvel {

// The switch has no default, which lets a compiler warn when a new enumerator lacks its text; the
// final return serves values outside the enumeration.
const char* loadFailureText(LoadFailure failure) {
    switch (failure) {
        case LoadFailure::None: return "read";
        case LoadFailure::NoFile: return "no such file";
        case LoadFailure::Unreadable: return "the file cannot be read";
        case LoadFailure::TooLarge: return "the file is too large";
        case LoadFailure::WrongFormat: return "not a file of this kind";
        case LoadFailure::WrongVersion: return "a version that is not read";
        case LoadFailure::Truncated: return "truncated";
        case LoadFailure::Malformed: return "malformed";
        case LoadFailure::Unsupported: return "holds a kind or size of data the engine does not take";
        case LoadFailure::OutOfMemory: return "out of memory";
        case LoadFailure::NotCreated: return "the renderer refused it";
    }
    return "unknown";
}

// Works out the reason afterwards by looking at the path again, so it describes the file as it is
// now and never returns None.
LoadFailure fileReadFailure(const std::filesystem::path& path, uint64_t maxSize) {
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error)) return LoadFailure::NoFile;
    const uintmax_t size = std::filesystem::file_size(path, error);
    // The error is tested first because a failed file_size() returns the largest uintmax_t, which
    // would otherwise pass for TooLarge. A directory or a file within the limit ends as
    // Unreadable.
    if (!error && size > maxSize) return LoadFailure::TooLarge;
    return LoadFailure::Unreadable;
}

}  // namespace orvel
