#pragma once

// Plays a replay (ReplayFormat.h) in a game: the replay's mission from its seed, or from the save it
// starts from, each tick given the commands the replay holds for it, and made again from a save of
// itself wherever the game recorded was (ReplayRecorder.h), so that it plays the game recorded tick for
// tick. Every hash the replay holds is compared with the game's after the same tick; the first that
// differs is the divergence. Seeking goes to any tick from the nearest snapshot before it (the mission's
// start when there is none), then tick by tick, and gives the game that playing straight to it gives.
//
// While a replay plays, the simulation's observers are the player's and the game takes no commands of
// the player (GameContext::watchingReplay).
//
// Threading: application thread only, like the game.

#include <cstdint>
#include <optional>
#include <string>

#include "halvo/replay/ReplayFormat.h"

namespace halvo {

class GameContext;

struct ReplayDivergence {
    // The tick, numbered as commands are (from 0), whose run gave another hash.
    uint64_t tick = 0;
    uint64_t recorded = 0;
    uint64_t replayed = 0;
};

class ReplayPlayer {
public:
    ReplayPlayer(GameContext& game, Replay replay);
    ~ReplayPlayer();
    ReplayPlayer(const ReplayPlayer&) = delete;
    ReplayPlayer& operator=(const ReplayPlayer&) = delete;

    // Starts the replay's mission with its seed and waits until the simulation is ready, then loads the
    // save the replay starts from, if it has one; false, with `why`, when the mission or the save does
    // not load.
    bool start(std::string& why);
    // Runs ticks back to back until `ticksRun` ticks have run or the replay has ended.
    void runTo(uint64_t ticksRun);
    // Goes to `ticksRun` ticks (at most the replay's end), from the nearest snapshot before it when that
    // is nearer than where the game is; false, with `why`, when a snapshot or the mission does not load.
    bool seek(uint64_t ticksRun, std::string& why);

    const Replay& replay() const { return replay_; }
    // The ticks run at the replay's end.
    uint64_t lastTick() const { return replay_.lastTick(); }
    // The ticks run so far.
    uint64_t ticksRun() const;
    bool atEnd() const { return ticksRun() >= lastTick(); }
    // The first hash that differed, if one has.
    const std::optional<ReplayDivergence>& divergence() const { return divergence_; }
    // The number of recorded hashes compared, and whether the end record's was among them.
    uint64_t hashesCompared() const { return compared_; }

private:
    void tickStarts(uint64_t tick);
    void tickRan(uint64_t ticksRun, uint64_t hash);
    void compare(uint64_t ticksRun, uint64_t recorded, uint64_t replayed);
    bool startMission(std::string& why);
    bool load(const ReplaySnapshot& snapshot, std::string& why);

    GameContext& game_;
    Replay replay_;
    std::optional<ReplayDivergence> divergence_;
    uint64_t compared_ = 0;
    // A snapshot just loaded at this tick: the game is already made from it there.
    std::optional<uint64_t> loadedAt_;
};

}  // namespace halvo
