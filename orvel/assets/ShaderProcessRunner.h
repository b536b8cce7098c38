#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvel {

// Exit code reported when the program cannot be started at all.
constexpr int kProcessStartFailed = 127;

// Runs `program` with the argument vector `arguments` (no shell is involved), collects its standard
// output and standard error through one pipe into `output`, waits for it and returns its exit code:
// 128 + the signal number when it was killed by a signal, kProcessStartFailed when it could not start.
int runProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments, std::string& output);

}  // namespace orvel
