#pragma once

#include <vector>

#include "app/CommandLine.h"
#include "halvo/sim/Command.h"
#include "halvo/view/PlayerSettings.h"

namespace orvel {
struct AppState;
}

// What the player asked for on the command line (with the settings' window where it says nothing of
// it), the commands of its command file and the player's settings; set by main before the platform
// starts the application thread, which reads them.
void setGameOptions(const CommandLineOptions& options, std::vector<halvo::Command> commands = {},
                    const halvo::PlayerSettings& settings = {});

// The application thread's body: sets up the application state, the profiler and the rendering kit,
// runs the game and tears everything down again.
int applicationThreadMain(int argc, char** argv);

// The game: builds the engine and game contexts and runs the frame loop until the window closes, or
// until the tick --ticks names.
int gameMain(int argc, char** argv, orvel::AppState& state);

// The game without a window, on the calling thread: the rendering kit's null backend, the simulation's
// ticks back to back once it has loaded (halvo/sim/HeadlessRun.h), the run's last line on standard
// output. 0 when it ran, 1 when the mission's script or the navigation mesh did not load.
int headlessMain();
