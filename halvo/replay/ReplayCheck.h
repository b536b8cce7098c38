#pragma once

// What checking a replay says: why a replay file is refused (not a replay, damaged, of another game
// version, of a mission whose file has changed), and, when a replayed game's hash differs from the
// recorded one, the report of which units differ and how, from the game replayed and the first
// snapshot the replay holds at or after the divergence.
//
// Threading: application thread only, like the game.

#include <cstdint>
#include <filesystem>
#include <string>

#include "halvo/replay/ReplayFormat.h"
#include "halvo/replay/ReplayPlayer.h"

namespace halvo {

class GameContext;
struct SavedGame;

// The game's version as a replay's header names it: the version and the save format beside it.
std::string replayGameVersion(const std::string& version);

// Reads and checks `file` whole into `replay`; false, with one line in `why`, when it cannot be read or
// is not a replay this game reads ("not a replay (wrong magic number)", "too large", ...).
bool readReplay(const std::filesystem::path& file, Replay& replay, std::string& why);

// Why this game does not play `header`: another version, or a mission whose file now reads otherwise
// (its hash `missionHash`); empty when it plays it.
std::string replayRefusal(const ReplayHeader& header, const std::string& gameVersion, uint64_t missionHash);

// The first snapshot of `replay` at or after `ticksRun` ticks; null when there is none.
const ReplaySnapshot* snapshotAtOrAfter(const Replay& replay, uint64_t ticksRun);

// The units of `recorded` and `replayed` that differ, matched by rank, one line each with what differs
// (position, health, order, target), and a count.
std::string unitDifferences(const SavedGame& recorded, const SavedGame& replayed);

// The report written beside a replay that diverged: the divergence, then the units that differ at
// `snapshot` (the game's as it is now, which must have run to the snapshot's tick), or why there is no
// comparison.
std::string divergenceReport(const std::filesystem::path& replayFile, const ReplayDivergence& divergence,
                             const ReplaySnapshot* snapshot, const GameContext& game);
// "<replay>.divergence.txt".
std::filesystem::path divergenceReportPath(const std::filesystem::path& replayFile);

}  // namespace halvo
