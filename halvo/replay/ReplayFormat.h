#pragma once

// A replay as plain data, and its file format. A replay is written as the game goes, record after
// record, so that a game that ends by a crash leaves every record written before; reading parses and
// checks the whole file before the game hears of any of it, and nothing here knows the game context,
// so the reader can be driven by a fuzzer alone.
//
// File, every number little-endian:
//     kReplayMagic (u32, "ORPL"), format version (u32)
//     records, each a tag (u8), a size (u32) and that many bytes:
//     kHeaderRecord, first and once: the game's version (text), the save format (u32), the mission's name
//         (text) and the FNV-1a 64 of its file (u64), the seed (u64), the tick it starts at (u64), whether
//         it starts from a snapshot (u8), the ticks per second (u32) and the ticks between hashes (u32)
//     kCommandsRecord: a tick (u64) and its commands, in the order they were applied: count (u32), then
//         per command: side (u32), kind (u8), units: count (u32) and ranks (u32 each), target rank (u32),
//         point (3 × f32), flags (u32)
//     kHashRecord: the ticks run (u64) and the state hash after them (u64)
//     kSnapshotRecord: the tick to run next (u64), its kind (u8) and a whole save file (orvel/core/SaveFile.h)
//     kEndRecord, last: the ticks run (u64) and the state hash after them (u64)
// Units are named by rank, not id: 1 + their place among the world's units in entity-id order at the
// start of the tick (kNoUnitRank for none, kMissingUnitRank for an id that named no unit), since a load
// gives the objects new ids in the same order, and a replay seeks by loading. Ticks never go back: one
// commands record per tick, hashes in order, snapshots in order.
//
// A file without its end record was cut (the game did not close it): it reads as far as its last whole
// record. A record cut in the middle is the end of a cut file, not a fault; a record that is whole but
// does not parse is.
//
// Threading: free functions over the caller's data; any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <glm/vec3.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvel/core/SaveFile.h"

namespace halvo {

inline constexpr uint32_t kReplayMagic = 0x4C50524F;  // "ORPL" read as a little-endian number
inline constexpr uint32_t kReplayFormatVersion = 1;
inline constexpr size_t kReplayFileHeaderBytes = 8;
inline constexpr size_t kReplayRecordHeaderBytes = 5;
// Files above this are refused before they are read: far above an hour of a 2,000-soldier battle.
inline constexpr uint64_t kMaxReplayFileBytes = uint64_t(256) << 20;
inline constexpr uint32_t kMaxReplayText = 4096;
inline constexpr uint32_t kMaxReplayCommandsPerTick = 1u << 12;
inline constexpr uint32_t kMaxReplayCommandUnits = 32768;  // GameWorld::kMaxObjects
inline constexpr uint8_t kReplayCommandKinds = 7;          // kCommandKindCount
inline constexpr uint32_t kReplaySides = 2;                // GoodGuys and BadGuys
// What the records make may take this many bytes of memory per byte of the file (a unit's rank: four
// bytes read, four kept), and never more than kMaxDecodedReplayBytes beside the snapshots' own bytes.
inline constexpr size_t kMaxReplayDecodedPerFileByte = 16;
inline constexpr size_t kMaxDecodedReplayBytes = size_t(256) << 20;

inline constexpr uint8_t kHeaderRecord = 1;
inline constexpr uint8_t kCommandsRecord = 2;
inline constexpr uint8_t kHashRecord = 3;
inline constexpr uint8_t kSnapshotRecord = 4;
inline constexpr uint8_t kEndRecord = 5;

inline constexpr uint32_t kNoUnitRank = 0;
inline constexpr uint32_t kMissingUnitRank = 0xFFFFFFFFu;

struct ReplayHeader {
    std::string gameVersion;
    uint32_t saveFormat = 0;
    std::string mission;
    uint64_t missionHash = 0;
    uint64_t seed = 0;
    uint64_t startTick = 0;
    bool fromSnapshot = false;
    uint32_t ticksPerSecond = 0;
    uint32_t hashTicks = 0;

    bool operator==(const ReplayHeader&) const = default;
};

struct ReplayCommand {
    uint32_t side = 0;
    uint8_t kind = 0;
    std::vector<uint32_t> units;
    uint32_t target = kNoUnitRank;
    glm::vec3 point{0.0f};
    uint32_t flags = 0;

    bool operator==(const ReplayCommand&) const = default;
};

struct ReplayTick {
    uint64_t tick = 0;
    std::vector<ReplayCommand> commands;

    bool operator==(const ReplayTick&) const = default;
};

struct ReplayHash {
    uint64_t ticksRun = 0;
    uint64_t hash = 0;

    bool operator==(const ReplayHash&) const = default;
};

enum class SnapshotKind : uint8_t {
    Start = 1,     // the save a replay starts from (a loaded game)
    Periodic = 2,  // every kSnapshotTicks: the game was made again from it, as a save makes it
    Saved = 3,     // the player saved: the game was made again from it
    Final = 4,     // the game as it closed; nothing was made from it
};
inline constexpr uint8_t kLastSnapshotKind = 4;

struct ReplaySnapshot {
    uint64_t tick = 0;
    SnapshotKind kind = SnapshotKind::Periodic;
    std::vector<uint8_t> save;

    // Whether the game went on from this snapshot's save, so that loading it and playing on is the game.
    bool rebuilt() const { return kind != SnapshotKind::Final; }
    bool operator==(const ReplaySnapshot&) const = default;
};

struct Replay {
    ReplayHeader header;
    std::vector<ReplayTick> ticks;
    std::vector<ReplayHash> hashes;
    std::vector<ReplaySnapshot> snapshots;
    std::optional<ReplayHash> end;
    // Read without its end record.
    bool cut = false;

    // The ticks run at the replay's end: the end record's, else the latest tick any record reaches.
    uint64_t lastTick() const;
};

// The file's first bytes, and each record's bytes, as the recorder appends them.
std::vector<uint8_t> encodeReplayStart();
std::vector<uint8_t> encodeRecord(const ReplayHeader& header);
std::vector<uint8_t> encodeRecord(const ReplayTick& tick);
std::vector<uint8_t> encodeHashRecord(const ReplayHash& hash);
std::vector<uint8_t> encodeRecord(const ReplaySnapshot& snapshot);
std::vector<uint8_t> encodeEndRecord(const ReplayHash& end);
// The whole file for `replay` (its end record unless it is cut), records in the order a recorder writes
// them: the header, then by tick the snapshots, the commands and the hashes.
std::vector<uint8_t> encodeReplay(const Replay& replay);

// Parses a whole file into `replay`, written only when the result is Ok. Refused: a file that is not a
// replay (WrongMagic), of a newer format (NewerVersion), without a whole header record (Truncated), with
// a record that does not parse, an unknown tag, a second header, a record after the end, ticks that go
// back, or a command's side or kind unknown (BadRecord), a point that is not finite (NotFinite), or more
// than the budget allows (TooLarge). A snapshot's save is kept as bytes; the game reads it when it loads it.
orvel::SaveFileStatus decodeReplay(std::span<const uint8_t> file, Replay& replay);

// The bytes of a replay file, refused above kMaxReplayFileBytes.
orvel::SaveFileStatus readReplayFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes);

}  // namespace halvo
