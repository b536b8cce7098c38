// RIFF/WAVE reading and writing: 16-bit PCM, one or two channels.

#include "orvel/audio/WaveFile.h"

#include <cstring>
#include <optional>

#include "orvel/core/FileIO.h"

namespace orvel {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kPlainFormatBytes = 16;
// The extensible form adds its own size, valid bits, the channel mask and the sub-format's GUID, whose
// first two bytes are the plain format tag.
constexpr uint32_t kExtensibleFormatBytes = 40;
// The 16 plain bytes, then 2 for the added size, 2 for the valid bits and 4 for the channel mask.
constexpr size_t kExtensibleSubFormatOffset = 24;
constexpr uint32_t kRiffHeaderBytes = 12;
constexpr uint32_t kChunkHeaderBytes = 8;
constexpr uint16_t kBitsPerSample = 16;
constexpr uint16_t kMaxChannels = 2;

// Built byte by byte as little-endian, so neither the host's byte order nor the pointer's
// alignment matters. The caller checks that the bytes exist.
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
bool tagIs(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

struct Format {
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
};

// Malformed means the fields are missing or contradict each other; Unsupported means a consistent
// format this reader does not take. Bytes beyond the needed fields are ignored.
LoadStatus parseFormat(std::span<const uint8_t> chunk, Format& format) {
    if (chunk.size() < kPlainFormatBytes) return LoadFailure::Malformed;
    const uint8_t* p = chunk.data();
    uint16_t tag = u16(p);
    if (tag == kFormatExtensible) {
        if (chunk.size() < kExtensibleFormatBytes) return LoadFailure::Malformed;
        tag = u16(p + kExtensibleSubFormatOffset);
    }
    if (tag != kFormatPcm) return LoadFailure::Unsupported;
    format.channels = u16(p + 2);
    format.sampleRate = u32(p + 4);
    const uint32_t byteRate = u32(p + 8);
    format.blockAlign = u16(p + 12);
    const uint16_t bits = u16(p + 14);
    // Zeros are caught before the range checks, which would call a zero rate unsupported.
    if (format.channels == 0 || format.sampleRate == 0) return LoadFailure::Malformed;
    if (format.channels > kMaxChannels || bits != kBitsPerSample || format.sampleRate < kMinWaveSampleRate ||
        format.sampleRate > kMaxWaveSampleRate) {
        return LoadFailure::Unsupported;
    }
    // Stereo at 44100 Hz must give a blockAlign of 4 and a byte rate of 176400. Passing this also
    // means blockAlign is 2 or 4, so parseWave() can divide by it.
    if (format.blockAlign != format.channels * sizeof(int16_t) || byteRate != format.sampleRate * format.blockAlign) {
        return LoadFailure::Malformed;
    }
    return {};
}

}  // namespace

// Walks the chunks up to the first data chunk and ignores what follows it. `sound` is written only
// once all checks have passed, so a refused file leaves it as it was.
LoadStatus parseWave(std::span<const uint8_t> bytes, WaveSound& sound) {
    const uint8_t* p = bytes.data();
    const size_t size = bytes.size();
    if (size == 0) return LoadFailure::Truncated;
    // A file cut inside its signature is still told apart from a file of another kind.
    if (std::memcmp(p, "RIFF", std::min<size_t>(size, 4)) != 0) return LoadFailure::WrongFormat;
    if (size >= 12 && !tagIs(p + 8, "WAVE")) return LoadFailure::WrongFormat;
    if (size < kRiffHeaderBytes) return LoadFailure::Truncated;
    // The stored size leaves out the tag and the size field, 8 bytes: 100 bytes of samples behind
    // a 44-byte header store 136 and end at 144. The sum is 64-bit so that a huge stored size
    // cannot wrap.
    const uint64_t riffEnd = uint64_t(u32(p + 4)) + kChunkHeaderBytes;
    if (riffEnd > size) return LoadFailure::Truncated;

    std::optional<Format> format;
    size_t at = kRiffHeaderBytes;
    while (at < riffEnd) {
        if (riffEnd - at < kChunkHeaderBytes) return LoadFailure::Truncated;
        const uint8_t* header = p + at;
        const uint32_t chunkSize = u32(header + 4);
        at += kChunkHeaderBytes;
        // Compared with what remains, not by adding to `at`; the check above ensures that `at` has
        // not passed riffEnd, so the subtraction cannot wrap.
        if (chunkSize > riffEnd - at) return LoadFailure::Truncated;
        const std::span<const uint8_t> chunk = bytes.subspan(at, chunkSize);
        if (tagIs(header, "fmt ")) {
            if (format) return LoadFailure::Malformed;
            Format read;
            if (LoadStatus status = parseFormat(chunk, read); !status) return status;
            format = read;
        } else if (tagIs(header, "data")) {
            // The format must come before the data, and the data must hold whole frames.
            if (!format || chunkSize == 0 || chunkSize % format->blockAlign != 0) return LoadFailure::Malformed;
            sound.sampleRate = format->sampleRate;
            sound.channels = format->channels;
            sound.samples.resize(chunkSize / sizeof(int16_t));
            for (size_t i = 0; i < sound.samples.size(); ++i) {
                sound.samples[i] = int16_t(u16(chunk.data() + 2 * i));
            }
            return {};
        }
        // Chunks are padded to an even size.
        at += chunkSize + (chunkSize & 1u);
    }
    // The chunks ended without any data chunk.
    return LoadFailure::Truncated;
}

LoadStatus readWaveFile(const std::filesystem::path& path, WaveSound& sound) {
    const std::optional<std::vector<uint8_t>> bytes = readFile(path, kMaxWaveFileBytes);
    // readFile() gives no reason for a failure, so the status is worked out separately from the
    // same path and limit.
    if (!bytes) return fileReadFailure(path, kMaxWaveFileBytes);
    return parseWave(*bytes, sound);
}

std::vector<uint8_t> encodeWave(const WaveSound& sound) {
    const uint32_t dataBytes = uint32_t(sound.samples.size() * sizeof(int16_t));
    const uint16_t blockAlign = uint16_t(sound.channels * sizeof(int16_t));
    // 12 + 2 × 8 + 16 = 44 header bytes before the samples. No pad byte is needed, since 16-bit
    // samples always fill an even number of bytes.
    std::vector<uint8_t> out(kRiffHeaderBytes + 2 * kChunkHeaderBytes + kPlainFormatBytes + dataBytes);
    uint8_t* p = out.data();
    // These helpers write through the shared `p` without a bounds check, so the calls below must
    // follow the file's layout and add up to exactly the size of `out`.
    const auto put16 = [&](uint16_t v) {
        *p++ = uint8_t(v);
        *p++ = uint8_t(v >> 8);
    };
    const auto put32 = [&](uint32_t v) {
        put16(uint16_t(v));
        put16(uint16_t(v >> 16));
    };
    const auto tag = [&](const char* t) {
        std::memcpy(p, t, 4);
        p += 4;
    };
    tag("RIFF");
    put32(uint32_t(out.size()) - kChunkHeaderBytes);
    tag("WAVE");
    tag("fmt ");
    put32(kPlainFormatBytes);
    put16(kFormatPcm);
    put16(sound.channels);
    put32(sound.sampleRate);
    // The same products that parseFormat() checks.
    put32(sound.sampleRate * blockAlign);
    put16(blockAlign);
    put16(kBitsPerSample);
    tag("data");
    put32(dataBytes);
    for (int16_t s : sound.samples) put16(uint16_t(s));
    return out;
}

}  // namespace orvel
