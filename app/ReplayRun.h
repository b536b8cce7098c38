#pragma once

// The application's side of replays: where a game's replay goes, and a replay read, refused or
// checked from the command line (`--replay FILE`, with `--headless` to check it).

#include <filesystem>
#include <memory>
#include <string>

#include "app/CommandLine.h"

namespace halvo {
class GameContext;
struct Replay;
class ReplayPlayer;
class ReplayRecorder;
}  // namespace halvo

// The game's version as replays name it.
std::string replayVersion();

// Records `game` into `--record`'s file or a new file in replays/ of the user's folder.
std::unique_ptr<halvo::ReplayRecorder> recordGame(halvo::GameContext& game, const CommandLineOptions& options);

// The folder replays are recorded into: replays/ of the folder the game writes to.
std::filesystem::path replayFolder();

// Reads `file` and checks that this game plays it; false, with one line in `why` (the file and what is
// wrong with it, or what differs from this game), when it is refused.
bool readPlayableReplay(const std::filesystem::path& file, halvo::Replay& replay, std::string& why);

// Starts playing `replay` (of `file`) in `game`; null, with one line in `why`, when its mission or the
// save it starts from does not load.
std::unique_ptr<halvo::ReplayPlayer> playReplay(halvo::GameContext& game, halvo::Replay replay,
                                                const std::filesystem::path& file, std::string& why);

// `--headless --replay FILE`: replays as fast as it goes, comparing every recorded hash. Prints the run's
// last line and returns 0 when all agree; at the first difference prints where, writes the report of
// the units that differ beside the replay and returns CommandLine::kExitReplayDiverged; a replay refused
// prints why on standard error and returns CommandLine::kExitUsage.
int checkReplay(halvo::GameContext& game, const CommandLineOptions& options);
