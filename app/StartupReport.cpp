/*
 * Measures start-up times from the moment the kernel started the process, not from main. The
 * constructor reads the environment once and places the process start on the steady clock; stage
 * and frameDone then print the distance from that point. When the variable is unset, both return
 * at once.
 */
#include "app/StartupReport.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// How long ago the process started: the kernel's start time (clock ticks since boot, field 22 of
// /proc/self/stat) against the boot-time clock. Zero when it cannot be read.
std::chrono::nanoseconds processAge() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line)) return {};
    // The command name (field 2) is in parentheses and may hold spaces: count fields after it.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(line.substr(close + 1));
    // 22 - 3 + 1 = 20 fields, so the loop ends with the start time in `field`.
    constexpr int kStartTimeAfterName = 20;  // fields 3 … 22
    std::string field;
    for (int i = 0; i < kStartTimeAfterName && fields >> field; ++i) {
    }
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    timespec boot{};
    if (field.empty() || ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return {};
    // At 100 ticks per second, a start of 123450 is 1234.5 s after boot; with the clock at 1235.0
    // s the process is 0.5 s old.
    const double startSeconds = std::strtod(field.c_str(), nullptr) / double(ticksPerSecond);
    const double nowSeconds = double(boot.tv_sec) + double(boot.tv_nsec) * 1e-9;
    if (nowSeconds < startSeconds) return {};
    return std::chrono::nanoseconds(int64_t((nowSeconds - startSeconds) * 1e9));
}

}  // namespace

StartupReport& StartupReport::instance() {
    static StartupReport report;
    return report;
}

StartupReport::StartupReport() {
    const char* value = std::getenv(kVariable);
    // Setting the variable to anything enables the report, but only the exact value "exit" also
    // closes the game.
    enabled_ = value != nullptr;
    exitAfterReport_ = enabled_ && std::strcmp(value, kExitValue) == 0;
    // If the age could not be read it is zero, and times count from this construction instead.
    if (enabled_) processStart_ = std::chrono::steady_clock::now() - processAge();
}

double StartupReport::millisecondsSinceStart() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - processStart_).count();
}

void StartupReport::stage(const char* name) {
    if (!enabled_) return;
    std::fprintf(stderr, "startup: %.1f ms  %s\n", millisecondsSinceStart(), name);
    std::fflush(stderr);
}

bool StartupReport::frameDone(bool drewEverything, uint32_t frameCount) {
    // Once the line is printed later calls return false, so a request to close is given at most
    // once.
    if (!enabled_ || reported_ || !drewEverything) return false;
    reported_ = true;
    std::fprintf(stderr, "startup: %.1f ms  first frame with everything the mission created drawn (frame %u)\n",
                 millisecondsSinceStart(), frameCount);
    std::fflush(stderr);
    return exitAfterReport_;
}
