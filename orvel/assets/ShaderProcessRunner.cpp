/*
 * Starts a child process with its output tied to a pipe, reads that pipe until it closes, then
 * reaps the child. One deadline, fixed before the start, covers both the reading and the waiting.
 * Running past it in either phase sets timedOut, which makes the final loop kill the child before
 * collecting it.
 */
#include "orvel/assets/ShaderProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

extern char** environ;

namespace orvel {

namespace {
// How often a child that has closed its output is checked for having ended.
constexpr std::chrono::milliseconds kExitPollInterval{2};
}  // namespace

int runProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments, std::string& output,
               std::chrono::milliseconds timeLimit) {
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    int fds[2];
    // Close-on-exec keeps other children, started meanwhile by other threads, from inheriting the
    // write end and holding the pipe open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return kProcessStartFailed;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes both streams into the pipe; dup2 clears close-on-exec on the targets only.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    // A child that reads its input sees end of file at once instead of waiting on this program's
    // input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    const std::string path = program.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn does not search PATH, so a bare program name is taken relative to the working
    // directory.
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go, or read would never report end of file.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return kProcessStartFailed;
    }

    const auto remaining = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    bool timedOut = false;
    char buffer[1024];
    for (;;) {
        const std::chrono::milliseconds left = remaining();
        // The duration is cut to whole milliseconds, so 0.4 ms left already counts as expired.
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd poller{fds[0], POLLIN, 0};
        const int ready = poll(&poller, 1, int(std::min<int64_t>(left.count(), INT32_MAX)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        // Nothing arrived in time; the next pass sees the expired deadline and sets timedOut.
        if (ready == 0) continue;
        const ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n > 0) {
            // Output is appended, so text the caller already had in the string stays in front.
            output.append(buffer, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);

    // The child may also hang after closing its output: the same deadline holds for its end.
    int status = 0;
    for (;;) {
        if (timedOut) {
            kill(pid, SIGKILL);
        }
        // After the kill the wait may block, since SIGKILL cannot be ignored; before it, WNOHANG
        // lets the deadline be checked between polls.
        const pid_t ended = waitpid(pid, &status, timedOut ? 0 : WNOHANG);
        if (ended == pid) break;
        if (ended < 0) {
            if (errno != EINTR) return 1;
            continue;
        }
        if (remaining().count() <= 0) {
            timedOut = true;
        } else {
            std::this_thread::sleep_for(kExitPollInterval);
        }
    }
    if (timedOut) return kProcessTimedOut;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

}  // namespace orvel
