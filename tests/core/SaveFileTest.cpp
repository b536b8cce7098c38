// The save container and its byte records: bounded reading. Writing a save whole or not at all is
// ReplacingFile's (ReplacingFileTest.cpp).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orvel/core/SaveFile.h"
#include "support/TempDir.h"

namespace {

using orvel::ByteReader;
using orvel::ByteWriter;
using orvel::SaveFileStatus;

TEST(SaveFile, PacksAndUnpacksTheMissionAndPayloadAndRefusesNewerVersions) {
    const std::vector<uint8_t> payload = {1, 2, 3, 250};
    const std::vector<uint8_t> file = orvel::packSaveFile(3, "missions/patrol", payload);
    orvel::SaveFileContents contents;
    ASSERT_EQ(orvel::unpackSaveFile(file, 3, contents), SaveFileStatus::Ok);
    EXPECT_EQ(contents.version, 3u);
    EXPECT_EQ(contents.missionName, "missions/patrol");
    EXPECT_EQ(contents.payload, payload);

    orvel::SaveFileContents untouched;
    EXPECT_EQ(orvel::unpackSaveFile(file, 2, untouched), SaveFileStatus::NewerVersion);
    EXPECT_TRUE(untouched.missionName.empty());
    // Every cut of the file is truncated, never read past its end.
    for (size_t size = 0; size < file.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_EQ(orvel::unpackSaveFile(std::span(file.data(), size), 3, untouched), SaveFileStatus::Truncated);
    }
}

TEST(SaveFile, AReaderFailsPastItsEndAndRefusesCountsThatCannotFit) {
    ByteWriter out;
    out.u32(0xDEADBEEF);
    out.u32(5);  // a count of 5 items of 4 bytes, with only 4 bytes behind it
    out.u32(7);
    out.text("abc");
    ByteReader in(out.bytes());
    uint32_t value = 0, count = 0;
    EXPECT_TRUE(in.u32(value));
    EXPECT_EQ(value, 0xDEADBEEFu);
    EXPECT_FALSE(in.count(count, sizeof(uint32_t)));
    EXPECT_EQ(count, 0u);
    // Failed for good: later reads fail too, and leave their output alone.
    value = 99;
    EXPECT_FALSE(in.u32(value));
    EXPECT_EQ(value, 99u);

    ByteReader texts(out.bytes());
    std::string text;
    texts.skip(12);
    EXPECT_FALSE(texts.text(text, 2));  // longer than allowed
    ByteReader exact(out.bytes());
    exact.skip(12);
    EXPECT_TRUE(exact.text(text, 3));
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(exact.atEnd());
    uint8_t byte = 0;
    EXPECT_FALSE(exact.u8(byte));
}

TEST(SaveFile, ABudgetHoldsReadingToAMultipleOfItsInputAndATotal) {
    orvel::ReadBudget perByte(100, 4, 1000);
    EXPECT_EQ(perByte.left(), 400u);
    EXPECT_TRUE(perByte.take(50, 8));
    EXPECT_EQ(perByte.left(), 0u);
    EXPECT_TRUE(perByte.take(0, 8));
    EXPECT_FALSE(perByte.take(1, 1));
    EXPECT_TRUE(perByte.spent());
    EXPECT_FALSE(perByte.take(0, 1)) << "spent for good";

    EXPECT_EQ(orvel::ReadBudget(1000, 4, 1000).left(), 1000u) << "the total caps a large input";
    EXPECT_EQ(orvel::ReadBudget(SIZE_MAX, SIZE_MAX, 1000).left(), 1000u) << "without overflowing";
    orvel::ReadBudget huge(100, 4, 1000);
    EXPECT_FALSE(huge.take(UINT64_MAX, 2)) << "a count whose bytes overflow is refused";

    // A count that the remaining bytes could carry but the budget cannot hold fails the reader.
    ByteWriter out;
    out.u32(3);
    for (int i = 0; i < 3; ++i) out.u32(uint32_t(i));
    uint32_t count = 0;
    orvel::ReadBudget room(out.size(), 8, 1000);
    ByteReader fits(out.bytes());
    EXPECT_TRUE(fits.count(count, sizeof(uint32_t), 32, room));
    EXPECT_EQ(count, 3u);
    orvel::ReadBudget tight(out.size(), 1, 1000);
    ByteReader refused(out.bytes());
    count = 0;
    EXPECT_FALSE(refused.count(count, sizeof(uint32_t), 32, tight));
    EXPECT_TRUE(refused.failed());
    EXPECT_EQ(count, 0u);
    std::string text;
    orvel::ReadBudget none(0, 1, 1000);
    ByteWriter named;
    named.text("abc");
    ByteReader texts(named.bytes());
    EXPECT_FALSE(texts.text(text, 3, none));
    EXPECT_TRUE(text.empty());
}

TEST(SaveFile, AMissingFileIsMissingAndAFolderCannotBeRead) {
    testsupport::TempDir dir;
    std::vector<uint8_t> read;
    EXPECT_EQ(orvel::readSaveFileBytes(dir.path() / "none.sav", read), SaveFileStatus::Missing);
    EXPECT_EQ(orvel::readSaveFileBytes(dir.path(), read), SaveFileStatus::CannotRead);
}

}  // namespace
