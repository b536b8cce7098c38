#include "orvel/assets/HeightFile.h"

#include <cstdio>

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
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

bool readSamples(FileReader& reader, std::span<uint8_t> samples) {
    return reader.read(samples.data(), samples.size()) == samples.size();
}

bool readRaw(FileReader& reader, std::span<uint8_t> samples) {
    return reader.size() == int64_t(samples.size()) && readSamples(reader, samples);
}

bool readHff(FileReader& reader, uint32_t side, std::span<uint8_t> samples) {
    uint8_t header[kHffHeaderRead] = {};
    if (reader.size() < kHffMinimumSize || reader.read(header, kHffHeaderRead) != kHffHeaderRead) {
        return false;
    }
    const bool headerMatches = readU32(header + kHffWidthAt) == side && readU32(header + kHffHeightAt) == side &&
                               header[kHffByte24At] == kHffRequiredByte24 &&
                               header[kHffByte25At] == kHffRequiredByte25 &&
                               readU16(header + kHffField38At) == kHffRequiredField38;
    return headerMatches && reader.seek(readU16(header + kHffDataOffsetAt), SEEK_SET) && readSamples(reader, samples);
}

}  // namespace

HeightFileFormat heightFileFormat(const std::filesystem::path& path) {
    const std::filesystem::path extension = path.extension();
    if (extension == ".raw") return HeightFileFormat::Raw;
    if (extension == ".hff") return HeightFileFormat::Hff;
    return HeightFileFormat::Unknown;
}

bool readHeightFile(FileReader& reader, const std::filesystem::path& path, uint32_t side, std::span<uint8_t> samples) {
    const HeightFileFormat format = heightFileFormat(path);
    if (format == HeightFileFormat::Unknown || samples.size() != size_t(side) * side || !reader.open(path)) {
        return false;
    }
    const bool ok = format == HeightFileFormat::Raw ? readRaw(reader, samples) : readHff(reader, side, samples);
    reader.close();
    return ok;
}

}  // namespace orvel
