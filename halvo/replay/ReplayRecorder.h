#pragma once

// Records every game as it is played: a replay file (ReplayFormat.h) begun when the mission's first tick
// runs (a new game, "Reload mission" too) or when a save is loaded (a replay that starts from the save),
// and ended when the game closes. It holds each tick's commands as they are applied, the state hash after
// every kHashTicks ticks and after every tick that had commands, and snapshots: every kSnapshotTicks
// ticks, and whenever the player saves, the game is made again from a save of itself (as a save makes
// it, GameSave.h) and that save goes into the replay, so that a replay seeks by loading the snapshot
// before a tick and playing on to it, and gets the very game that was played.
//
// Records go to the file as they are made, handed to the system every kFlushTicks ticks, so that a game
// that crashes leaves its replay up to its last seconds. Replays go to the user's folder's `replays/`,
// named by their start time and mission; the oldest beyond kKeptReplays go when a new one begins. A file
// that cannot be written is logged once and the game plays on unrecorded.
//
// Threading: application thread only, like the game.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "halvo/replay/ReplayFormat.h"
#include "orvel/core/FileIO.h"

namespace halvo {

class GameContext;

struct ReplayRecorderSettings {
    // The game's version, as the header names it (the save format goes beside it).
    std::string gameVersion;
    // The file a mission's name is read from, for the hash of its contents.
    std::function<std::filesystem::path(const std::string& mission)> missionFile;
    // Where replays go, each named by its start; with `file` set, every replay goes to that file instead
    // (the latest replaces the one before).
    std::filesystem::path folder;
    std::filesystem::path file;
};

class ReplayRecorder {
public:
    static constexpr uint64_t kSnapshotTicks = 900;  // 30 s of game time
    static constexpr uint64_t kHashTicks = 30;
    static constexpr uint64_t kFlushTicks = 60;
    static constexpr size_t kKeptReplays = 50;
    static constexpr const char* kExtension = ".replay";
    // Names tried for one start time before the game goes unrecorded.
    static constexpr int kMaxNameTries = 100;

    ReplayRecorder(GameContext& game, ReplayRecorderSettings settings);
    // Ends the replay being written (finish).
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    // Ends the replay being written with a snapshot of the game as it is and the end record.
    void finish();
    // The file being written, or the last one written; empty before the first.
    const std::filesystem::path& file() const { return file_; }

    // The FNV-1a 64 of the mission file's contents; 0 when it cannot be read.
    static uint64_t missionHash(const std::filesystem::path& file);

private:
    void tickStarts(uint64_t tick);
    void tickRan(uint64_t ticksRun, uint64_t hash);
    void saved(bool loaded, std::span<const uint8_t> save);
    void begin(bool fromSnapshot, std::span<const uint8_t> start);
    void end(bool withSnapshot);
    void append(const std::vector<uint8_t>& bytes);
    void pruneOldReplays() const;

    GameContext& game_;
    ReplayRecorderSettings settings_;
    orvel::FileWriter writer_;
    std::filesystem::path file_;
    bool open_ = false;
    uint64_t startTick_ = 0;
    ReplayTick pending_;
    std::optional<ReplayHash> last_;
};

}  // namespace halvo
