// The height file reader: both forms, the grid's layout, and every way a file can fail to match.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orvel/assets/HeightFile.h"
#include "orvel/core/FileIO.h"
#include "support/TempDir.h"
#include "tests/assets/HeightFileBuilder.h"

using testsupport::hffFile;

namespace {

// Small enough that the largest sample, 44 at (4, 4), fits a byte.
constexpr uint32_t kSide = 5;

// Sample (x, z) holds 10 × z + x: a file read in the wrong order shows at once.
std::vector<uint8_t> grid() {
    // Sample (3, 2) lies at index 2 × 5 + 3 = 13 and holds 23; with x and z swapped, 32 would be
    // found there.
    std::vector<uint8_t> samples(kSide * kSide);
    for (uint32_t z = 0; z < kSide; ++z) {
        for (uint32_t x = 0; x < kSide; ++x) samples[z * kSide + x] = uint8_t(10 * z + x);
    }
    return samples;
}

// Takes the file by value, so the caller's bytes stay as they are. The offset must lie inside the
// file.
std::vector<uint8_t> withHeaderByte(std::vector<uint8_t> file, size_t at, uint8_t value) {
    file[at] = value;
    return file;
}

// Here the caller knows the side and supplies the buffer. Each case is written to disk under its
// own name, because the extension decides which form the reader expects.
TEST(HeightFile, ReadsBothFormsRowByRowAndRefusesWhatDoesNotMatch) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        orvel::LoadFailure failure;  // None: read
    };
    using enum orvel::LoadFailure;
    const std::vector<uint8_t> samplesOnly = grid();
    std::vector<uint8_t> longRaw = samplesOnly;
    longRaw.push_back(0);
    // 64 header bytes and 24 of the 25 samples.
    std::vector<uint8_t> shortHff = hffFile(grid(), kSide, kSide);
    shortHff.pop_back();
    // The samples 16 bytes further on, with the data offset saying so.
    std::vector<uint8_t> movedData = hffFile(std::vector<uint8_t>(16, 0xEE), kSide, kSide);
    // The builder gave 64 + 16 = 80 bytes, the last 16 of them 0xEE. Only the low byte of the
    // 16-bit offset needs changing, as 80 fits in it. A reader that assumed offset 64 would return
    // 0xEE bytes instead of the grid.
    movedData[14] = 80;
    movedData.insert(movedData.end(), samplesOnly.begin(), samplesOnly.end());
    // A raw file has no header, so its length alone tells short from long. The 63-byte file is one
    // byte short of a header. Byte 39 is the high half of the 16-bit field at 38, which catches a
    // check of the low byte alone. "grid.HFF" holds a valid file and is refused for its name.
    const Case cases[] = {
        {"grid.raw", grid(), None},
        {"short.raw", std::vector<uint8_t>(samplesOnly.begin(), samplesOnly.end() - 1), Truncated},
        {"long.raw", longRaw, Malformed},
        {"grid.hff", hffFile(grid(), kSide, kSide), None},
        {"garbage-header.hff", hffFile(grid(), kSide, kSide, 0xA5), None},
        {"moved-data.hff", movedData, None},
        {"narrow.hff", hffFile(grid(), kSide - 1, kSide), Unsupported},
        {"low.hff", hffFile(grid(), kSide, kSide + 1), Unsupported},
        {"byte24.hff", withHeaderByte(hffFile(grid(), kSide, kSide), 24, 0), Malformed},
        {"byte25.hff", withHeaderByte(hffFile(grid(), kSide, kSide), 25, 1), Malformed},
        {"field38.hff", withHeaderByte(hffFile(grid(), kSide, kSide), 39, 1), Malformed},
        {"short.hff", shortHff, Truncated},
        {"header-only.hff", std::vector<uint8_t>(63, 0), Truncated},
        {"grid.HFF", hffFile(grid(), kSide, kSide), WrongFormat},
        {"grid.bin", grid(), WrongFormat},
    };
    testsupport::TempDir directory;
    orvel::FileReader reader;
    for (const Case& c : cases) {
        const std::filesystem::path path = directory.path() / c.name;
        ASSERT_TRUE(orvel::writeFile(path, c.bytes.data(), c.bytes.size()));
        // 0xFF occurs nowhere in the grid, so a sample left unwritten shows in the comparison.
        std::vector<uint8_t> samples(kSide * kSide, 0xFF);
        EXPECT_EQ(orvel::readHeightFile(reader, path, kSide, samples).failure(), c.failure) << c.name;
        if (c.failure == None) {
            EXPECT_EQ(samples, grid()) << c.name;
        }
        // One reader serves all the cases, so a failed read has to close its file too.
        EXPECT_FALSE(reader.isOpen()) << c.name;
    }
    std::vector<uint8_t> samples(kSide * kSide);
    EXPECT_EQ(orvel::readHeightFile(reader, directory.path() / "missing.raw", kSide, samples).failure(), NoFile);
    // The file is the good one written in the loop; the buffer is one sample short of its 25.
    std::vector<uint8_t> tooFew(kSide * kSide - 1);
    EXPECT_EQ(orvel::readHeightFile(reader, directory.path() / "grid.raw", kSide, tooFew).failure(), Unsupported)
        << "the buffer must hold the whole grid";
}

// Here the reader finds the side itself, up to a maximum, and sizes the output. Side and samples
// must change together or not at all.
TEST(HeightFile, ASquareFileOfAnySideGivesItsSideAndRefusesOthers) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        orvel::LoadFailure failure;  // None: read, side kSide
    };
    using enum orvel::LoadFailure;
    constexpr uint32_t kMaxSide = 8;
    std::vector<uint8_t> cutHff = hffFile(grid(), kSide, kSide);
    cutHff.pop_back();
    // 26 bytes are no square, while 1 and 81 bytes are squares whose sides, 1 and 9, are not
    // accepted. The wide ".hff" has no samples at all and still must fail as unsupported, so its
    // side is judged before its length. A 5 × 6 header is malformed here, though it is merely
    // unsupported where the caller names the side.
    const Case cases[] = {
        {"grid.raw", grid(), None},
        {"grid.hff", hffFile(grid(), kSide, kSide), None},
        {"not-square.raw", std::vector<uint8_t>(kSide * kSide + 1, 0), Malformed},
        {"oblong.hff", hffFile(grid(), kSide, kSide + 1), Malformed},
        {"one-sample.raw", std::vector<uint8_t>(1, 0), Unsupported},
        {"too-wide.raw", std::vector<uint8_t>((kMaxSide + 1) * (kMaxSide + 1), 0), Unsupported},
        {"too-wide.hff", hffFile({}, kMaxSide + 1, kMaxSide + 1), Unsupported},
        {"cut.hff", cutHff, Truncated},
        {"header-only.hff", std::vector<uint8_t>(63, 0), Truncated},
        {"grid.bin", grid(), WrongFormat},
    };
    testsupport::TempDir directory;
    orvel::FileReader reader;
    for (const Case& c : cases) {
        const std::filesystem::path path = directory.path() / c.name;
        ASSERT_TRUE(orvel::writeFile(path, c.bytes.data(), c.bytes.size()));
        // Start values that a successful read would replace: it gives side 5 and 25 samples.
        std::vector<uint8_t> samples{7};
        uint32_t side = 1;
        EXPECT_EQ(orvel::readSquareHeightFile(reader, path, kMaxSide, samples, side).failure(), c.failure) << c.name;
        if (c.failure == None) {
            EXPECT_EQ(side, kSide) << c.name;
            EXPECT_EQ(samples, grid()) << c.name;
        } else {
            EXPECT_EQ(side, 1u) << c.name << ": a failure leaves the side";
            EXPECT_EQ(samples, std::vector<uint8_t>{7}) << c.name << ": a failure leaves the samples";
        }
        EXPECT_FALSE(reader.isOpen()) << c.name;
    }
}

// The last path ends in "hff" without a dot, so it has no extension.
TEST(HeightFile, TheFormIsTheExtensionsCaseSensitively) {
    EXPECT_EQ(orvel::heightFileFormat("terrains/a.raw"), orvel::HeightFileFormat::Raw);
    EXPECT_EQ(orvel::heightFileFormat("terrains/a.hff"), orvel::HeightFileFormat::Hff);
    EXPECT_EQ(orvel::heightFileFormat("terrains/a.HFF"), orvel::HeightFileFormat::Unknown);
    EXPECT_EQ(orvel::heightFileFormat("terrains/hff"), orvel::HeightFileFormat::Unknown);
}

}  // namespace
