#pragma once

// Runs a program as a player would from a shell (the game, or cmake and cpack): in a chosen working
// directory, with variables of the environment set or removed, its standard output and error kept in
// files that can be read while it runs. Header-only.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

namespace testsupport {

// A variable's value, or nothing to remove it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

class RunningProgram {
public:
    // The child's exit code when it fails before the program takes over. It arrives through
    // wait(), since started() tells no more than that the fork succeeded.
    static constexpr int kStartFailed = 127;

    RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& workingDirectory, const EnvironmentChanges& environment = {}) {
        outFile_ = outputs_.path() / "out";
        errorFile_ = outputs_.path() / "error";
        std::vector<std::string> all{program.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // The pointers refer to the strings in `all`, which must not change from here until execv.
        // The list ends with a null pointer, as execv requires.
        for (std::string& word : all) argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::vector<std::pair<std::string, std::optional<std::string>>> changes(environment.begin(),
                                                                                      environment.end());
        const std::string out = outFile_.string(), error = errorFile_.string();
        // Read before the fork, so that the child can tell whether its parent is still the same
        // process.
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // Ties the child's life to the test's, so an aborted test leaves no game behind. A
            // parent that died before prctl took effect would send no signal, hence the second
            // check.
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(kStartFailed);
            const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int errorFd = open(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (outFd < 0 || errorFd < 0 || dup2(outFd, 1) < 0 || dup2(errorFd, 2) < 0) _exit(kStartFailed);
            // Runs in the child, so the test's own environment stays as it was.
            for (const auto& [name, value] : changes) {
                if (value) {
                    setenv(name.c_str(), value->c_str(), 1);
                } else {
                    unsetenv(name.c_str());
                }
            }
            if (chdir(workingDirectory.c_str()) != 0) _exit(kStartFailed);
            // No PATH search takes place, and a relative program path is resolved against the
            // working directory just entered.
            execv(argv[0], argv.data());
            // Reached when execv fails. _exit skips the exit handlers and the buffered output that
            // the child inherited from the test.
            _exit(kStartFailed);
        }
    }
    ~RunningProgram() {
        // Reaping after the kill leaves no zombie, and the program is gone before outputs_ is
        // destroyed.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // Sends `signal` to the program while it runs; whether it was sent.
    bool signal(int signal) const { return pid_ > 0 && !exited_ && kill(pid_, signal) == 0; }

    // The exit code; −1 when it ended by a signal, −2 when it is still running after `limit` (it is then
    // killed).
    int wait(std::chrono::milliseconds limit) {
        if (pid_ <= 0) return -2;
        // A reaped process can't be waited for again, so later calls repeat the stored result.
        if (exited_) return exitCode_;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            // With WNOHANG the call returns 0 while the program runs, and its process id once it
            // has ended and been reaped.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return exitCode_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        exited_ = true;
        exitCode_ = -2;
        return exitCode_;
    }

    // While the program runs this is what it has written so far, without what it still holds in
    // its own buffers.
    std::string out() const { return slurp(outFile_); }
    std::string error() const { return slurp(errorFile_); }

    // Waits until standard error holds `text`, at most `limit`.
    bool waitForError(const std::string& text, std::chrono::milliseconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // The text is looked for before the clock, so text already there is found even with a
        // limit of zero.
        while (error().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

private:
    static std::string slurp(const std::filesystem::path& path) {
        // A file that can't be opened reads as empty text.
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempDir outputs_;
    std::filesystem::path outFile_, errorFile_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitCode_ = -2;
};

struct ProgramResult {
    int exitCode = -2;  // as RunningProgram::wait
    std::string out;
    std::string error;
};

// Runs `program` to its end (at most `limit`).
inline ProgramResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                const std::filesystem::path& workingDirectory,
                                const EnvironmentChanges& environment = {},
                                std::chrono::seconds limit = std::chrono::seconds(120)) {
    RunningProgram running(program, arguments, workingDirectory, environment);
    ProgramResult result;
    result.exitCode = running.wait(limit);
    // Read after wait(), when the program can add nothing more, and copied before `running` and
    // its output folder go away.
    result.out = running.out();
    result.error = running.error();
    return result;
}

// The built game.
inline std::filesystem::path builtGame() { return std::filesystem::path(HALVO_GAME_DIR) / "halvo"; }

}  // namespace testsupport
