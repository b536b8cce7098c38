/*
 * Loads square grids of byte heights through a caller's FileReader, either into a span whose side
 * is already known or into a vector sized from what the file says. Both public readers choose the
 * format from the path before opening anything, then check size and header, leave the reader at
 * the first sample and finish in the same exact-length read. Once a file is open, it is closed
 * again on success and failure alike.
 */
#include "orvel/assets/HeightFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "orvel/core/FileIO.h"

namespace orvel {

namespace {

// The ".hff" header up to its last checked field, and where its fields are.
constexpr size_t kHffHeaderRead = 41;
constexpr size_t kHffDataOffsetAt = 14;
constexpr size_t kHffWidthAt = 16;
constexpr size_t kHffHeightAt = 20;
constexpr size_t kHffByte24At = 24;
constexpr size_t kHffByte25At = 25;
constexpr size_t kHffField38At = 38;

uint16_t readU16(const uint8_t* bytes) { return uint16_t(bytes[0] | (bytes[1] << 8)); }
uint32_t readU32(const uint8_t* bytes) {
    // Each byte is widened before its shift: as a plain int, a top byte of 128 or more would be
    // shifted into the sign bit.
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

// Reads from wherever the reader stands, so callers position it first.
LoadStatus readSamples(FileReader& reader, std::span<uint8_t> samples) {
    if (reader.read(samples.data(), samples.size()) != samples.size()) return LoadFailure::Truncated;
    return {};
}

LoadStatus readRaw(FileReader& reader, std::span<uint8_t> samples) {
    const int64_t size = reader.size();
    // With no header, the size is the only check. For side 4, 15 bytes are Truncated and 17 are
    // Malformed.
    if (size < int64_t(samples.size())) return LoadFailure::Truncated;
    if (size > int64_t(samples.size())) return LoadFailure::Malformed;
    return readSamples(reader, samples);
}

LoadStatus readHff(FileReader& reader, uint32_t side, std::span<uint8_t> samples) {
    uint8_t header[kHffHeaderRead] = {};
    if (reader.size() < kHffMinimumSize || reader.read(header, kHffHeaderRead) != kHffHeaderRead) {
        return LoadFailure::Truncated;
    }
    if (header[kHffByte24At] != kHffRequiredByte24 || header[kHffByte25At] != kHffRequiredByte25 ||
        readU16(header + kHffField38At) != kHffRequiredField38) {
        return LoadFailure::Malformed;
    }
    if (readU32(header + kHffWidthAt) != side || readU32(header + kHffHeightAt) != side) {
        return LoadFailure::Unsupported;
    }
    // The offset counts from the file's start, not from the end of the 41 bytes just read. One
    // that leaves too few samples shows up as a short read below.
    if (!reader.seek(readU16(header + kHffDataOffsetAt), SEEK_SET)) return LoadFailure::Truncated;
    return readSamples(reader, samples);
}

constexpr uint32_t kMinimumSide = 2;

// The side the open file's size or header gives, or a failure; the reader is left at the samples.
LoadStatus readSide(FileReader& reader, HeightFileFormat format, uint32_t maxSide, uint32_t& side) {
    const int64_t size = reader.size();
    if (format == HeightFileFormat::Raw) {
        // Rounding gives only a candidate, which squaring then confirms: 263169 bytes give 513 and
        // pass, while 263170 also round to 513 but fail. An empty file passes as 0 × 0 and is
        // refused by the minimum side.
        const auto root = uint32_t(std::llround(std::sqrt(double(std::max<int64_t>(size, 0)))));
        if (int64_t(root) * root != size) return LoadFailure::Malformed;
        if (root < kMinimumSide || root > maxSide) return LoadFailure::Unsupported;
        side = root;
        return {};
    }
    uint8_t header[kHffHeaderRead] = {};
    if (size < kHffMinimumSize || reader.read(header, kHffHeaderRead) != kHffHeaderRead) {
        return LoadFailure::Truncated;
    }
    if (header[kHffByte24At] != kHffRequiredByte24 || header[kHffByte25At] != kHffRequiredByte25 ||
        readU16(header + kHffField38At) != kHffRequiredField38) {
        return LoadFailure::Malformed;
    }
    const uint32_t width = readU32(header + kHffWidthAt);
    if (width != readU32(header + kHffHeightAt)) return LoadFailure::Malformed;
    if (width < kMinimumSide || width > maxSide) return LoadFailure::Unsupported;
    const int64_t dataOffset = readU16(header + kHffDataOffsetAt);
    // Signed arithmetic, so an offset beyond the end gives a negative remainder and fails too.
    // Side 513 at offset 64 needs at least 263233 bytes.
    if (size - dataOffset < int64_t(width) * width) return LoadFailure::Truncated;
    if (!reader.seek(dataOffset, SEEK_SET)) return LoadFailure::Truncated;
    side = width;
    return {};
}

}  // namespace

LoadStatus readSquareHeightFile(FileReader& reader, const std::filesystem::path& path, uint32_t maxSide,
                                std::vector<uint8_t>& samples, uint32_t& side) {
    const HeightFileFormat format = heightFileFormat(path);
    if (format == HeightFileFormat::Unknown) return LoadFailure::WrongFormat;
    if (!reader.open(path)) return fileReadFailure(path, UINT64_MAX);
    uint32_t found = 0;
    LoadStatus status = readSide(reader, format, maxSide, found);
    std::vector<uint8_t> read;
    if (status) {
        // The side has passed the range check by now, so this allocates at most maxSide² bytes.
        read.resize(size_t(found) * found);
        status = readSamples(reader, read);
    }
    reader.close();
    if (!status) return status;
    samples = std::move(read);
    side = found;
    return {};
}

HeightFileFormat heightFileFormat(const std::filesystem::path& path) {
    const std::filesystem::path extension = path.extension();
    // Only the last extension counts: "a.hff.raw" is Raw.
    if (extension == ".raw") return HeightFileFormat::Raw;
    if (extension == ".hff") return HeightFileFormat::Hff;
    return HeightFileFormat::Unknown;
}

LoadStatus readHeightFile(FileReader& reader, const std::filesystem::path& path, uint32_t side,
                          std::span<uint8_t> samples) {
    const HeightFileFormat format = heightFileFormat(path);
    if (format == HeightFileFormat::Unknown) return LoadFailure::WrongFormat;
    // Checked before opening, because the readers below take the span's size as the number of
    // samples to expect.
    if (samples.size() != size_t(side) * side) return LoadFailure::Unsupported;
    if (!reader.open(path)) return fileReadFailure(path, UINT64_MAX);
    const LoadStatus status =
        format == HeightFileFormat::Raw ? readRaw(reader, samples) : readHff(reader, side, samples);
    reader.close();
    return status;
}

}  // namespace orvel
