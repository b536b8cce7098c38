/*
 * Turns the simulation's tick, command and save callbacks into one replay file at a time. Tick 0
 * or a loaded save ends the file being written and begins the next; in between, a tick's commands
 * gather in pending_ and are written with the state hash once the tick has run. Records pass
 * through append, which drops them while open_ is false, so after a failed write recording stops
 * until the next begin.
 */
#include "halvo/replay/ReplayRecorder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <system_error>

#include "halvo/game/EngineContext.h"
#include "halvo/game/GameContext.h"
#include "halvo/replay/ReplayUnits.h"
#include "halvo/save/GameSave.h"
#include "halvo/save/SaveGame.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/TickClock.h"
#include "orvel/core/GameFolders.h"
#include "orvel/core/Hash.h"
#include "orvel/core/Log.h"
#include "orvel/physics/PhysicsWorld.h"

namespace halvo {

namespace {

// The mission's name as a part of a file name: its file's stem for a path.
std::string missionPart(const std::string& mission) {
    // "maps/north pass.xml" gives "north pass" and then "north_pass". The cast in the loop is
    // needed because isalnum is undefined for negative char values.
    std::string part = std::filesystem::path(mission).stem().string();
    for (char& c : part) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) c = '_';
    }
    return part.empty() ? "mission" : part;
}

}  // namespace

// The callbacks hold this, so the recorder must stay at one address and must be destroyed before
// the game it refers to.
ReplayRecorder::ReplayRecorder(GameContext& game, ReplayRecorderSettings settings)
    : game_(game), settings_(std::move(settings)) {
    Simulation& simulation = game_.simulation();
    simulation.setTickStartObserver([this](uint64_t tick) { tickStarts(tick); });
    simulation.setCommandObserver([this](const Command& command) {
        // The first command of a tick stamps the record and later ones join it until tickRan
        // writes and clears it. Ranks are taken anew for each command, since a unit's rank shifts
        // as units come and go.
        if (pending_.commands.empty()) pending_.tick = game_.simulation().tick();
        pending_.commands.push_back(replayCommand(command, UnitRanks(game_.world())));
    });
    simulation.setTickObserver([this](uint64_t ticksRun, uint64_t hash) { tickRan(ticksRun, hash); });
    game_.saveListener = [this](bool loaded, std::span<const uint8_t> save) { saved(loaded, save); };
}

ReplayRecorder::~ReplayRecorder() {
    // The final snapshot reads the game, so the replay is ended first; the callbacks are then
    // emptied because they would call into a destroyed object.
    finish();
    Simulation& simulation = game_.simulation();
    simulation.setTickStartObserver({});
    simulation.setCommandObserver({});
    simulation.setTickObserver({});
    game_.saveListener = {};
}

uint64_t ReplayRecorder::missionHash(const std::filesystem::path& file) {
    const std::optional<std::vector<uint8_t>> bytes = orvel::readFile(file);
    return bytes ? orvel::fnv1a64(bytes->data(), bytes->size()) : 0;
}

void ReplayRecorder::finish() { end(true); }

void ReplayRecorder::tickStarts(uint64_t tick) {
    if (tick == 0) {
        // A mission started again: the world before it is cleared already.
        end(false);
        // The game's first tick starts from physics and a crowd as new, in every game and every replay of
        // it, whatever the game before left in them.
        game_.engine().physicsWorld()->restart();
        game_.world().crowd().restart();
        begin(false, {});
        return;
    }
    // A replay begun from a save at tick 1800 already holds that state as its Start snapshot, so
    // its first periodic one comes at tick 2700.
    if (!open_ || tick % kSnapshotTicks != 0 || tick == startTick_) return;
    // The running game is itself made again from the save, not just captured. A replay that loads
    // this snapshot then goes on from the same rebuilt state as the game recorded.
    const std::vector<uint8_t> save = rebuildFromSave(game_);
    append(encodeRecord(ReplaySnapshot{.tick = tick, .kind = SnapshotKind::Periodic, .save = save}));
}

// Writes the commands before the hash of the tick they led to. With kHashTicks at 30, hashes
// follow ticks 30 and 60, and also 47 if that tick had commands.
void ReplayRecorder::tickRan(uint64_t ticksRun, uint64_t hash) {
    if (!open_) return;
    const bool hadCommands = !pending_.commands.empty();
    if (hadCommands) {
        append(encodeRecord(pending_));
        pending_.commands.clear();
    }
    // Kept for every tick, even when no hash record is written, because the end record needs the
    // hash of the very last one.
    last_ = ReplayHash{ticksRun, hash};
    if (hadCommands || ticksRun % kHashTicks == 0) append(encodeHashRecord(*last_));
    // open_ is asked again because a failed append above closes the writer.
    if (open_ && ticksRun % kFlushTicks == 0) writer_.flush();
}

// A save made by the player is only a further snapshot in the same file. A load replaces the game,
// so it ends that file and begins another whose Start snapshot is the loaded save.
void ReplayRecorder::saved(bool loaded, std::span<const uint8_t> save) {
    const uint64_t tick = game_.simulation().tick();
    if (!loaded) {
        if (open_)
            append(encodeRecord(ReplaySnapshot{
                .tick = tick, .kind = SnapshotKind::Saved, .save = std::vector<uint8_t>(save.begin(), save.end())}));
        return;
    }
    // The game before the load is gone already: its replay ends with the last tick it ran.
    end(false);
    begin(true, save);
}

void ReplayRecorder::begin(bool fromSnapshot, std::span<const uint8_t> start) {
    const std::string& mission = game_.missionName();
    bool opened = false;
    if (!settings_.file.empty()) {
        file_ = settings_.file;
        opened = writer_.open(file_);
    } else {
        // A folder that cannot be made is not reported here; opening the file in it then fails and
        // is logged below.
        std::error_code ignored;
        std::filesystem::create_directories(settings_.folder, ignored);
        // Runs before the new file exists, so it leaves room for that one.
        pruneOldReplays();
        const std::string name = orvel::timeStampedName("replay", std::chrono::system_clock::now(), "");
        // Two replays begun in one millisecond (a load right after the start, two games started at once
        // on one folder) keep apart: the file is created only where none is.
        for (int again = 0; again < kMaxNameTries && !opened; ++again) {
            // The first try has no suffix; the next ones put "-1", "-2" and so on between the time
            // and the mission.
            const std::string suffix = again == 0 ? "" : "-" + std::to_string(again);
            file_ = settings_.folder / (name + suffix + "-" + missionPart(mission) + kExtension);
            opened = writer_.openNew(file_);
            // Only a name already taken is worth another try. errno must be read straight after
            // openNew, before another call can change it.
            if (!opened && errno != EEXIST) break;
        }
    }
    if (!opened) {
        orvel::logf(orvel::LogLevel::Error, "%s: cannot write the game's replay; the game is not recorded",
                    file_.string().c_str());
        return;
    }
    // Must be set before the first append, which writes nothing while it is false.
    open_ = true;
    startTick_ = game_.simulation().tick();
    pending_ = {};
    last_.reset();
    const ReplayHeader header{
        .gameVersion = settings_.gameVersion,
        .saveFormat = kSaveFormatVersion,
        .mission = mission,
        .missionHash = settings_.missionFile ? missionHash(settings_.missionFile(mission)) : 0,
        .seed = game_.world().seed(),
        .startTick = startTick_,
        .fromSnapshot = fromSnapshot,
        .ticksPerSecond = uint32_t(TickClock::kTicksPerSecond),
        .hashTicks = uint32_t(kHashTicks),
    };
    append(encodeReplayStart());
    append(encodeRecord(header));
    if (fromSnapshot) {
        append(encodeRecord(ReplaySnapshot{.tick = startTick_,
                                           .kind = SnapshotKind::Start,
                                           .save = std::vector<uint8_t>(start.begin(), start.end())}));
    }
    // Flushed at once, so that a crash before the first kFlushTicks flush still leaves a file with
    // its header and start.
    writer_.flush();
    orvel::logf(orvel::LogLevel::Info, "Recording the game's replay to %s", file_.string().c_str());
}

// withSnapshot is false when the world no longer belongs to this replay, after a restart or a
// load: a snapshot taken then would show the wrong game. The end record relies on last_ alone and
// so is right in both cases.
void ReplayRecorder::end(bool withSnapshot) {
    if (!open_) return;
    const Simulation& simulation = game_.simulation();
    // With no tick run since the start there is nothing new to capture.
    if (withSnapshot && simulation.tick() > startTick_) {
        append(encodeRecord(ReplaySnapshot{
            .tick = simulation.tick(), .kind = SnapshotKind::Final, .save = encodeSavedGame(captureGame(game_))}));
    }
    // A replay that ends before its first tick has run gets its start tick and a hash of 0.
    const ReplayHash last = last_.value_or(ReplayHash{startTick_, 0});
    // The snapshot's append may have failed and closed the file, so open_ is tested again.
    if (open_) append(encodeEndRecord(last));
    if (open_) {
        orvel::logf(orvel::LogLevel::Info, "The replay %s ends after %" PRIu64 " ticks with the state hash %016" PRIx64,
                    file_.string().c_str(), last.ticksRun, last.hash);
    }
    open_ = false;
    if (!writer_.close()) {
        orvel::logf(orvel::LogLevel::Error, "%s: the end of the game's replay could not be written",
                    file_.string().c_str());
    }
}

// A short write counts as a failure and ends the recording. Later calls return at the first line,
// so the error is logged once per file; callers that go on to use writer_ must check open_ again.
void ReplayRecorder::append(const std::vector<uint8_t>& bytes) {
    if (!open_) return;
    if (writer_.write(bytes.data(), bytes.size()) == bytes.size()) return;
    orvel::logf(orvel::LogLevel::Error, "%s: the game's replay could not be written on; it ends here",
                file_.string().c_str());
    open_ = false;
    writer_.close();
}

void ReplayRecorder::pruneOldReplays() const {
    std::vector<std::filesystem::path> replays;
    std::error_code error;
    // With the error code given, a folder that cannot be read yields no entries instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(settings_.folder, error)) {
        const std::filesystem::path& path = entry.path();
        // Other files in the folder are left alone.
        if (path.extension() == kExtension && path.filename().string().starts_with("replay-")) {
            replays.push_back(path);
        }
    }
    if (replays.size() < kKeptReplays) return;
    // Their names sort as the times they began.
    std::sort(replays.begin(), replays.end());
    // Leaves kKeptReplays - 1 files, so the new one makes up the number: of 52 replays, indices 0
    // to 2 go and 49 stay. A file that cannot be removed is passed over.
    for (size_t i = 0; i + kKeptReplays <= replays.size(); ++i) std::filesystem::remove(replays[i], error);
}

}  // namespace halvo
