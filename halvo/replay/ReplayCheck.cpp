/*
 * Turns the result of reading and replaying a recording into text for a person. readReplay fetches
 * the bytes, decodes them and words the first status that fails; replayRefusal then weighs the
 * header against the running game. Once hashes differ, divergenceReport decodes a recorded
 * snapshot, such as snapshotAtOrAfter finds, captures the live game and leaves the comparison to
 * unitDifferences. Units are paired by rank, since a load gives objects new ids but keeps their
 * order. Nothing is kept between calls.
 */
#include "halvo/replay/ReplayCheck.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "halvo/save/GameSave.h"
#include "halvo/save/SaveGame.h"

namespace halvo {

namespace {

const char* walkName(SavedWalkState walk) {
    switch (walk) {
        case SavedWalkState::Idle: return "standing";
        case SavedWalkState::Walking: return "walking";
        case SavedWalkState::Stopping: return "stopping";
        case SavedWalkState::GaveUp: return "gave up";
    }
    return "unknown";
}

// Nine significant digits tell any two different floats apart, so positions that differ by a
// single bit still print differently.
std::string vec(const glm::vec3& v) {
    char text[96];
    std::snprintf(text, sizeof(text), "(%.9g, %.9g, %.9g)", double(v.x), double(v.y), double(v.z));
    return text;
}

// unitDifferences compares orders by this text, so only what is written here counts: the target
// while walking, and queued moves by their number.
std::string order(const SavedObject& unit) {
    std::string text = walkName(unit.order.walk);
    if (unit.order.walk == SavedWalkState::Walking) text += " to " + vec(unit.order.target);
    if (unit.queue.holding) text += ", holding";
    if (!unit.queue.moves.empty()) text += ", " + std::to_string(unit.queue.moves.size()) + " moves queued";
    return text;
}

// The units in id order, and the rank of an id among them (0 for none).
struct RankedUnits {
    // Pointers into the game's own objects: the SavedGame must outlive this and keep its object
    // list unchanged.
    std::vector<const SavedObject*> units;

    explicit RankedUnits(const SavedGame& game) {
        for (const SavedObject& object : game.objects) {
            if (object.kind == SavedObjectKind::Human) units.push_back(&object);
        }
        std::sort(units.begin(), units.end(), [](const SavedObject* a, const SavedObject* b) { return a->id < b->id; });
    }
    // Ranks start at 1 so that 0 can mean no unit. With units 12, 15 and 40, id 15 has rank 2; the
    // id of an object that is not Human gives 0.
    size_t rankOf(uint32_t id) const {
        for (size_t i = 0; i < units.size(); ++i) {
            if (units[i]->id == id) return i + 1;
        }
        return 0;
    }
};

}  // namespace

std::string replayGameVersion(const std::string& version) {
    // With the format inside the string, the one comparison in replayRefusal also refuses a replay
    // of the same version but another save format.
    return version + " (save format " + std::to_string(kSaveFormatVersion) + ")";
}

bool readReplay(const std::filesystem::path& file, Replay& replay, std::string& why) {
    std::vector<uint8_t> bytes;
    orvel::SaveFileStatus status = readReplayFileBytes(file, bytes);
    // Decoding runs only on bytes that were read, so a read failure keeps its own status and is
    // the one reported.
    if (status == orvel::SaveFileStatus::Ok) status = decodeReplay(bytes, replay);
    if (status == orvel::SaveFileStatus::Ok) return true;
    why = file.string() + ": ";
    if (status == orvel::SaveFileStatus::WrongMagic) {
        why += "not a replay (wrong magic number)";
    } else if (status == orvel::SaveFileStatus::NewerVersion) {
        why += "recorded by a newer version of the game";
    } else if (status == orvel::SaveFileStatus::TooLarge) {
        why += "too large for a replay";
    } else {
        why += orvel::saveFileStatusText(status);
    }
    return false;
}

// The version is checked first, so a replay that fails both checks is refused for its version
// alone.
std::string replayRefusal(const ReplayHeader& header, const std::string& gameVersion, uint64_t missionHash) {
    if (header.gameVersion != gameVersion) {
        return "it was recorded by halvo " + header.gameVersion + ", and this is halvo " + gameVersion;
    }
    if (header.missionHash != missionHash) {
        // The text takes 50 characters at 16 hex digits a hash, which fits with its terminator.
        char hashes[80];
        std::snprintf(hashes, sizeof(hashes), " (recorded %016" PRIx64 ", now %016" PRIx64 ")", header.missionHash,
                      missionHash);
        return "the file of the mission \"" + header.mission + "\" has changed since it was recorded" + hashes;
    }
    return {};
}

// Relies on the snapshots being in tick order, as decodeReplay ensures. With snapshots at 600 and
// 1200, 600 gives the first and 601 the second.
const ReplaySnapshot* snapshotAtOrAfter(const Replay& replay, uint64_t ticksRun) {
    for (const ReplaySnapshot& snapshot : replay.snapshots) {
        if (snapshot.tick >= ticksRun) return &snapshot;
    }
    return nullptr;
}

std::string unitDifferences(const SavedGame& recorded, const SavedGame& replayed) {
    const RankedUnits was(recorded), is(replayed);
    std::string text;
    size_t differ = 0;
    // The larger count gives surplus units a line too: with 5 recorded and 7 replayed, units 6 and
    // 7 are only in the replayed game.
    const size_t count = std::max(was.units.size(), is.units.size());
    for (size_t i = 0; i < count; ++i) {
        const std::string name = "unit " + std::to_string(i + 1);
        if (i >= was.units.size() || i >= is.units.size()) {
            text += name + ": only in the " + (i >= was.units.size() ? "replayed" : "recorded") + " game\n";
            ++differ;
            continue;
        }
        const SavedObject& a = *was.units[i];
        const SavedObject& b = *is.units[i];
        std::string what;
        // The fourth column of the matrix is the translation. The comparison has no tolerance, as
        // a replay is meant to repeat the game exactly.
        const glm::vec3 at(a.world[3]), now(b.world[3]);
        if (at != now) what += "; position recorded " + vec(at) + ", replayed " + vec(now);
        if (a.fight.health != b.fight.health) {
            what +=
                "; health recorded " + std::to_string(a.fight.health) + ", replayed " + std::to_string(b.fight.health);
        }
        if (order(a) != order(b)) what += "; order recorded " + order(a) + ", replayed " + order(b);
        // Ids may differ between the two games for the same unit, so targets are compared by rank.
        const size_t targetWas = was.rankOf(a.fight.target), targetIs = is.rankOf(b.fight.target);
        if (targetWas != targetIs) {
            what += "; target recorded " + (targetWas ? "unit " + std::to_string(targetWas) : std::string("none")) +
                    ", replayed " + (targetIs ? "unit " + std::to_string(targetIs) : std::string("none"));
        }
        if (a.faction != b.faction) what += "; side differs";
        if (what.empty()) continue;
        ++differ;
        // Each difference begins with "; ", and substr(1) drops the first semicolon but keeps its
        // space as the separator. The side shown is the recorded one.
        text += name + (a.faction == 0 ? " (GoodGuys)" : " (BadGuys)") + what.substr(1) + "\n";
    }
    text += std::to_string(differ) + " of " + std::to_string(count) + " units differ\n";
    return text;
}

std::string divergenceReport(const std::filesystem::path& replayFile, const ReplayDivergence& divergence,
                             const ReplaySnapshot* snapshot, const GameContext& game) {
    // The longest line is 99 characters, with a 20-digit tick and two 16-digit hashes.
    char head[160];
    std::snprintf(head, sizeof(head),
                  "replay diverged at tick %" PRIu64 ": recorded %016" PRIx64 ", replayed %016" PRIx64 "\n",
                  divergence.tick, divergence.recorded, divergence.replayed);
    std::string text = "# " + replayFile.string() + "\n" + head;
    if (snapshot == nullptr) {
        return text + "The replay holds no snapshot after the divergence to compare the units with.\n";
    }
    SavedGame recorded;
    if (decodeSavedGame(snapshot->save, recorded) != orvel::SaveFileStatus::Ok) {
        return text + "The snapshot after the divergence does not read.\n";
    }
    text += "Units compared with the recorded snapshot after " + std::to_string(snapshot->tick) +
            " ticks (units by rank in entity-id order):\n";
    return text + unitDifferences(recorded, captureGame(game));
}

std::filesystem::path divergenceReportPath(const std::filesystem::path& replayFile) {
    // The suffix follows the whole name, so "a.b" becomes "a.b.divergence.txt" and replays that
    // differ only in extension get separate reports.
    return std::filesystem::path(replayFile.string() + ".divergence.txt");
}

}  // namespace halvo
