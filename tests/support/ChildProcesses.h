#pragma once

// Work run in forked children of the test program, for what takes more than one process (several
// writers of one file at once), and a file-size limit that stands in for a full disk. A child reports
// through its exit code only; it leaves through _exit, so no test machinery of the parent runs twice.
// Fork before the test starts threads of its own. Header-only.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <vector>

namespace testsupport {

// The exit code a child gives when it could not even start its work.
inline constexpr int kChildCannotStart = 125;

// The child's exit code, or −1 when a signal ended it.
inline int waitForChild(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `body` in one child and returns its exit code.
inline int runInChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    return waitForChild(pid);
}

// Runs `body(index)` in `count` children that all start at once (each waits at a gate the parent opens
// once every child exists) and returns their exit codes in index order.
inline std::vector<int> runTogether(int count, const std::function<int(int)>& body) {
    int gate[2];
    if (pipe(gate) != 0) return std::vector<int>(size_t(count), -1);
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(gate[1]);
            char byte = 0;
            // End of file: the parent closed the gate's other end.
            const ssize_t got = read(gate[0], &byte, 1);
            close(gate[0]);
            _exit(got == 0 ? body(i) : kChildCannotStart);
        }
        children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    std::vector<int> codes;
    for (const pid_t pid : children) codes.push_back(waitForChild(pid));
    return codes;
}

// While it lives, files of this process may grow to `bytes` at most, and a write beyond fails with EFBIG
// instead of killing the process: a disk with that much room left. It applies to every thread.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        set_ = getrlimit(RLIMIT_FSIZE, &previous_) == 0;
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        set_ = set_ && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        if (set_) setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool set() const { return set_; }

private:
    rlimit previous_{};
    bool set_ = false;
    void (*previousHandler_)(int) = SIG_DFL;
};

}  // namespace testsupport
