#pragma once

#include "app/CommandLine.h"

namespace orvel {
struct AppState;
}

// What the player asked for on the command line; set by main before the platform starts the
// application thread, which reads it.
void setGameOptions(const CommandLineOptions& options);

// The application thread's body: sets up the application state, the profiler and the rendering kit,
// runs the game and tears everything down again.
int applicationThreadMain(int argc, char** argv);

// The game: builds the engine and game contexts and runs the frame loop until the window closes.
int gameMain(int argc, char** argv, orvel::AppState& state);
