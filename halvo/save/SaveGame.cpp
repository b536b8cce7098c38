/*
 * Turns a SavedGame into the bytes of a save file and back. The writing half puts the records into
 * one payload and hands it to the container; the reading half takes them off in the same order, so
 * every put function has to match its get function field for field. One ReadBudget is shared by
 * the whole read and bounds the memory that counts in the file can claim. Read errors collect in
 * the ByteReader and are judged at the end of decodeSavedGame, which then checks ids and numbers
 * across records and fills the caller's game only when everything holds.
 */
#include "halvo/save/SaveGame.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

namespace halvo {

namespace {

using orvel::ByteReader;
using orvel::ByteWriter;
using orvel::ReadBudget;
using orvel::SaveFileStatus;

// The smallest record of each list: what `count` holds a file's lists to.
constexpr size_t kMinObjectBytes = 4 + 1 + 4 + 16 * 4 + 1;
// The two texts when both are empty, then the kind byte of a Null value: 9 bytes. These minimums
// must not exceed what the put functions can write, or a valid list of small records would be
// refused.
constexpr size_t kMinGlobalBytes = 4 + 4 + 1;
constexpr size_t kMinValueBytes = 1;
constexpr size_t kIdBytes = 4;
constexpr size_t kRetiredObjectBytes = 4 + 1 + 4 + 4;
// Tick, side, kind, unit count, target, point and flags: 37 bytes for a command that names no
// units. The unit ids are charged to the budget separately, in getCommand.
constexpr size_t kMinCommandBytes = 8 + 4 + 1 + 4 + 4 + 3 * 4 + 4;
constexpr size_t kKillBytes = 4 + 4;

void putVec3(ByteWriter& out, const glm::vec3& v) {
    for (int i = 0; i < 3; ++i) out.f32(v[i]);
}

void putMat4(ByteWriter& out, const glm::mat4& m) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) out.f32(m[c][r]);
    }
}

// Failure is tested once after the loop, which relies on the reader remembering an earlier failed
// read. Other functions here lean on the same rule and leave single reads unchecked.
bool getVec3(ByteReader& in, glm::vec3& v) {
    for (int i = 0; i < 3; ++i) in.f32(v[i]);
    return !in.failed();
}

bool getMat4(ByteReader& in, glm::mat4& m) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) in.f32(m[c][r]);
    }
    return !in.failed();
}

// A section: tag, size filled in once its body is written, body.
template <class Body>
void putSection(ByteWriter& out, uint8_t tag, Body body) {
    out.u8(tag);
    // Remembers where the size field stands, because the body's length is known only after it has
    // been written.
    const size_t sizeAt = out.size();
    out.u32(0);
    body();
    // The size counts the body alone, without the tag or the size field. With the size field at
    // offset 1 and a body of six floats, the writer ends at 29, and 29 - 1 - 4 gives 24.
    out.patchU32(sizeAt, uint32_t(out.size() - sizeAt - sizeof(uint32_t)));
}

void putValue(ByteWriter& out, const SavedValue& value) {
    out.u8(uint8_t(value.kind));
    switch (value.kind) {
        case SavedValue::Kind::Null: break;
        case SavedValue::Kind::Bool: out.u8(value.integer != 0 ? 1 : 0); break;
        case SavedValue::Kind::Int: out.i64(value.integer); break;
        case SavedValue::Kind::UInt: out.u64(value.unsignedInteger); break;
        case SavedValue::Kind::Float: out.f64(value.number); break;
        case SavedValue::Kind::Text: out.text(value.text); break;
        // Only x, y and z of the first column are written; the rest of the matrix is lost and
        // getValue fills it in with fixed numbers.
        case SavedValue::Kind::Vec3: putVec3(out, glm::vec3(value.matrix[0])); break;
        case SavedValue::Kind::Mat4: putMat4(out, value.matrix); break;
        case SavedValue::Kind::Object: out.u32(value.object); break;
        case SavedValue::Kind::Array:
            out.u32(uint32_t(value.elements.size()));
            for (const SavedValue& element : value.elements) putValue(out, element);
            break;
    }
}

bool getValue(ByteReader& in, ReadBudget& budget, SavedValue& value, uint32_t depth) {
    // A global's own value has depth 0, so an array at depth 16 can still be read if it is empty,
    // while an element inside it, at depth 17, fails the file. The limit keeps nested arrays in a
    // file from exhausting the stack through recursion.
    if (depth > kMaxSavedValueDepth) return in.fail();
    uint8_t kind = 0;
    if (!in.u8(kind)) return false;
    // The byte is cast before it is checked. The enum has a fixed underlying type, so any byte is
    // a valid value of it, and an unknown kind matches no case and reaches the failure after the
    // switch.
    value.kind = SavedValue::Kind(kind);
    switch (value.kind) {
        case SavedValue::Kind::Null: return true;
        case SavedValue::Kind::Bool: {
            uint8_t flag = 0;
            if (!in.u8(flag) || flag > 1) return in.fail();
            value.integer = flag;
            return true;
        }
        case SavedValue::Kind::Int: return in.i64(value.integer);
        case SavedValue::Kind::UInt: return in.u64(value.unsignedInteger);
        case SavedValue::Kind::Float: return in.f64(value.number);
        case SavedValue::Kind::Text: return in.text(value.text, kMaxSavedTextBytes, budget);
        case SavedValue::Kind::Vec3: {
            glm::vec3 v(0.0f);
            if (!getVec3(in, v)) return false;
            // The other columns are reset to identity and w to 0, since comparing two SavedValues
            // compares the whole matrix, also for a Vec3.
            value.matrix = glm::mat4(1.0f);
            value.matrix[0] = glm::vec4(v, 0.0f);
            return true;
        }
        case SavedValue::Kind::Mat4: return getMat4(in, value.matrix);
        case SavedValue::Kind::Object: return in.u32(value.object);
        case SavedValue::Kind::Array: {
            uint32_t count = 0;
            // The count is checked against the file and the budget before reserve allocates for
            // it, so a large number in a short file cannot claim memory.
            if (!in.count(count, kMinValueBytes, sizeof(SavedValue), budget)) return false;
            value.elements.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                if (!getValue(in, budget, value.elements.emplace_back(), depth + 1)) return false;
            }
            return true;
        }
    }
    return in.fail();
}

void putObject(ByteWriter& out, const SavedObject& object) {
    out.u32(object.id);
    out.u8(uint8_t(object.kind));
    out.u32(object.faction);
    putMat4(out, object.world);
    // An object without unit sections gets a section count of 0, and whatever its body, fight,
    // order and queue hold is not written.
    if (!object.hasUnitSections) {
        out.u8(0);
        return;
    }
    constexpr uint8_t kUnitSections = 3;
    // The fourth section is counted only when it will be written below; both places test
    // queue.empty(), which is false for a unit that holds its place even with no moves.
    out.u8(object.queue.empty() ? kUnitSections : kUnitSections + 1);
    putSection(out, kBodySection, [&] {
        putVec3(out, object.body.linearVelocity);
        putVec3(out, object.body.angularVelocity);
    });
    putSection(out, kFightSection, [&] {
        out.i32(object.fight.health);
        out.u32(object.fight.target);
        out.f32(object.fight.reloadSeconds);
        out.f32(object.fight.deadSeconds);
    });
    putSection(out, kOrderSection, [&] {
        out.u8(uint8_t(object.order.walk));
        putVec3(out, object.order.target);
        out.u8(object.order.hasKeptOrder ? 1 : 0);
        putVec3(out, object.order.keptOrder);
    });
    if (object.queue.empty()) return;
    putSection(out, kQueueSection, [&] {
        out.u8(object.queue.holding ? 1 : 0);
        out.u32(uint32_t(object.queue.moves.size()));
        for (const glm::vec3& point : object.queue.moves) putVec3(out, point);
    });
}

// Reads the body of one section from a reader limited to that section. It does not check that the
// body was used up; getObject does that for the known tags.
bool getSection(uint8_t tag, ByteReader& in, ReadBudget& budget, SavedObject& object) {
    switch (tag) {
        case kBodySection: return getVec3(in, object.body.linearVelocity) && getVec3(in, object.body.angularVelocity);
        case kFightSection:
            in.i32(object.fight.health);
            in.u32(object.fight.target);
            in.f32(object.fight.reloadSeconds);
            in.f32(object.fight.deadSeconds);
            return !in.failed();
        case kOrderSection: {
            uint8_t walk = 0, kept = 0;
            if (!in.u8(walk) || walk > uint8_t(SavedWalkState::GaveUp)) return in.fail();
            object.order.walk = SavedWalkState(walk);
            getVec3(in, object.order.target);
            if (!in.u8(kept) || kept > 1) return in.fail();
            object.order.hasKeptOrder = kept != 0;
            return getVec3(in, object.order.keptOrder);
        }
        case kQueueSection: {
            uint8_t holding = 0;
            uint32_t count = 0;
            // The move count is bounded by its own small limit, and its memory is charged to the
            // budget before the resize.
            if (!in.u8(holding) || holding > 1 || !in.u32(count) || count > kMaxSavedQueuedMoves ||
                !budget.take(count, sizeof(glm::vec3))) {
                return in.fail();
            }
            object.queue.holding = holding != 0;
            object.queue.moves.resize(count);
            for (glm::vec3& point : object.queue.moves) {
                if (!getVec3(in, point)) return false;
            }
            return true;
        }
        default: return true;  // a section of a later writer: skipped
    }
}

bool getObject(ByteReader& in, ReadBudget& budget, SavedObject& object) {
    uint8_t kind = 0, sections = 0;
    in.u32(object.id);
    if (!in.u8(kind) || (kind != uint8_t(SavedObjectKind::Human) && kind != uint8_t(SavedObjectKind::Animal))) {
        return in.fail();
    }
    object.kind = SavedObjectKind(kind);
    in.u32(object.faction);
    if (!getMat4(in, object.world) || !in.u8(sections)) return false;
    // A human's faction must be 0 or 1; an animal's is not checked here.
    if (object.kind == SavedObjectKind::Human && object.faction > 1) return in.fail();
    // The three sections every unit has, then the optional queue.
    bool seen[4] = {false, false, false, false};
    for (uint8_t i = 0; i < sections; ++i) {
        uint8_t tag = 0;
        uint32_t size = 0;
        ByteReader body({});
        // The body gets its own reader over exactly the stated size, so a section cannot read into
        // the next one, and an unknown section is stepped over whole.
        if (!in.u8(tag) || !in.u32(size) || !in.sub(size, body)) return false;
        // A failure inside the section is recorded in the section's reader only. Failing the outer
        // reader passes it on to decodeSavedGame, which looks at that one.
        if (!getSection(tag, body, budget, object)) return in.fail();
        // A known section must be read exactly: a shorter or longer one is not of this format.
        if (tag >= kBodySection && tag <= kQueueSection) {
            // Tags 1 to 4 map to seen[0] to seen[3], and a tag met twice fails the file instead of
            // letting the later section overwrite the earlier.
            if (!body.atEnd() || seen[tag - 1]) return in.fail();
            seen[tag - 1] = true;
        }
    }
    object.hasUnitSections = seen[0] && seen[1] && seen[2];
    // A unit needs all three; scenery none of them.
    if (object.kind == SavedObjectKind::Human && !object.hasUnitSections) return in.fail();
    // Scenery may still carry sections with unknown tags, as those never set a flag in seen.
    if (object.kind == SavedObjectKind::Animal && (seen[0] || seen[1] || seen[2] || seen[3])) return in.fail();
    return true;
}

bool getRetiredObject(ByteReader& in, SavedRetiredObject& object) {
    uint8_t kind = 0;
    in.u32(object.id);
    if (!in.u8(kind) || (kind != uint8_t(SavedObjectKind::Human) && kind != uint8_t(SavedObjectKind::Animal))) {
        return in.fail();
    }
    object.kind = SavedObjectKind(kind);
    in.u32(object.faction);
    in.i32(object.health);
    if (object.kind == SavedObjectKind::Human && object.faction > 1) return in.fail();
    // An animal has neither side nor health, so anything but zero in those fields marks a bad
    // record.
    if (object.kind == SavedObjectKind::Animal && (object.faction != 0 || object.health != 0)) return in.fail();
    return !in.failed();
}

void putSimulation(ByteWriter& out, const SavedGame& game) {
    out.u64(game.tick);
    for (uint64_t word : game.random) out.u64(word);
    out.u32(uint32_t(game.commands.size()));
    for (const SavedCommand& command : game.commands) {
        out.u64(command.tick);
        out.u32(command.side);
        out.u8(command.kind);
        out.u32(uint32_t(command.units.size()));
        for (uint32_t id : command.units) out.u32(id);
        out.u32(command.target);
        putVec3(out, command.point);
        out.u32(command.flags);
    }
    out.u32(uint32_t(game.kills.size()));
    for (const SavedKill& kill : game.kills) {
        out.u32(kill.victim);
        out.u32(kill.killer);
    }
}

bool getCommand(ByteReader& in, ReadBudget& budget, SavedCommand& command) {
    uint32_t count = 0;
    in.u64(command.tick);
    in.u32(command.side);
    // The kind and side are checked here, but the unit and target ids are not compared with the
    // object list anywhere in this reader.
    if (!in.u8(command.kind) || command.kind >= kSavedCommandKinds || command.side > 1) return in.fail();
    if (!in.u32(count) || count > kMaxSavedCommandUnits || !budget.take(count, sizeof(uint32_t))) return in.fail();
    command.units.resize(count);
    for (uint32_t& id : command.units) in.u32(id);
    in.u32(command.target);
    getVec3(in, command.point);
    return in.u32(command.flags);
}

bool getSimulation(ByteReader& in, ReadBudget& budget, SavedGame& game) {
    in.u64(game.tick);
    for (uint64_t& word : game.random) in.u64(word);
    uint32_t count = 0;
    // The budget is charged for the SavedCommand structs themselves, and the limit on their number
    // is tested before the resize below.
    if (!in.count(count, kMinCommandBytes, sizeof(SavedCommand), budget) || count > kMaxSavedCommands) {
        return in.fail();
    }
    game.commands.resize(count);
    for (SavedCommand& command : game.commands) {
        if (!getCommand(in, budget, command)) return false;
    }
    if (!in.count(count, kKillBytes, sizeof(SavedKill), budget)) return false;
    game.kills.resize(count);
    for (SavedKill& kill : game.kills) {
        in.u32(kill.victim);
        in.u32(kill.killer);
    }
    // Set last, so that the flag is true only when the tick, generator state, commands and deaths
    // were all read.
    game.hasSimulation = !in.failed();
    return game.hasSimulation;
}

// Runs on fully parsed data, since a reference may name an object that comes later in the file.
// Command units, command targets and object handles in globals are not checked.
bool idsAreConsistent(const SavedGame& game) {
    std::unordered_set<uint32_t> ids;
    ids.reserve(game.objects.size());
    for (const SavedObject& object : game.objects) {
        // Id 0 means no object, so no object may have it; insert reports a duplicate by returning
        // false in second.
        if (object.id == 0 || !ids.insert(object.id).second) return false;
    }
    // Nothing but a script's handle names a retired object.
    std::unordered_set<uint32_t> retired;
    retired.reserve(game.retired.size());
    for (const SavedRetiredObject& object : game.retired) {
        // Retired ids share one number space with the live ones. If 7 stood in both lists, a
        // handle holding 7 could mean either object.
        if (object.id == 0 || ids.contains(object.id) || !retired.insert(object.id).second) return false;
    }
    // Accepts 0 as a reference to nothing. Where something must be named, as in the squad or for a
    // victim, the callers below rule out 0 themselves.
    auto known = [&](uint32_t id) { return id == 0 || ids.contains(id); };
    if (!known(game.selected)) return false;
    if (!std::all_of(game.squad.begin(), game.squad.end(), [&](uint32_t id) { return id != 0 && known(id); })) {
        return false;
    }
    if (!std::all_of(game.kills.begin(), game.kills.end(), [&](const SavedKill& kill) {
            return kill.victim != 0 && known(kill.victim) && known(kill.killer);
        })) {
        return false;
    }
    return std::all_of(game.objects.begin(), game.objects.end(),
                       [&](const SavedObject& object) { return known(object.fight.target); });
}

bool finite(float value) { return std::isfinite(value); }
bool finite(const glm::vec3& v) { return finite(v.x) && finite(v.y) && finite(v.z); }
bool finite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c) {
        // Each column is tested as its first three numbers and then w, which covers all 16; one
        // NaN or infinity rejects the matrix.
        if (!finite(glm::vec3(m[c])) || !finite(m[c].w)) return false;
    }
    return true;
}

// The numbers a frame computes with: places, speeds, clocks and the camera. A script's globals may
// hold any number.
bool numbersAreFinite(const SavedGame& game) {
    if (!std::isfinite(game.missionSeconds) || !finite(game.camera)) return false;
    return std::all_of(game.objects.begin(), game.objects.end(),
                       [](const SavedObject& object) {
                           return finite(object.world) && finite(object.body.linearVelocity) &&
                                  finite(object.body.angularVelocity) && finite(object.fight.reloadSeconds) &&
                                  finite(object.fight.deadSeconds) && finite(object.order.target) &&
                                  finite(object.order.keptOrder) &&
                                  std::all_of(object.queue.moves.begin(), object.queue.moves.end(),
                                              [](const glm::vec3& point) { return finite(point); });
                       }) &&
           std::all_of(game.commands.begin(), game.commands.end(),
                       [](const SavedCommand& command) { return finite(command.point); });
}

}  // namespace

// The order of the writes is the format, and decodeSavedGame must read in the same order. The
// mission's name is not in the payload but goes to the container.
std::vector<uint8_t> encodeSavedGame(const SavedGame& game) {
    ByteWriter out;
    out.f64(game.missionSeconds);
    out.text(game.endMessage);
    putMat4(out, game.camera);
    out.u32(game.selected);
    out.u32(uint32_t(game.squad.size()));
    for (uint32_t id : game.squad) out.u32(id);
    out.u32(uint32_t(game.objects.size()));
    for (const SavedObject& object : game.objects) putObject(out, object);
    out.u32(uint32_t(game.globals.size()));
    for (const SavedGlobal& global : game.globals) {
        out.text(global.name);
        out.text(global.declaration);
        putValue(out, global.value);
    }
    // From here on come the parts that depend on the version: retired objects, simulation,
    // objective, terrain. Each stands after those of lower versions, so the reader can stop early
    // for an older file.
    out.u32(uint32_t(game.retired.size()));
    for (const SavedRetiredObject& object : game.retired) {
        out.u32(object.id);
        out.u8(uint8_t(object.kind));
        out.u32(object.faction);
        out.i32(object.health);
    }
    putSimulation(out, game);
    out.text(game.objective);
    out.text(game.terrain);
    return orvel::packSaveFile(kSaveFormatVersion, game.mission, out.bytes());
}

SaveFileStatus decodeSavedGame(std::span<const uint8_t> file, SavedGame& game) {
    orvel::SaveFileContents contents;
    const SaveFileStatus container = orvel::unpackSaveFile(file, kSaveFormatVersion, contents);
    if (container != SaveFileStatus::Ok) return container;

    // Everything is read into a local game, so a failure at any point leaves the caller's game
    // untouched.
    SavedGame read;
    read.mission = std::move(contents.missionName);
    ByteReader in(contents.payload);
    // The allowance grows with the size of the file up to a fixed ceiling, and all lists and texts
    // below draw on this one budget.
    ReadBudget budget(file.size(), kMaxDecodedBytesPerFileByte, kMaxDecodedSaveBytes);
    in.f64(read.missionSeconds);
    in.text(read.endMessage, kMaxSavedTextBytes, budget);
    getMat4(in, read.camera);
    in.u32(read.selected);
    uint32_t count = 0;
    if (in.count(count, kIdBytes, sizeof(uint32_t), budget)) {
        read.squad.resize(count);
        for (uint32_t& id : read.squad) in.u32(id);
    }
    if (in.count(count, kMinObjectBytes, sizeof(SavedObject), budget)) {
        read.objects.resize(count);
        for (SavedObject& object : read.objects) {
            // Leaving the loop is enough: the failure stays in the reader, the reads that follow
            // do not clear it, and the checks at the end turn it into a status.
            if (!getObject(in, budget, object)) break;
        }
    }
    if (in.count(count, kMinGlobalBytes, sizeof(SavedGlobal), budget)) {
        read.globals.resize(count);
        for (SavedGlobal& global : read.globals) {
            if (!in.text(global.name, kMaxSavedTextBytes, budget) ||
                !in.text(global.declaration, kMaxSavedTextBytes, budget) || !getValue(in, budget, global.value, 0)) {
                break;
            }
        }
    }
    if (contents.version >= kRetiredObjectsVersion &&
        in.count(count, kRetiredObjectBytes, sizeof(SavedRetiredObject), budget)) {
        if (count > kMaxSavedRetiredObjects) in.fail();
        // The list stays empty once the reader has failed, so a count above the limit allocates
        // nothing.
        read.retired.resize(in.failed() ? 0 : count);
        for (SavedRetiredObject& object : read.retired) {
            if (!getRetiredObject(in, object)) break;
        }
    }
    // The version decides whether these parts are expected. A version 2 file ends after its
    // retired objects, hasSimulation stays false, and the objective and terrain stay empty.
    if (contents.version >= kSimulationVersion && !in.failed()) getSimulation(in, budget, read);
    if (contents.version >= kObjectiveVersion && !in.failed()) in.text(read.objective, kMaxSavedTextBytes, budget);
    if (contents.version >= kTerrainVersion && !in.failed()) in.text(read.terrain, kMaxSavedTextBytes, budget);
    // Tested before the reader's failure, because running out of budget also fails the reader and
    // would otherwise be reported as a bad record.
    if (budget.spent()) return SaveFileStatus::TooLarge;
    // Bytes left over after the last expected part are an error too. The id check comes last, so
    // it sees only a payload that was parsed completely.
    if (in.failed() || !in.atEnd() || !idsAreConsistent(read)) return SaveFileStatus::BadRecord;
    if (!numbersAreFinite(read)) return SaveFileStatus::NotFinite;
    game = std::move(read);
    return SaveFileStatus::Ok;
}

}  // namespace halvo
