#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace orvel {

// Exit code reported when the program cannot be started at all.
constexpr int kProcessStartFailed = 127;
// Exit code reported when the program ran past its time limit and was killed.
constexpr int kProcessTimedOut = 124;
// How long a shader compile may take: far beyond any real compile, short enough that a hung compiler
// frees the loader (and the shutdown that waits for it).
constexpr std::chrono::milliseconds kProcessTimeLimit{60000};

// Runs `program` with the argument vector `arguments` (no shell is involved), collects its standard
// output and standard error through one pipe into `output`, waits for it and returns its exit code:
// 128 + the signal number when it was killed by a signal, kProcessStartFailed when it could not start,
// kProcessTimedOut when it was still running after `timeLimit` (it is killed then).
int runProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments, std::string& output,
               std::chrono::milliseconds timeLimit = kProcessTimeLimit);

}  // namespace orvel
