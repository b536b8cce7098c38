#pragma once

namespace orvel {
struct AppState;
}

// The application thread's body: sets up the application state, the profiler and the rendering kit,
// runs the game and tears everything down again.
int applicationThreadMain(int argc, char** argv);

// The game: builds the engine and game contexts and runs the frame loop until the window closes.
int gameMain(int argc, char** argv, orvel::AppState& state);
