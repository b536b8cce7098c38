#pragma once

// A developer's measurement of the game's start-up. With the environment variable
// HALVO_STARTUP_REPORT set, the game prints to standard error, for each start-up stage, how long after
// the process started it ended, and then the first frame that drew everything the mission created:
//
//   startup: 412.6 ms  first frame with everything the mission created drawn (frame 31)
//
// With the value "exit" the game closes right after that line, so a script can time it repeatedly.
// Unset, the report does nothing. Application thread only, apart from `stage` in main before the
// application thread starts.

#include <chrono>
#include <cstdint>

class StartupReport {
public:
    static constexpr const char* kVariable = "HALVO_STARTUP_REPORT";
    static constexpr const char* kExitValue = "exit";

    // The process-wide report, read from the environment on first use.
    static StartupReport& instance();

    bool enabled() const { return enabled_; }
    // Prints the time since process start and `name`.
    void stage(const char* name);
    // Called after every frame with whether that frame drew everything the mission created (checked
    // before the frame). Prints the line once; returns true when the game should now close.
    bool frameDone(bool drewEverything, uint32_t frameCount);

private:
    StartupReport();

    double millisecondsSinceStart() const;

    bool enabled_ = false;
    bool exitAfterReport_ = false;
    bool reported_ = false;
    // The process's start on the steady clock (from the kernel's record, to 10 ms).
    std::chrono::steady_clock::time_point processStart_;
};
