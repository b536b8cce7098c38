/*
 * Joins the command line to the replay library: it records a game, reads or refuses a replay,
 * plays it and checks it without a window. In a check the replay goes through readPlayableReplay,
 * is moved into the player by playReplay, and is then stepped by checkReplay until its end or a
 * divergence. Recording and reading share replayVersion and missionFileOf, so both sides derive
 * the version and the mission file in the same way. The game folders must be set before recording
 * or reading, since the paths are built from them.
 */
#include "app/ReplayRun.h"

#include <cinttypes>
#include <cstdio>

#include "app/GameData.h"
#include "halvo/game/GameContext.h"
#include "halvo/replay/ReplayCheck.h"
#include "halvo/replay/ReplayFormat.h"
#include "halvo/replay/ReplayPlayer.h"
#include "halvo/replay/ReplayRecorder.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/HeadlessRun.h"
#include "halvo/sim/Simulation.h"
#include "kit/kit.h"
#include "orvel/core/GameFolders.h"
#include "orvel/core/Log.h"
#include "orvel/core/ReplacingFile.h"

namespace {

constexpr const char* kReplayFolder = "replays";

std::filesystem::path missionFileOf(const std::string& mission) {
    return missionFile(orvel::gameFolders().data, mission);
}

}  // namespace

std::string replayVersion() { return halvo::replayGameVersion(gameVersion()); }

std::unique_ptr<halvo::ReplayRecorder> recordGame(halvo::GameContext& game, const CommandLineOptions& options) {
    return std::make_unique<halvo::ReplayRecorder>(game, halvo::ReplayRecorderSettings{.gameVersion = replayVersion(),
                                                                                       .missionFile = missionFileOf,
                                                                                       .folder = replayFolder(),
                                                                                       .file = options.recordFile});
}

std::filesystem::path replayFolder() { return orvel::gameFolders().user / kReplayFolder; }

bool readPlayableReplay(const std::filesystem::path& file, halvo::Replay& replay, std::string& why) {
    if (!halvo::readReplay(file, replay, why)) return false;
    const std::filesystem::path mission = missionFileOf(replay.header.mission);
    // The hash comes from the mission file found now, not from the replay, so a changed mission
    // can be told apart. An empty refusal means playable.
    const std::string refusal =
        halvo::replayRefusal(replay.header, replayVersion(), halvo::ReplayRecorder::missionHash(mission));
    if (refusal.empty()) return true;
    // `replay` is already filled here, so callers must go by the return value and not by its
    // contents.
    why = file.string() + ": refused: " + refusal;
    return false;
}

std::unique_ptr<halvo::ReplayPlayer> playReplay(halvo::GameContext& game, halvo::Replay replay,
                                                const std::filesystem::path& file, std::string& why) {
    // The player owns the replay from here on; later reads go through player->replay().
    auto player = std::make_unique<halvo::ReplayPlayer>(game, std::move(replay));
    std::string failed;
    if (!player->start(failed)) {
        why = file.string() + ": cannot be played: " + failed;
        return nullptr;
    }
    orvel::logf(orvel::LogLevel::Info, "Playing the replay %s (%" PRIu64 " ticks)", file.c_str(), player->lastTick());
    // A cut replay is still played, as far as its last tick; it only earns a warning.
    if (player->replay().cut) {
        orvel::logf(orvel::LogLevel::Warning,
                    "%s: the replay was cut short; it plays to its end after %" PRIu64 " ticks", file.c_str(),
                    player->lastTick());
    }
    return player;
}

int checkReplay(halvo::GameContext& game, const CommandLineOptions& options) {
    std::string why;
    halvo::Replay replay;
    std::unique_ptr<halvo::ReplayPlayer> player;
    // Either step's failure leaves `player` null and its reason in `why`, so the single test below
    // covers both.
    if (readPlayableReplay(options.replayFile, replay, why))
        player = playReplay(game, std::move(replay), options.replayFile, why);
    if (!player) {
        std::fprintf(stderr, "halvo: --replay: %s\n", why.c_str());
        orvel::log(orvel::LogLevel::Error, why.c_str());
        return CommandLine::kExitUsage;
    }
    // What the loads handed the kit is carried out once, as a frame would.
    kit::frame();
    // Advancing one tick per pass (from 41 to 42, say) lets the loop stop before ticks beyond a
    // divergence are run.
    halvo::Simulation& simulation = game.simulation();
    while (!player->atEnd() && !player->divergence()) player->runTo(simulation.tick() + 1);
    if (const std::optional<halvo::ReplayDivergence>& diverged = player->divergence()) {
        std::printf("replay diverged at tick %" PRIu64 ": recorded %016" PRIx64 ", replayed %016" PRIx64 "\n",
                    diverged->tick, diverged->recorded, diverged->replayed);
        // Flushed now, so the line is out before the further playback and the writing of the
        // report.
        std::fflush(stdout);
        // The units are compared at the first snapshot from the divergence on, where the replay holds them.
        const halvo::ReplaySnapshot* snapshot = halvo::snapshotAtOrAfter(player->replay(), diverged->tick + 1);
        // The game must reach the snapshot's own tick before the two are compared: after a
        // divergence at tick 100 the search starts at 101. Without a snapshot the game stays put
        // and the report is given null.
        if (snapshot != nullptr) player->runTo(snapshot->tick);
        const std::string report = halvo::divergenceReport(options.replayFile, *diverged, snapshot, game);
        const std::filesystem::path reportFile = halvo::divergenceReportPath(options.replayFile);
        const orvel::WriteStatus written = orvel::writeFileReplacing(
            reportFile, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(report.data()), report.size()));
        if (written) {
            orvel::logf(orvel::LogLevel::Info, "The replay's divergence is reported in %s", reportFile.c_str());
        } else {
            orvel::logf(orvel::LogLevel::Error, "%s: cannot write the divergence report: %s", reportFile.c_str(),
                        written.reason());
        }
        // Returned even when the report could not be written, so the exit code still tells of the
        // divergence.
        return CommandLine::kExitReplayDiverged;
    }
    // Being cut short does not fail the check: the notice goes to standard error and the result
    // stays 0.
    if (player->replay().cut) {
        std::fprintf(stderr, "halvo: --replay: %s was cut short: it played to its end after %" PRIu64 " ticks\n",
                     options.replayFile.c_str(), player->lastTick());
    }
    std::printf("%s\n", halvo::runEndLine(simulation, game.world()).c_str());
    std::fflush(stdout);
    return 0;
}
