#pragma once

// The game's command line: what a player may ask for when starting it, read with CLI11. Parsing prints
// nothing and exits nothing: it returns what to print and the exit code, so main decides and the tests
// read the same answer.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct CommandLineOptions {
    static constexpr uint32_t kDefaultWidth = 1280;
    static constexpr uint32_t kDefaultHeight = 720;
    // Samples per pixel of the window's back buffer; 2 unless asked otherwise or on a software renderer
    // (app/Multisampling.h).
    static constexpr uint32_t kDefaultMultisample = 2;

    // A mission's name (a file in missions/) or a path to an .as file; empty for the default mission.
    std::string mission;
    uint32_t width = kDefaultWidth;
    uint32_t height = kDefaultHeight;
    bool fullscreen = false;
    uint32_t multisample = kDefaultMultisample;
    // Whether --size and --msaa were given: the command line wins over the player's settings.
    bool sizeGiven = false;
    bool multisampleGiven = false;
    // Where the game's data is; empty to look for it.
    std::filesystem::path dataFolder;
    // Where the profiler's recording is written at exit, as a trace-event JSON file; empty for none.
    std::filesystem::path traceFile;
    // The simulation's seed; none for one taken from the clock.
    std::optional<uint64_t> seed;
    // Run the simulation alone, without a window or a display, its ticks back to back.
    bool headless = false;
    // The tick the game ends at, printing its last line (see halvo/sim/HeadlessRun.h); none to play on.
    std::optional<uint64_t> lastTick;
    // The player's commands, one a line (halvo/sim/CommandFile.h); empty for none.
    std::filesystem::path commandFile;
    // The replay to watch, or with `headless` to check; empty to play.
    std::filesystem::path replayFile;
    // Where the game's replay goes; empty for a new file in replays/ of the user's folder.
    std::filesystem::path recordFile;
};

struct CommandLine {
    // Exit codes: success (--help, --version) and a command line the game does not understand.
    static constexpr int kExitSuccess = 0;
    static constexpr int kExitUsage = 2;
    // A replay checked headless whose game went otherwise than recorded.
    static constexpr int kExitReplayDiverged = 3;

    CommandLineOptions options;
    // Set when the game should exit at once with this code (after printing `out` and `error`).
    std::optional<int> exitCode;
    std::string out;    // for standard output
    std::string error;  // for standard error
};

// The game's version, as --version prints it.
const char* gameVersion();

// Reads the arguments (argv[0] is the program). Never throws.
CommandLine parseCommandLine(int argc, const char* const* argv);

// Whether `mission` names a file rather than a mission in missions/: it has a folder or ends in .as.
bool missionIsPath(const std::string& mission);

// The simulation's seed: the command line's, else the time `now` in nanoseconds, so that games differ.
uint64_t gameSeed(const CommandLineOptions& options, std::chrono::system_clock::time_point now);
