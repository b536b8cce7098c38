#pragma once

// A saved game as plain data, and its payload format inside the save container (orvel/core/SaveFile.h).
// Reading parses and checks the whole payload into a SavedGame before anything in the running game is
// touched (GameSave.h applies it); nothing here knows the game context, so the reader can be driven by
// a fuzzer alone.
//
// Payload, format version kSaveFormatVersion, every number little-endian:
//     mission seconds (f64), the mission's end message (text), camera pose (16 × f32, column-major)
//     selected object id (u32), squad: count (u32) and ids (u32 each)
//     objects: count (u32), then per object: id (u32), kind (u8), faction (u32), world matrix (16 × f32),
//         then its sections: count (u8), and per section a tag (u8), a size (u32) and that many bytes.
//         Sections: kBodySection (linear and angular velocity, 6 × f32), kFightSection (health i32,
//         attack target id u32, reload seconds f32, dead seconds f32), kOrderSection (walk state u8,
//         target 3 × f32, kept order flag u8, kept order 3 × f32), and, when the unit holds its place
//         or has moves queued, kQueueSection (holding u8, count u32 of at most kMaxSavedQueuedMoves,
//         then the points, 3 × f32 each). A reader skips the sections it does
//         not know, so a unit's record grows by new sections (a queue of orders, a hold) without
//         breaking older readers of the same version.
//     globals: count (u32), then per global: name, type declaration (texts), value.
//     retired objects (from version 2 on; a version 1 file has none): count (u32) of at most
//         kMaxSavedRetiredObjects, then per object: id (u32), kind (u8), faction (u32), health (i32).
//     the simulation (from version 3 on; an older file has none): the tick (u64), the generator's state
//         (4 × u64; all zero, which the generator never reaches, for none), the commands not yet applied: count (u32)
//         of at most kMaxSavedCommands, then per command in the order they apply: tick (u64), side (u32), kind (u8),
//         units: count (u32) of at most kMaxSavedCommandUnits and ids (u32 each), target id (u32), point (3 × f32),
//         flags (u32); the deaths the mission has not heard of yet: count (u32), then per death the victim's id and the
//         killer's (u32 each, 0 for none).
//     the mission's objective (text; from version 4 on, an older file has none).
//     the terrain the mission plays on, by name (text; from version 5 on, an older file has none).
// A value is a kind (u8) and its data: Null; Bool (u8); Int (i64); UInt (u64); Float (f64); Text;
// Vec3 (3 × f32); Mat4 (16 × f32); Object (id u32); Array (count u32, then the elements' values).
// Object ids are the entity ids of the game that saved (a retired object's may be another, free one);
// a load maps them to the objects it makes. An id of neither list stands for no object: a command may
// name units that had left the world, which the simulation refuses as it would have in the game saved.
//
// Threading: free functions over the caller's data; any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <span>
#include <string>
#include <vector>

#include "orvel/core/SaveFile.h"

namespace halvo {

inline constexpr uint32_t kSaveFormatVersion = 5;
// The first version that lists the retired objects that globals hold.
inline constexpr uint32_t kRetiredObjectsVersion = 2;
// The first version that holds the simulation's tick, generator and commands.
inline constexpr uint32_t kSimulationVersion = 3;
// The first version that holds the mission's objective.
inline constexpr uint32_t kObjectiveVersion = 4;
// The first version that names the terrain.
inline constexpr uint32_t kTerrainVersion = 5;
// A load makes each retired object again, a whole soldier for a soldier: no more than the world holds.
inline constexpr uint32_t kMaxSavedRetiredObjects = 32768;
// Bounds a reader holds a file to, beyond its size.
inline constexpr uint32_t kMaxSavedTextBytes = 1u << 20;
inline constexpr uint32_t kMaxSavedValueDepth = 16;

enum class SavedObjectKind : uint8_t { Human = 1, Animal = 2 };
enum class SavedWalkState : uint8_t { Idle = 0, Walking = 1, Stopping = 2, GaveUp = 3 };

inline constexpr uint8_t kBodySection = 1;
inline constexpr uint8_t kFightSection = 2;
inline constexpr uint8_t kOrderSection = 3;
inline constexpr uint8_t kQueueSection = 4;
inline constexpr uint32_t kMaxSavedQueuedMoves = 16;  // Unit::kMaxQueuedMoves
inline constexpr uint32_t kMaxSavedCommands = 1u << 16;
inline constexpr uint32_t kMaxSavedCommandUnits = 32768;  // GameWorld::kMaxObjects
inline constexpr uint8_t kSavedCommandKinds = 7;          // kCommandKindCount

struct SavedBody {
    glm::vec3 linearVelocity{0.0f};
    glm::vec3 angularVelocity{0.0f};
};

struct SavedFight {
    int32_t health = 0;
    uint32_t target = 0;
    float reloadSeconds = 0.0f;
    float deadSeconds = 0.0f;
};

// A unit's order: the point it walks to (its path is computed again from where it stands), or the
// order it keeps until the navigation mesh loads. The attack target is in the fight section.
struct SavedOrder {
    SavedWalkState walk = SavedWalkState::Idle;
    glm::vec3 target{0.0f};
    bool hasKeptOrder = false;
    glm::vec3 keptOrder{0.0f};
};

// What the player gave a unit beyond its order: a hold, or moves queued after the current one.
struct SavedQueue {
    bool holding = false;
    std::vector<glm::vec3> moves;

    bool empty() const { return !holding && moves.empty(); }
};

struct SavedObject {
    uint32_t id = 0;
    SavedObjectKind kind = SavedObjectKind::Animal;
    uint32_t faction = 0;
    glm::mat4 world{1.0f};
    // Units only.
    bool hasUnitSections = false;
    SavedBody body;
    SavedFight fight;
    SavedOrder order;
    SavedQueue queue;
};

struct SavedValue {
    enum class Kind : uint8_t { Null = 0, Bool, Int, UInt, Float, Text, Vec3, Mat4, Object, Array };
    Kind kind = Kind::Null;
    int64_t integer = 0;               // Bool, Int
    uint64_t unsignedInteger = 0;      // UInt
    double number = 0.0;               // Float
    std::string text;                  // Text
    glm::mat4 matrix{1.0f};            // Mat4; a Vec3 is its first column
    uint32_t object = 0;               // Object
    std::vector<SavedValue> elements;  // Array

    bool operator==(const SavedValue& other) const = default;
};

struct SavedGlobal {
    std::string name;
    std::string declaration;
    SavedValue value;
};

// An object the world had deleted while a script's handle still held it (a soldier that died and left
// the world): the handles name it by id, and a load makes it again as a deleted object, so that they
// come back as they were, neither null nor in the world.
struct SavedRetiredObject {
    uint32_t id = 0;
    SavedObjectKind kind = SavedObjectKind::Animal;
    uint32_t faction = 0;  // Human only
    int32_t health = 0;    // Human only

    bool operator==(const SavedRetiredObject& other) const = default;
};

// A command not yet applied, as the simulation holds it (halvo/sim/Command.h).
struct SavedCommand {
    uint64_t tick = 0;
    uint32_t side = 0;
    uint8_t kind = 0;
    std::vector<uint32_t> units;
    uint32_t target = 0;
    glm::vec3 point{0.0f};
    uint32_t flags = 0;

    bool operator==(const SavedCommand& other) const = default;
};

// A death of the last tick, which the mission hears of at the start of the next.
struct SavedKill {
    uint32_t victim = 0;
    uint32_t killer = 0;

    bool operator==(const SavedKill& other) const = default;
};

struct SavedGame {
    std::string mission;
    double missionSeconds = 0.0;
    std::string endMessage;
    // What the mission last set with SetObjective; an older file has none.
    std::string objective;
    // The terrain the mission chose (GameWorld::chosenTerrain); empty in an older file, whose load keeps
    // the terrain the running game has.
    std::string terrain;
    glm::mat4 camera{1.0f};
    uint32_t selected = 0;
    std::vector<uint32_t> squad;
    std::vector<SavedObject> objects;
    std::vector<SavedGlobal> globals;
    std::vector<SavedRetiredObject> retired;
    // The simulation; an older file has none (and a load starts at tick 0, the generator from the seed).
    bool hasSimulation = false;
    uint64_t tick = 0;
    std::array<uint64_t, 4> random{};
    std::vector<SavedCommand> commands;
    std::vector<SavedKill> kills;
};

// What reading a file may allocate besides the payload's copy: per byte of the file, as much as the
// densest record a writer makes takes in memory (a null element of an array: one byte, one SavedValue),
// so that every file a writer makes stays within it; and never more than kMaxDecodedSaveBytes in all.
inline constexpr size_t kMaxDecodedBytesPerFileByte = sizeof(SavedValue);
inline constexpr size_t kMaxDecodedSaveBytes = size_t(128) << 20;

// The whole file (container and payload) for `game`.
std::vector<uint8_t> encodeSavedGame(const SavedGame& game);
// Parses a whole file into `game`; `game` is only written when the result is Ok. Besides the
// container's own checks: what the records make must fit kMaxDecodedBytesPerFileByte and
// kMaxDecodedSaveBytes (TooLarge), every record must parse, ids (of objects and retired objects alike)
// must be unique and nonzero, every id named by the selection, the squad, a fight's target or a death
// must be an object of the file, not a retired one (0 stands for none; a death has a victim), a
// command's side and kind must be known, and every place,
// speed and clock of the game (not of the script's globals) must be finite (NotFinite). Reads versions
// 1 to 5.
orvel::SaveFileStatus decodeSavedGame(std::span<const uint8_t> file, SavedGame& game);

}  // namespace halvo
