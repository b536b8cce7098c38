/*
 * Packs a saved game into one checksummed byte block and takes such a block apart again, on top of
 * a little-endian writer, a bounds-checked reader and a memory budget. Saving runs through
 * packSaveFile; loading runs through readSaveFileBytes and then unpackSaveFile, which reports the
 * first check that fails. ByteReader moves one position through a span it does not own, so the
 * bytes must outlive the reader. Its list and text reads compare a stored length with the bytes
 * left, and optionally with a ReadBudget, before memory is set aside for it.
 */
#include "orvel/core/SaveFile.h"

#include <bit>
#include <cstring>
#include <system_error>

#include "orvel/core/FileIO.h"
#include "orvel/core/Hash.h"

namespace orvel {

namespace {
// The name's hash is the starting value for the payload's, so one number covers both and the order
// of the two matters.
uint64_t checksumOf(std::string_view missionName, std::span<const uint8_t> payload) {
    return fnv1a64(payload.data(), payload.size(), fnv1a64(missionName));
}
}  // namespace

const char* saveFileStatusText(SaveFileStatus status) {
    switch (status) {
        case SaveFileStatus::Ok: return "ok";
        case SaveFileStatus::Missing: return "there is no such file";
        case SaveFileStatus::CannotRead: return "cannot be read";
        case SaveFileStatus::TooLarge: return "too large";
        case SaveFileStatus::Truncated: return "truncated";
        case SaveFileStatus::WrongMagic: return "not a saved game (wrong magic number)";
        case SaveFileStatus::NewerVersion: return "saved by a newer version of the game";
        case SaveFileStatus::BadChecksum: return "corrupt (checksum mismatch)";
        case SaveFileStatus::TrailingBytes: return "corrupt (bytes after the payload)";
        case SaveFileStatus::BadRecord: return "corrupt (a record does not parse)";
        case SaveFileStatus::NotFinite: return "corrupt (a number that is not finite)";
        case SaveFileStatus::WrongMission: return "saved in another mission";
        case SaveFileStatus::NotReady: return "the mission has not loaded yet";
        case SaveFileStatus::NoRoom: return "more objects than the world has room for";
    }
    // Reached only by a value outside the enumeration; without a default case, compilers can warn
    // when a new status has no text.
    return "unknown";
}

// The field order must match unpackSaveFile step by step. A 2-byte name and a 3-byte payload give
// 28 + 2 + 3 = 33 bytes. Keep the name within kMaxSaveMissionName, because unpacking refuses a
// longer one.
std::vector<uint8_t> packSaveFile(uint32_t version, std::string_view missionName, std::span<const uint8_t> payload) {
    ByteWriter out;
    out.u32(kSaveMagic);
    out.u32(version);
    out.text(missionName);
    out.u64(payload.size());
    out.u64(checksumOf(missionName, payload));
    out.raw(payload);
    return out.take();
}

// `contents` is written only after the last check, so on any other status the caller's old values
// remain.
SaveFileStatus unpackSaveFile(std::span<const uint8_t> bytes, uint32_t newestVersion, SaveFileContents& contents) {
    if (bytes.size() > kMaxSaveFileBytes) return SaveFileStatus::TooLarge;
    ByteReader in(bytes);
    uint32_t magic = 0, version = 0;
    if (!in.u32(magic)) return SaveFileStatus::Truncated;
    if (magic != kSaveMagic) return SaveFileStatus::WrongMagic;
    if (!in.u32(version)) return SaveFileStatus::Truncated;
    // Tested before the rest is parsed, as a newer format may lay it out differently. Older
    // versions pass, and the caller finds the number in `contents.version`.
    if (version > newestVersion) return SaveFileStatus::NewerVersion;
    uint32_t nameLength = 0;
    if (!in.u32(nameLength)) return SaveFileStatus::Truncated;
    if (nameLength > kMaxSaveMissionName) return SaveFileStatus::BadRecord;
    if (in.remaining() < nameLength) return SaveFileStatus::Truncated;
    // The bytes consumed so far, which is 12 here: magic, version and name length.
    const size_t nameOffset = bytes.size() - in.remaining();
    std::string name(reinterpret_cast<const char*>(bytes.data() + nameOffset), nameLength);
    in.skip(nameLength);
    uint64_t payloadSize = 0, checksum = 0;
    if (!in.u64(payloadSize) || !in.u64(checksum)) return SaveFileStatus::Truncated;
    // The announced size must equal what is left: with 12 bytes left, 13 is Truncated and 11 is
    // TrailingBytes.
    if (payloadSize > in.remaining()) return SaveFileStatus::Truncated;
    if (payloadSize < in.remaining()) return SaveFileStatus::TrailingBytes;
    const std::span<const uint8_t> payload = bytes.subspan(bytes.size() - in.remaining());
    if (checksumOf(name, payload) != checksum) return SaveFileStatus::BadChecksum;
    contents.version = version;
    contents.missionName = std::move(name);
    contents.payload.assign(payload.begin(), payload.end());
    return SaveFileStatus::Ok;
}

SaveFileStatus readSaveFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error == std::errc::no_such_file_or_directory) return SaveFileStatus::Missing;
    if (error) return SaveFileStatus::CannotRead;
    if (size > kMaxSaveFileBytes) return SaveFileStatus::TooLarge;
    // The limit is given again because the file can change after its size was taken. A file that
    // vanishes in between is reported as CannotRead, not Missing.
    std::optional<std::vector<uint8_t>> read = readFile(path, kMaxSaveFileBytes);
    if (!read) return SaveFileStatus::CannotRead;
    bytes = std::move(*read);
    return SaveFileStatus::Ok;
}

// Shifting puts the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02
// 01.
void ByteWriter::u32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(uint8_t(value >> shift));
}

void ByteWriter::u64(uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) bytes_.push_back(uint8_t(value >> shift));
}

// The bit pattern is stored unchanged, so infinities and NaNs are written like any other number.
void ByteWriter::f32(float value) { u32(std::bit_cast<uint32_t>(value)); }
void ByteWriter::f64(double value) { u64(std::bit_cast<uint64_t>(value)); }

void ByteWriter::text(std::string_view value) {
    u32(uint32_t(value.size()));
    bytes_.insert(bytes_.end(), value.begin(), value.end());
}

// Never grows the buffer: bytes that would land past its end are dropped.
void ByteWriter::patchU32(size_t offset, uint32_t value) {
    for (int i = 0; i < 4 && offset + size_t(i) < bytes_.size(); ++i) {
        bytes_[offset + size_t(i)] = uint8_t(value >> (8 * i));
    }
}

bool ByteReader::take(void* out, size_t size) {
    if (failed_ || remaining() < size) {
        failed_ = true;
        return false;
    }
    // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
    if (size != 0) std::memcpy(out, bytes_.data() + position_, size);
    position_ += size;
    return true;
}

bool ByteReader::u8(uint8_t& value) { return take(&value, 1); }

bool ByteReader::u32(uint32_t& value) {
    uint8_t b[4];
    if (!take(b, sizeof b)) return false;
    // Each byte is widened before its shift; as a promoted int, a high byte shifted by 24 could
    // reach the sign bit.
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool ByteReader::u64(uint64_t& value) {
    uint32_t low = 0, high = 0;
    if (remaining() < sizeof(uint64_t)) return fail();
    u32(low);
    u32(high);
    value = uint64_t(low) | uint64_t(high) << 32;
    return true;
}

bool ByteReader::i32(int32_t& value) {
    uint32_t bits = 0;
    if (!u32(bits)) return false;
    value = int32_t(bits);
    return true;
}

bool ByteReader::i64(int64_t& value) {
    uint64_t bits = 0;
    if (!u64(bits)) return false;
    value = int64_t(bits);
    return true;
}

bool ByteReader::f32(float& value) {
    uint32_t bits = 0;
    if (!u32(bits)) return false;
    value = std::bit_cast<float>(bits);
    return true;
}

bool ByteReader::f64(double& value) {
    uint64_t bits = 0;
    if (!u64(bits)) return false;
    value = std::bit_cast<double>(bits);
    return true;
}

bool ByteReader::text(std::string& value, uint32_t maxLength) {
    uint32_t length = 0;
    if (!u32(length)) return false;
    if (length > maxLength || length > remaining()) return fail();
    value.assign(reinterpret_cast<const char*>(bytes_.data() + position_), length);
    position_ += length;
    return true;
}

bool ByteReader::text(std::string& value, uint32_t maxLength, ReadBudget& budget) {
    uint32_t length = 0;
    if (!u32(length)) return false;
    // The budget comes last, so a length refused by the first two tests takes nothing from it.
    if (length > maxLength || length > remaining() || !budget.take(length, 1)) return fail();
    value.assign(reinterpret_cast<const char*>(bytes_.data() + position_), length);
    position_ += length;
    return true;
}

bool ByteReader::count(uint32_t& value, size_t minItemBytes, size_t itemMemoryBytes, ReadBudget& budget) {
    uint32_t n = 0;
    if (!count(n, minItemBytes)) return false;
    if (!budget.take(n, itemMemoryBytes)) return fail();
    value = n;
    return true;
}

bool ByteReader::count(uint32_t& value, size_t minItemBytes) {
    uint32_t n = 0;
    if (!u32(n)) return false;
    // Dividing avoids a product that could overflow: with 10 bytes left and items of at least 4, a
    // count of 2 passes and 3 fails. A minimum of 0 turns this test off.
    if (minItemBytes != 0 && uint64_t(n) > remaining() / minItemBytes) return fail();
    value = n;
    return true;
}

// `part` views the same bytes and has its own position and failure flag, so a bad record inside it
// does not fail this reader.
bool ByteReader::sub(size_t size, ByteReader& part) {
    if (failed_ || remaining() < size) return fail();
    part = ByteReader(bytes_.subspan(position_, size));
    position_ += size;
    return true;
}

bool ByteReader::skip(size_t size) {
    if (failed_ || remaining() < size) return fail();
    position_ += size;
    return true;
}

// The division tells whether the product would exceed `total` without computing it. With 8 per
// byte and a total of 4096, 100 input bytes give 800, while 1000 exceed 4096 / 8 = 512 and give
// 4096.
ReadBudget::ReadBudget(size_t inputBytes, size_t perInputByte, size_t total)
    : left_(perInputByte != 0 && inputBytes > total / perInputByte ? total : inputBytes * perInputByte) {}

bool ReadBudget::take(uint64_t count, size_t itemBytes) {
    // With 100 bytes left and items of 24, 4 fit and 5 are refused; after that even a count of 0
    // is refused. The same test keeps the subtraction below from wrapping.
    if (spent_ || (itemBytes != 0 && count > left_ / itemBytes)) {
        spent_ = true;
        return false;
    }
    left_ -= size_t(count) * itemBytes;
    return true;
}

}  // namespace orvel
