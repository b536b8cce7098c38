#pragma once

// Sound the tests can hear: every test program (and every game a test starts, which inherits the
// environment) plays into a file instead of a device. Before main, support/PrivateSoundOutput.cpp
// points the sound library (OpenAL Soft, through ALSOFT_CONF) at a configuration of the program's own
// whose "wave" device writes 16-bit stereo to soundOutputFile() in a folder of the program's own:
// tests never play through the machine's speakers and never share a file. The library reads the
// configuration once per process, so the file's name stays the same for the whole program; each
// device opened truncates it. Header-only, apart from the configuration.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace testsupport {

// Where the program's sound is written.
const std::filesystem::path& soundOutputFile();
// Writes a library configuration to `config` whose device writes to `output` (a game's own, for tests
// that start one with ALSOFT_CONF naming it).
void writeSoundOutputConfig(const std::filesystem::path& config, const std::filesystem::path& output);

// What a "wave" device wrote, as samples from −1 to 1, interleaved. A file still being written (its
// header's sizes not yet filled in) is read up to its end.
struct WrittenSound {
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    std::vector<float> samples;

    size_t frames() const { return channels != 0 ? samples.size() / channels : 0; }
    float at(size_t frame, uint16_t channel) const { return samples[frame * channels + channel]; }
    // The sum of squares of one channel over frames [from, to).
    double energy(uint16_t channel, size_t from = 0, size_t to = SIZE_MAX) const {
        double sum = 0.0;
        for (size_t f = from; f < std::min(to, frames()); ++f) sum += double(at(f, channel)) * double(at(f, channel));
        return sum;
    }
    float peak(size_t from = 0, size_t to = SIZE_MAX) const {
        float largest = 0.0f;
        for (size_t i = from * channels; i < std::min(to, frames()) * channels; ++i) {
            largest = std::max(largest, std::abs(samples[i]));
        }
        return largest;
    }
    // Frames from `from` on whose every channel is exactly 0.
    size_t silentFrames(size_t from, size_t to = SIZE_MAX) const {
        size_t n = 0;
        for (size_t f = from; f < std::min(to, frames()); ++f) {
            bool silent = true;
            for (uint16_t c = 0; c < channels; ++c) silent = silent && at(f, c) == 0.0f;
            n += silent ? 1 : 0;
        }
        return n;
    }
};

inline WrittenSound readWrittenSound(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    WrittenSound sound;
    const auto u16 = [&](size_t at) { return uint16_t(bytes[at] | (bytes[at + 1] << 8)); };
    const auto u32 = [&](size_t at) { return uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16); };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return sound;
    uint16_t format = 0, bits = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint32_t size = u32(at + 4);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && at + 8 + 16 <= bytes.size()) {
            format = u16(at + 8);
            sound.channels = u16(at + 10);
            sound.sampleRate = u32(at + 12);
            bits = u16(at + 22);
            // The extensible form names the real format in its sub-format's first two bytes.
            if (format == 0xFFFE && at + 8 + 26 <= bytes.size()) format = u16(at + 8 + 24);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            at += 8;
            const size_t width = bits / 8;
            for (; width != 0 && at + width <= bytes.size(); at += width) {
                if (format == 1 && bits == 16) {
                    sound.samples.push_back(float(int16_t(u16(at))) / 32768.0f);
                } else if (format == 3 && bits == 32) {
                    float v;
                    std::memcpy(&v, &bytes[at], 4);
                    sound.samples.push_back(v);
                }
            }
            sound.samples.resize(sound.frames() * sound.channels);
            return sound;
        }
        at += 8 + size + (size & 1u);
    }
    return sound;
}

}  // namespace testsupport
