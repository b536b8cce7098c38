// soakdriver: plays random player input into the running game for a given time, then asks its window
// to close. scripts/soak.sh starts the game under its own X server and runs this next to it.
//
//   soakdriver --seconds N [--seed S] [--title halvo] [--startup-seconds 300] [--developer-tools no]
//
// "--developer-tools no" plays everything but the developer tools window, for a game without one.
//
// Once the window has been found, it is asked to close however the run ends.
// Exit codes: 0 the run finished and the close request was sent; 1 bad arguments; 2 no X display or no
// XTest extension; 3 the window or its developer tools did not show up in time; 4 the input could not
// be calibrated (the developer tools do not react to clicks); 5 the window went away during the run.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "InputPlayer.h"
#include "XDisplay.h"

namespace {

enum Exit { Ok = 0, BadArguments = 1, NoDisplay = 2, NoWindow = 3, NoCalibration = 4, WindowGone = 5 };

struct Options {
    long seconds = -1;
    uint64_t seed = 0;
    bool seedGiven = false;
    std::string title = "halvo";
    long startupSeconds = 300;
    bool developerTools = true;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const std::string value = argv[++i];
        char* end = nullptr;
        if (name == "--seconds") {
            options.seconds = std::strtol(value.c_str(), &end, 10);
        } else if (name == "--seed") {
            options.seed = std::strtoull(value.c_str(), &end, 10);
            options.seedGiven = true;
        } else if (name == "--title") {
            options.title = value;
            continue;
        } else if (name == "--developer-tools" && (value == "yes" || value == "no")) {
            options.developerTools = value == "yes";
            continue;
        } else if (name == "--startup-seconds") {
            options.startupSeconds = std::strtol(value.c_str(), &end, 10);
        } else {
            return false;
        }
        if (end == nullptr || *end != '\0' || value.empty()) {
            return false;
        }
    }
    return options.seconds >= 0 && options.startupSeconds > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s --seconds N [--seed S] [--title T] [--startup-seconds N] [--developer-tools yes|no]\n",
                     argv[0]);
        return BadArguments;
    }
    if (!options.seedGiven) {
        options.seed = (uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
    }
    std::printf("soakdriver: seed %llu\n", static_cast<unsigned long long>(options.seed));
    std::fflush(stdout);

    soak::XDisplay display;
    if (!display.usable()) {
        std::fprintf(stderr, "soakdriver: %s\n", display.problem().c_str());
        return NoDisplay;
    }
    const auto startup = std::chrono::seconds(options.startupSeconds);
    if (!display.attach(options.title, startup)) {
        std::fprintf(stderr, "soakdriver: no window titled \"%s\" appeared\n", options.title.c_str());
        return NoWindow;
    }
    soak::InputPlayer player(display, options.seed, options.developerTools);
    std::string missing;
    if (!options.developerTools) {
        std::printf("soakdriver: without the developer tools window\n");
    } else if (!player.waitForDeveloperTools(startup, missing)) {
        std::fprintf(stderr, "soakdriver: the developer tools window does not show these items where expected: %s\n",
                     missing.c_str());
        display.requestClose();
        return NoWindow;
    }
    if (options.developerTools && !player.calibrate()) {
        std::fprintf(stderr, "soakdriver: clicking \"Terrain bounding boxes\" never toggled it\n");
        player.releaseAll();
        display.requestClose();
        return NoCalibration;
    }
    std::printf("soakdriver: mouse buttons held %lld ms for the game to see them\n",
                static_cast<long long>(player.hold().count()));
    std::fflush(stdout);

    const auto deadline = soak::Clock::now() + std::chrono::seconds(options.seconds);
    const bool alive = player.play(deadline);
    player.releaseAll();
    std::printf("soakdriver: actions\n%s", player.summary().c_str());
    if (!alive) {
        std::fprintf(stderr, "soakdriver: the game's window went away during the run\n");
        return WindowGone;
    }
    display.requestClose();
    std::printf("soakdriver: close requested\n");
    return Ok;
}
