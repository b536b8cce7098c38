#pragma once

// RIFF/WAVE files of 16-bit PCM, mono or stereo: the format the game's sounds are shipped in. Reading
// checks every chunk against the bytes it was given before it takes anything, and says in one
// LoadStatus why a file was refused. Writing makes the plain 44-byte-header form the reader takes.
//
// Threading: free functions over the caller's data; any thread.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "orvel/core/LoadStatus.h"

namespace orvel {

// Files above this are refused before they are read: a minute of stereo at 48 kHz fits.
inline constexpr uint64_t kMaxWaveFileBytes = uint64_t(16) << 20;
inline constexpr uint32_t kMinWaveSampleRate = 8000;
inline constexpr uint32_t kMaxWaveSampleRate = 192000;

struct WaveSound {
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    // Interleaved frames.
    std::vector<int16_t> samples;

    size_t frames() const { return channels != 0 ? samples.size() / channels : 0; }
    float seconds() const { return sampleRate != 0 ? float(frames()) / float(sampleRate) : 0.0f; }
};

LoadStatus parseWave(std::span<const uint8_t> bytes, WaveSound& sound);
LoadStatus readWaveFile(const std::filesystem::path& path, WaveSound& sound);
// The file's bytes for `sound` (1 or 2 channels).
std::vector<uint8_t> encodeWave(const WaveSound& sound);

}  // namespace orvel
