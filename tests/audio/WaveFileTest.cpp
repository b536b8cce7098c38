// The reader of the game's sound files: what it takes, and one reason for each way a file is broken.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "orvel/audio/WaveFile.h"
#include "support/TempDir.h"

using orvel::LoadFailure;
using orvel::WaveSound;

namespace {

// Fills frames * channels interleaved samples. The step 977 is odd, so 65536 samples pass before a
// value returns, and a lost, doubled or swapped sample shows in a comparison. Sample 0 is -32768
// and sample 1 is 977 - 32768 = -31791.
WaveSound sound(uint16_t channels, size_t frames) {
    WaveSound s;
    s.sampleRate = 22050;
    s.channels = channels;
    // The subtraction is done in size_t and wraps below zero; the cast to int16_t keeps the low 16
    // bits, which gives the signed value.
    for (size_t i = 0; i < frames * channels; ++i) s.samples.push_back(int16_t(i * 977 % 65536 - 32768));
    return s;
}

// Overwrites two bytes, low byte first as RIFF stores numbers. The vector is not grown, so at + 2
// must not pass its end.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, uint16_t(v));
    put16(b, at + 2, uint16_t(v >> 16));
}

// Offsets in the plain 44-byte header encodeWave writes.
constexpr size_t kRiffSize = 4, kWave = 8, kFmtSize = 16, kFormat = 20, kChannels = 22, kRate = 24, kByteRate = 28;
// The format chunk fills bytes 12 to 35 (8 of header, 16 of fields), so the data tag stands at 36
// and the samples start at 44. If encodeWave wrote a longer format chunk, the edits below would
// hit the wrong fields.
constexpr size_t kBlockAlign = 32, kBits = 34, kDataTag = 36, kDataSize = 40;

}  // namespace

TEST(WaveFile, ReadsBackWhatItWritesMonoAndStereo) {
    for (uint16_t channels : {1, 2}) {
        const WaveSound written = sound(channels, 301);
        WaveSound read;
        ASSERT_TRUE(orvel::parseWave(orvel::encodeWave(written), read)) << channels;
        EXPECT_EQ(read.sampleRate, written.sampleRate);
        EXPECT_EQ(read.channels, channels);
        EXPECT_EQ(read.samples, written.samples);
        // The length counts frames, not samples: the stereo sound holds 602 samples but lasts as
        // long as the mono one.
        EXPECT_FLOAT_EQ(read.seconds(), 301.0f / 22050.0f);
    }
}

TEST(WaveFile, SkipsOtherChunksAndTakesTheExtensibleFormOfPcm) {
    const std::vector<uint8_t> plain = orvel::encodeWave(sound(1, 10));
    // A "LIST" chunk of odd size (padded) before the format, and the extensible format chunk.
    std::vector<uint8_t> bytes(plain.begin(), plain.begin() + 12);
    bytes.reserve(plain.size() + 64);
    // The size field says 3 but the body takes 4 bytes, as RIFF pads chunks to an even length. A
    // reader that steps on by 3 looks for the next tag one byte early.
    const std::vector<uint8_t> list{'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    bytes.insert(bytes.end(), list.begin(), list.end());
    std::vector<uint8_t> format(8 + 40, 0);
    std::memcpy(format.data(), "fmt ", 4);
    put32(format, 4, 40);
    std::copy(plain.begin() + kFormat, plain.begin() + kDataTag, format.begin() + 8);
    put16(format, 8, 0xFFFE);
    // The size of what follows this field: 16 + 2 + 22 makes the chunk's 40 bytes.
    put16(format, 8 + 16, 22);
    put16(format, 8 + 24, 1);  // the sub-format: PCM
    bytes.insert(bytes.end(), format.begin(), format.end());
    bytes.insert(bytes.end(), plain.begin() + kDataTag, plain.end());
    // The RIFF size leaves out the first 8 bytes. The file has grown from 64 to 12 + 12 + 48 + 28
    // = 100 bytes, so 92 replaces 56.
    put32(bytes, kRiffSize, uint32_t(bytes.size() - 8));
    WaveSound read;
    ASSERT_TRUE(orvel::parseWave(bytes, read));
    EXPECT_EQ(read.samples, sound(1, 10).samples);
}

struct Broken {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    LoadFailure failure;
};

class BrokenWave : public testing::TestWithParam<Broken> {};

// Each case edits a fresh valid file of 76 bytes, 32 of them samples, so the expected reason comes
// from that one change.
TEST_P(BrokenWave, IsRefusedForOneReason) {
    std::vector<uint8_t> bytes = orvel::encodeWave(sound(1, 16));
    GetParam().change(bytes);
    WaveSound read;
    EXPECT_EQ(orvel::parseWave(bytes, read).failure(), GetParam().failure) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenWave,
    testing::Values(
        Broken{"empty", [](auto& b) { b.clear(); }, LoadFailure::Truncated},
        Broken{"cut in its signature", [](auto& b) { b.resize(3); }, LoadFailure::Truncated},
        Broken{"another kind of file", [](auto& b) { b[0] = 'X'; }, LoadFailure::WrongFormat},
        Broken{"a RIFF of something else", [](auto& b) { b[kWave] = 'A'; }, LoadFailure::WrongFormat},
        Broken{"shorter than its RIFF size", [](auto& b) { b.resize(b.size() - 2); }, LoadFailure::Truncated},
        Broken{"a chunk past the end", [](auto& b) { put32(b, kDataSize, 1000); }, LoadFailure::Truncated},
        Broken{"no data chunk", [](auto& b) { b[kDataTag] = 'x'; }, LoadFailure::Truncated},
        Broken{"format chunk too small", [](auto& b) { put32(b, kFmtSize, 12); }, LoadFailure::Malformed},
        Broken{"floating point samples", [](auto& b) { put16(b, kFormat, 3); }, LoadFailure::Unsupported},
        Broken{"8-bit samples", [](auto& b) { put16(b, kBits, 8); }, LoadFailure::Unsupported},
        Broken{"three channels", [](auto& b) { put16(b, kChannels, 3); }, LoadFailure::Unsupported},
        Broken{"no channels", [](auto& b) { put16(b, kChannels, 0); }, LoadFailure::Malformed},
        Broken{"a rate below 8 kHz", [](auto& b) { put32(b, kRate, 4000); }, LoadFailure::Unsupported},
        Broken{"a block size that is not the frame's", [](auto& b) { put16(b, kBlockAlign, 4); },
               LoadFailure::Malformed},
        Broken{"a byte rate that is not the rate's", [](auto& b) { put32(b, kByteRate, 7); }, LoadFailure::Malformed},
        Broken{"data that is not whole frames",
               [](auto& b) {
                   // Channels, block size and byte rate are changed together so that they agree
                   // with each other. What is left wrong is the data size: 30 bytes are 7 frames
                   // of 4 and 2 bytes over, and 30 stays below the 32 present, so the chunk does
                   // not run past the end.
                   put16(b, kChannels, 2);
                   put16(b, kBlockAlign, 4);
                   put32(b, kByteRate, 22050 * 4);
                   put32(b, kDataSize, 30);
               },
               LoadFailure::Malformed},
        Broken{"empty data", [](auto& b) { put32(b, kDataSize, 0); }, LoadFailure::Malformed},
        Broken{"data before its format",
               [](auto& b) {
                   // Both chunks are copied out before the resize drops them. Swapping them keeps
                   // the total length, so the RIFF size still fits and only the order is wrong.
                   std::vector<uint8_t> data(b.begin() + kDataTag, b.end());
                   std::vector<uint8_t> format(b.begin() + 12, b.begin() + kDataTag);
                   b.resize(12);
                   b.insert(b.end(), data.begin(), data.end());
                   b.insert(b.end(), format.begin(), format.end());
               },
               LoadFailure::Malformed}));

TEST(WaveFile, AMissingOrOversizedFileSaysSo) {
    testsupport::TempDir dir;
    WaveSound read;
    EXPECT_EQ(orvel::readWaveFile(dir.path() / "missing.wav", read).failure(), LoadFailure::NoFile);
    const std::filesystem::path big = dir.path() / "big.wav";
    // Writing one byte at offset kMaxWaveFileBytes makes the file exactly one byte larger than the
    // limit without writing the rest. The temporary stream closes at the end of the statement,
    // before the file is read.
    std::ofstream(big, std::ios::binary).seekp(std::streamoff(orvel::kMaxWaveFileBytes)) << 'x';
    EXPECT_EQ(orvel::readWaveFile(big, read).failure(), LoadFailure::TooLarge);
    const std::filesystem::path good = dir.path() / "good.wav";
    const std::vector<uint8_t> bytes = orvel::encodeWave(sound(2, 5));
    std::ofstream(good, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_TRUE(orvel::readWaveFile(good, read));
    EXPECT_EQ(read.frames(), 5u);
}
