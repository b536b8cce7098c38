#pragma once

// Writing a file whole or not at all. The bytes go to a temporary file in the target's folder, named for
// this process and this call, so that processes and threads writing one target at once never share a
// temporary; every write, the sync and the close are checked, and only a file that was written whole is
// renamed over the target, which readers then see old or new, never in part, and which is never removed
// first. On any failure the temporary goes and the old file stays as it was.
//
// Temporaries are "<target's name>.<pid>.<count>.tmp", so that an install or a sweep that skips "*.tmp"
// skips them; one is left behind only by a process killed while writing.
//
// Threading: any thread; one ReplacingFile object at a time.

#include <cstdint>
#include <filesystem>
#include <span>

namespace orvel {

enum class WriteFailure : uint8_t {
    None,           // written and in place
    CannotCreate,   // the temporary file could not be made (no such folder, no permission)
    DiskFull,       // no room: the disk, the user's quota or the process's file-size limit ran out
    WriteError,     // a write, the sync or the close failed for another reason (an I/O error)
    CannotReplace,  // written whole, but it could not be renamed over the target
};

// The reason in a few words, for a log line and the player: "the disk is full".
const char* writeFailureText(WriteFailure failure);

class WriteStatus {
public:
    constexpr WriteStatus() = default;
    // Implicit, so that a writer says `return WriteFailure::DiskFull;`.
    constexpr WriteStatus(WriteFailure failure) : failure_(failure) {}

    constexpr explicit operator bool() const { return failure_ == WriteFailure::None; }
    constexpr WriteFailure failure() const { return failure_; }
    const char* reason() const { return writeFailureText(failure_); }

    friend constexpr bool operator==(WriteStatus, WriteStatus) = default;

private:
    WriteFailure failure_ = WriteFailure::None;
};

enum class FileSync : uint8_t {
    // The file is on the disk before the rename and the rename after it: after a power cut the target
    // is the old file or the new one (a saved game, a rebuilt navigation mesh).
    ToDisk,
    // The kernel writes when it likes: for files made again when lost (compiled shaders, cache entries),
    // where a sync per file would slow every start.
    Lazy,
};

class ReplacingFile {
public:
    // Reserves the temporary's name in the target's folder, which must exist; status() says whether it
    // could.
    explicit ReplacingFile(std::filesystem::path target, FileSync sync = FileSync::ToDisk);
    // Removes the temporary unless it was committed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    const std::filesystem::path& target() const { return target_; }
    // Where the new contents go: written by write(), or by another program (a compiler's output file).
    const std::filesystem::path& temporaryPath() const { return temporary_; }
    // The first failure so far.
    WriteStatus status() const { return status_; }

    // Makes `bytes` the temporary's whole contents.
    WriteStatus write(std::span<const uint8_t> bytes);
    // Renames the temporary over the target: a file some other program wrote is synced first, as write()
    // syncs its own. Refused after a failure, whose status it returns.
    WriteStatus commit();

private:
    WriteStatus fail(WriteFailure failure);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    FileSync sync_;
    WriteStatus status_;
    bool synced_ = false;
    bool committed_ = false;
};

// Replaces `path` with `bytes` through a ReplacingFile.
WriteStatus writeFileReplacing(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                               FileSync sync = FileSync::ToDisk);

}  // namespace orvel
