#pragma once

// Why a file reader failed: one reason from a short list, so that whoever loads the file can log the
// file and the reason in one line without guessing. A reader returns a LoadStatus (or fills one in,
// when it returns what it read); the status is true only when the file was read.

#include <cstdint>
#include <filesystem>

namespace orvel {

enum class LoadFailure : uint8_t {
    None,          // read
    NoFile,        // no file by that name, or no name at all
    Unreadable,    // the file is there but could not be opened or read through
    TooLarge,      // larger than the reader takes
    WrongFormat,   // not a file of this kind: its signature, magic number or root element is wrong
    WrongVersion,  // of this kind, but of a version the reader does not take
    Truncated,     // ends before what its header promises
    Malformed,     // sizes, counts or indices that contradict each other or point outside the data
    Unsupported,   // well formed, but holds something the engine cannot take (a pixel format, a shape type)
    OutOfMemory,   // the memory for its contents could not be had
    NotCreated,    // read, but the renderer refused to make its object
};

// The reason in a few words, for a log line: "truncated", "no such file".
const char* loadFailureText(LoadFailure failure);

class LoadStatus {
public:
    constexpr LoadStatus() = default;
    // Implicit, so that a reader says `return LoadFailure::Truncated;`.
    constexpr LoadStatus(LoadFailure failure) : failure_(failure) {}

    constexpr explicit operator bool() const { return failure_ == LoadFailure::None; }
    constexpr LoadFailure failure() const { return failure_; }
    const char* reason() const { return loadFailureText(failure_); }

    friend constexpr bool operator==(LoadStatus, LoadStatus) = default;

private:
    LoadFailure failure_ = LoadFailure::None;
};

// Why a whole-file read of `path` (readFile with `maxSize`) failed: no file, too large, or unreadable.
LoadFailure fileReadFailure(const std::filesystem::path& path, uint64_t maxSize);

}  // namespace orvel
