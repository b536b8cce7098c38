/*
 * Plays a recording through the live simulation and checks that it reaches the same state hashes.
 * The constructor hooks the start and end of each tick: tickStarts rebuilds the game where the
 * recording did and gives the recorded commands, and tickRan compares hashes. start() loads the
 * mission, and its starting save if there is one; runTo and seek then drive the ticks. loadedAt_
 * carries a loaded snapshot's tick from load() to the next tickStarts, so the same save is not
 * applied twice.
 */
#include "halvo/replay/ReplayPlayer.h"

#include <algorithm>

#include "halvo/game/EngineContext.h"
#include "halvo/game/GameContext.h"
#include "halvo/replay/ReplayUnits.h"
#include "halvo/save/GameSave.h"
#include "halvo/save/SaveGame.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/HeadlessRun.h"
#include "halvo/sim/Simulation.h"
#include "orvel/core/TaskScheduler.h"
#include "orvel/physics/PhysicsWorld.h"

namespace halvo {

ReplayPlayer::ReplayPlayer(GameContext& game, Replay replay) : game_(game), replay_(std::move(replay)) {
    Simulation& simulation = game_.simulation();
    // Both observers capture this, so the player must stay at one address while they are set.
    simulation.setTickStartObserver([this](uint64_t tick) { tickStarts(tick); });
    simulation.setTickObserver([this](uint64_t ticksRun, uint64_t hash) { tickRan(ticksRun, hash); });
    simulation.stopAt(std::nullopt);
    game_.watchingReplay = true;
}

// Clears the observers, which would otherwise call into a destroyed player; the game must
// therefore outlive it.
ReplayPlayer::~ReplayPlayer() {
    Simulation& simulation = game_.simulation();
    simulation.setTickStartObserver({});
    simulation.setTickObserver({});
}

uint64_t ReplayPlayer::ticksRun() const { return game_.simulation().tick(); }

// Also seek's way back to the beginning when no snapshot can be used. Waiting for the loader here
// means no tick runs on a half-loaded mission.
bool ReplayPlayer::startMission(std::string& why) {
    game_.world().setSeed(replay_.header.seed);
    game_.loadMission(replay_.header.mission);
    // A tick left from an earlier load would make tickStarts skip the rebuild at that tick.
    loadedAt_.reset();
    if (!waitUntilReady(game_.simulation(), *game_.engine().loaderScheduler())) {
        why = "the mission's script or the navigation mesh did not load";
        return false;
    }
    return true;
}

// The mission is loaded even when a save follows, because load() applies the save onto a loaded
// mission.
bool ReplayPlayer::start(std::string& why) {
    if (!startMission(why)) return false;
    if (!replay_.header.fromSnapshot) return true;
    const auto first =
        std::find_if(replay_.snapshots.begin(), replay_.snapshots.end(),
                     [](const ReplaySnapshot& snapshot) { return snapshot.kind == SnapshotKind::Start; });
    if (first == replay_.snapshots.end()) {
        why = "the save it starts from is missing";
        return false;
    }
    return load(*first, why);
}

bool ReplayPlayer::load(const ReplaySnapshot& snapshot, std::string& why) {
    SavedGame saved;
    orvel::SaveFileStatus status = decodeSavedGame(snapshot.save, saved);
    // Both checks come before applySavedGame, so a snapshot that fails either is never applied.
    if (status == orvel::SaveFileStatus::Ok) status = checkApplicable(game_, saved);
    if (status != orvel::SaveFileStatus::Ok) {
        why = std::string("its snapshot at tick ") + std::to_string(snapshot.tick) +
              " does not load: " + orvel::saveFileStatusText(status);
        return false;
    }
    applySavedGame(game_, saved);
    // The commands the save still held are the replay's own for their ticks: they come from it.
    game_.simulation().resume(saved.tick, {});
    loadedAt_ = snapshot.tick;
    return true;
}

void ReplayPlayer::runTo(uint64_t ticksRun) {
    Simulation& simulation = game_.simulation();
    // Stops at the recording's end however far the caller asks, and runs nothing if the game is
    // already there.
    const uint64_t last = std::min(ticksRun, lastTick());
    while (simulation.tick() < last) simulation.runTick();
}

bool ReplayPlayer::seek(uint64_t ticksRun, std::string& why) {
    const uint64_t target = std::min(ticksRun, lastTick());
    const uint64_t now = game_.simulation().tick();
    // The latest snapshot the game went on from before the target. One at the target itself is not
    // taken (but the start's): the game there is the one before it was made again, as a straight run
    // reaches it.
    const ReplaySnapshot* from = nullptr;
    for (const ReplaySnapshot& snapshot : replay_.snapshots) {
        // Snapshots are in tick order, so the first one too late ends the search.
        if (snapshot.tick > target || (snapshot.tick == target && snapshot.kind != SnapshotKind::Start)) break;
        if (snapshot.rebuilt()) from = &snapshot;
    }
    // A snapshot is loaded only to go back or to skip ahead. With snapshots at 600 and 1200 and
    // the game at 700, seeking 900 just runs on, 1500 loads the second, and 650 loads the first
    // and runs 50 ticks.
    if (from != nullptr && (from->tick > now || target < now)) {
        if (!load(*from, why)) return false;
    } else if (from == nullptr && target < now) {
        if (!startMission(why)) return false;
    }
    runTo(target);
    return true;
}

void ReplayPlayer::tickStarts(uint64_t tick) {
    if (tick == 0) {
        // As the recorder did at the game's first tick.
        game_.engine().physicsWorld()->restart();
        game_.world().crowd().restart();
    }
    // The recorded game was made again from its save at this tick, so the replay does the same to
    // stay on its path, unless load() has just done so.
    if (loadedAt_ != tick) {
        for (const ReplaySnapshot& snapshot : replay_.snapshots) {
            if (snapshot.tick > tick) break;
            if (snapshot.tick == tick &&
                (snapshot.kind == SnapshotKind::Periodic || snapshot.kind == SnapshotKind::Saved)) {
                rebuildFromSave(game_);
            }
        }
    }
    // Holds for one tick only, so that reaching the same tick again later does rebuild.
    loadedAt_.reset();
    const auto commands = std::lower_bound(replay_.ticks.begin(), replay_.ticks.end(), tick,
                                           [](const ReplayTick& entry, uint64_t want) { return entry.tick < want; });
    if (commands == replay_.ticks.end() || commands->tick != tick) return;
    // Ranks are taken after any rebuild, which gives objects new ids, and once for the whole tick,
    // so every command sees the units as they stood at its start.
    const UnitRanks ranks(game_.world());
    for (const ReplayCommand& command : commands->commands) game_.simulation().give(commandOf(command, tick, ranks));
}

void ReplayPlayer::tickRan(uint64_t ticksRun, uint64_t hash) {
    // A tick with no recorded hash is passed over without comparison.
    const auto recorded =
        std::lower_bound(replay_.hashes.begin(), replay_.hashes.end(), ticksRun,
                         [](const ReplayHash& entry, uint64_t want) { return entry.ticksRun < want; });
    if (recorded != replay_.hashes.end() && recorded->ticksRun == ticksRun) compare(ticksRun, recorded->hash, hash);
    // The end's hash is checked separately, so a tick with both a hash record and the end counts
    // as two comparisons.
    if (replay_.end && replay_.end->ticksRun == ticksRun) compare(ticksRun, replay_.end->hash, hash);
}

void ReplayPlayer::compare(uint64_t ticksRun, uint64_t recorded, uint64_t replayed) {
    ++compared_;
    // Only the first difference is kept, since states after it are expected to differ as well; the
    // count goes on regardless.
    if (recorded == replayed || divergence_) return;
    // A hash after 600 ticks describes the state that tick 599 left, hence the one subtracted.
    divergence_ = ReplayDivergence{.tick = ticksRun - 1, .recorded = recorded, .replayed = replayed};
}

}  // namespace halvo
