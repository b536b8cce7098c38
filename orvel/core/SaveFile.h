#pragma once

// The container of a saved game: a magic number, the format version, the name of the mission it was
// saved in, the payload's size and a checksum over the mission name and the payload, then the payload.
// What the payload holds is the game's business; this file only packs and checks the container and
// offers the bounded byte reading and writing the game's records are made of.
//
//     offset  size  what
//     0       4     kSaveMagic, "OSAV"
//     4       4     format version (little-endian, as every number below)
//     8       4     mission name length, at most kMaxSaveMissionName
//     12      n     mission name (UTF-8, no terminator)
//     12+n    8     payload size
//     20+n    8     FNV-1a 64 over the mission name and the payload
//     28+n    …     payload
//
// A save is written with writeFileReplacing (ReplacingFile.h), so a full disk or a crash while saving
// leaves the previous save, never a broken one. Reading checks everything before it hands out anything;
// unpacking allocates no more than a copy of the payload, and a reader of the payload's records holds
// what it makes of them to a ReadBudget, a multiple of the bytes it was given with a total above it.
//
// Threading: free functions over the caller's data; any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

inline constexpr uint32_t kSaveMagic = 0x5641534F;  // "OSAV" read as a little-endian number
inline constexpr uint32_t kMaxSaveMissionName = 4096;
inline constexpr size_t kSaveHeaderFixedBytes = 28;
// Files above this are refused before they are read.
inline constexpr uint64_t kMaxSaveFileBytes = uint64_t(64) << 20;

enum class SaveFileStatus : uint8_t {
    Ok,
    Missing,        // no file there
    CannotRead,     // a file there that cannot be read
    TooLarge,       // above kMaxSaveFileBytes, or its records take more memory than a load may
    Truncated,      // ends before its header or payload does
    WrongMagic,     // not a save at all
    NewerVersion,   // written by a newer game than this one
    BadChecksum,    // the bytes were changed after saving
    TrailingBytes,  // more bytes than the header announces
    BadRecord,      // the payload's records do not parse
    NotFinite,      // a record holds a number that is infinite or not a number
    WrongMission,   // saved in another mission than the one running
    NotReady,       // the running mission cannot take a save yet (its script has not loaded)
    NoRoom,         // more objects than the running game has room for
};

// One line's reason for the log: "truncated", "wrong magic number", …
const char* saveFileStatusText(SaveFileStatus status);

struct SaveFileContents {
    uint32_t version = 0;
    std::string missionName;
    std::vector<uint8_t> payload;
};

// The whole file for `payload`.
std::vector<uint8_t> packSaveFile(uint32_t version, std::string_view missionName, std::span<const uint8_t> payload);
// Checks the container in `bytes` and copies out its parts; refuses versions above `newestVersion`.
SaveFileStatus unpackSaveFile(std::span<const uint8_t> bytes, uint32_t newestVersion, SaveFileContents& contents);

// The bytes of a save file, refused above kMaxSaveFileBytes.
SaveFileStatus readSaveFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes);

// Little-endian records into a growing buffer.
class ByteWriter {
public:
    void u8(uint8_t value) { bytes_.push_back(value); }
    void u32(uint32_t value);
    void u64(uint64_t value);
    void i32(int32_t value) { u32(uint32_t(value)); }
    void i64(int64_t value) { u64(uint64_t(value)); }
    void f32(float value);
    void f64(double value);
    // Length (u32) and bytes.
    void text(std::string_view value);
    void raw(std::span<const uint8_t> value) { bytes_.insert(bytes_.end(), value.begin(), value.end()); }

    size_t size() const { return bytes_.size(); }
    // Writes `value` at `offset`, over bytes written before (a length filled in afterwards).
    void patchU32(size_t offset, uint32_t value);
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// What reading records may allocate: `perInputByte` bytes of memory for each byte of the input, and
// never more than `total`. A reader takes a list's memory from it before it makes the list, so a count
// that the budget cannot hold is refused before anything is allocated.
class ReadBudget {
public:
    ReadBudget(size_t inputBytes, size_t perInputByte, size_t total);

    // Takes `count` items of `itemBytes` each; false, and spent for good, when they do not fit into
    // what is left.
    bool take(uint64_t count, size_t itemBytes);
    size_t left() const { return left_; }
    bool spent() const { return spent_; }

private:
    size_t left_;
    bool spent_ = false;
};

// Reads little-endian records from a span, never past its end. The first read that does not fit fails
// the reader: it and every later read return false and leave their output as it was.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool u8(uint8_t& value);
    bool u32(uint32_t& value);
    bool u64(uint64_t& value);
    bool i32(int32_t& value);
    bool i64(int64_t& value);
    bool f32(float& value);
    bool f64(double& value);
    // A length-prefixed text of at most `maxLength` bytes.
    bool text(std::string& value, uint32_t maxLength);
    // The same, its bytes taken from `budget` before the text is made.
    bool text(std::string& value, uint32_t maxLength, ReadBudget& budget);
    // A u32 count of items of at least `minItemBytes` bytes each, refused when that many could not fit
    // into what is left.
    bool count(uint32_t& value, size_t minItemBytes);
    // The same, and `count` items of `itemMemoryBytes` taken from `budget`: a caller may then reserve
    // them. A count the budget cannot hold fails the reader too.
    bool count(uint32_t& value, size_t minItemBytes, size_t itemMemoryBytes, ReadBudget& budget);
    // The next `size` bytes as a reader of their own; this one moves past them.
    bool sub(size_t size, ByteReader& part);
    bool skip(size_t size);

    size_t remaining() const { return bytes_.size() - position_; }
    bool atEnd() const { return remaining() == 0; }
    bool failed() const { return failed_; }
    // Marks the input as bad (a value out of its range).
    bool fail() {
        failed_ = true;
        return false;
    }

private:
    bool take(void* out, size_t size);

    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
    bool failed_ = false;
};

}  // namespace orvel
