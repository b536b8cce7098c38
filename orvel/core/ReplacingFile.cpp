// The temporary's name, the checked writes and the rename.

#include "orvel/core/ReplacingFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace orvel {

namespace {

// Counts the temporaries this process named, so that threads writing one target at once get names of
// their own.
std::atomic<uint64_t> gTemporaries{0};
// A name taken already belongs to a process that died writing (its pid since given to this one): the
// next count is tried, a few times.
constexpr int kNameAttempts = 16;
// As fopen makes files: the umask decides who may read them.
constexpr mode_t kNewFileMode = 0666;

WriteFailure failureOf(int error, WriteFailure otherwise) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? WriteFailure::DiskFull : otherwise;
}

// Puts a rename in `folder` on the disk. Best effort: the new file is in place whether or not it works.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

const char* writeFailureText(WriteFailure failure) {
    switch (failure) {
        case WriteFailure::None: return "written";
        case WriteFailure::CannotCreate: return "the file cannot be created there";
        case WriteFailure::DiskFull: return "the disk is full";
        case WriteFailure::WriteError: return "writing failed";
        case WriteFailure::CannotReplace: return "the old file cannot be replaced";
    }
    return "unknown";
}

ReplacingFile::ReplacingFile(std::filesystem::path target, FileSync sync) : target_(std::move(target)), sync_(sync) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::filesystem::path candidate = target_;
        candidate += "." + std::to_string(::getpid()) + "." + std::to_string(gTemporaries++) + ".tmp";
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd >= 0) {
            ::close(fd);
            temporary_ = std::move(candidate);
            return;
        }
        if (errno != EEXIST) {
            status_ = failureOf(errno, WriteFailure::CannotCreate);
            return;
        }
    }
    status_ = WriteFailure::CannotCreate;
}

ReplacingFile::~ReplacingFile() {
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

WriteStatus ReplacingFile::fail(WriteFailure failure) {
    status_ = failure;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    return status_;
}

WriteStatus ReplacingFile::write(std::span<const uint8_t> bytes) {
    if (!status_) return status_;
    const int fd = ::open(temporary_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return fail(failureOf(errno, WriteFailure::CannotCreate));
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // A write that takes nothing has found no room.
            const int error = count < 0 ? errno : ENOSPC;
            ::close(fd);
            return fail(failureOf(error, WriteFailure::WriteError));
        }
        written += size_t(count);
    }
    if (sync_ == FileSync::ToDisk && ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(failureOf(error, WriteFailure::WriteError));
    }
    // Some file systems report a failed write only here.
    if (::close(fd) != 0) return fail(failureOf(errno, WriteFailure::WriteError));
    synced_ = sync_ == FileSync::ToDisk;
    return status_;
}

WriteStatus ReplacingFile::commit() {
    if (!status_ || committed_) return status_;
    if (sync_ == FileSync::ToDisk && !synced_) {
        const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return fail(WriteFailure::WriteError);
        const bool synced = ::fsync(fd) == 0;
        const int error = errno;
        ::close(fd);
        if (!synced) return fail(failureOf(error, WriteFailure::WriteError));
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        return fail(failureOf(errno, WriteFailure::CannotReplace));
    }
    committed_ = true;
    if (sync_ == FileSync::ToDisk) syncFolder(target_.parent_path());
    return status_;
}

WriteStatus writeFileReplacing(const std::filesystem::path& path, std::span<const uint8_t> bytes, FileSync sync) {
    ReplacingFile file(path, sync);
    if (const WriteStatus written = file.write(bytes); !written) return written;
    return file.commit();
}

}  // namespace orvel
