// A file written whole or not at all: writers of one file at once each replace it whole, and a full
// disk, a missing folder or a target that cannot be replaced fail the write, keep the old
// file and leave no temporary behind.

#include "orvel/core/ReplacingFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orvel/core/FileIO.h"
#include "support/ChildProcesses.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using orvel::WriteFailure;

// Exit codes of the children.
constexpr int kChildOk = 0;
// Each step that can fail in a child has its own code, so a failed expectation in the parent tells
// which one it was.
constexpr int kWriteFailed = 1;
constexpr int kReadMixedFile = 2;

// Gives bare names, without the folder, in the order of the directory iterator. That order is
// unspecified, so a caller that expects more than one name has to sort them.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
    return files;
}

// Whether `bytes` is one writer's contents: `size` bytes, all of one value.
bool wholeContents(const std::vector<uint8_t>& bytes, size_t size) {
    // The length is compared first, so a short or empty file is rejected before bytes[0] is looked
    // at.
    return bytes.size() == size && std::all_of(bytes.begin(), bytes.end(), [&](uint8_t b) { return b == bytes[0]; });
}

TEST(ReplacingFile, WritersOfOneFileAtOnceEachReplaceItWhole) {
    constexpr int kWriters = 8;
    constexpr int kRounds = 40;
    constexpr size_t kSize = 64 * 1024;
    testsupport::TempDir folder;
    const fs::path path = folder.path() / "shared.bin";
    // Each writer runs the lambda as a child process and its return value comes back as the exit
    // code, since expectations failing in a child would not reach this process.
    const std::vector<int> codes = testsupport::runTogether(kWriters, [&](int writer) {
        for (int round = 0; round < kRounds; ++round) {
            // One value fills the whole buffer, so two values in the file mean that parts of two
            // writes were mixed.
            const std::vector<uint8_t> bytes(kSize, uint8_t(writer * kRounds + round));
            if (!orvel::writeFileReplacing(path, bytes)) return kWriteFailed;
            // Whoever wrote last, the file is one writer's whole.
            const std::optional<std::vector<uint8_t>> read = orvel::readFile(path);
            // A file that cannot be read counts as a failure too: after this child's own write the
            // path must hold a complete file, even while another child is replacing it.
            if (!read || !wholeContents(*read, kSize)) return kReadMixedFile;
        }
        return kChildOk;
    });
    for (int writer = 0; writer < kWriters; ++writer) EXPECT_EQ(codes[size_t(writer)], kChildOk) << "writer " << writer;
    const std::optional<std::vector<uint8_t>> last = orvel::readFile(path);
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(wholeContents(*last, kSize));
    EXPECT_EQ(filesIn(folder.path()), std::vector<fs::path>{"shared.bin"}) << "no temporary is left";
}

struct FullDisk {
    const char* name;
    size_t bytes;  // written with room for kRoom
};
// More than the 100 bytes of the old file, less than either size under test (3000 and 204800
// bytes).
constexpr rlim_t kRoom = 1024;

class ReplacingFileOnAFullDisk : public testing::TestWithParam<FullDisk> {};

TEST_P(ReplacingFileOnAFullDisk, FailsTheWriteAndKeepsTheOldFile) {
    testsupport::TempDir folder;
    const fs::path path = folder.path() / "saves" / "quick.sav";
    fs::create_directory(path.parent_path());
    // Old and new contents differ in length and in value (100 sevens against many nines), so any
    // trace of the failed write would show.
    const std::vector<uint8_t> old(100, 7);
    ASSERT_TRUE(orvel::writeFileReplacing(path, old));
    // The limit is set in a child, so the test process keeps its own room for files.
    const int code = testsupport::runInChild([&] {
        const testsupport::FileSizeLimit room(kRoom);
        if (!room.set()) return testsupport::kChildCannotStart;
        const orvel::WriteStatus status = orvel::writeFileReplacing(path, std::vector<uint8_t>(GetParam().bytes, 9));
        // The reason for the failure travels as the exit code and is compared with DiskFull in the
        // parent.
        return int(status.failure());
    });
    EXPECT_EQ(code, int(WriteFailure::DiskFull));
    EXPECT_EQ(orvel::readFile(path), old);
    EXPECT_EQ(filesIn(path.parent_path()), std::vector<fs::path>{"quick.sav"}) << "no temporary is left";
}

// A small write can sit in a stream's buffer and fail as late as the flush, while a large one
// fails midway. Both have to be reported.
INSTANTIATE_TEST_SUITE_P(Sizes, ReplacingFileOnAFullDisk,
                         testing::Values(FullDisk{"SmallerThanAStreamBuffer", 3000},
                                         FullDisk{"ManyTimesTheRoom", 200 * 1024}),
                         [](const testing::TestParamInfo<FullDisk>& size) { return std::string(size.param.name); });

TEST(ReplacingFile, AMissingFolderOrATargetThatCannotBeReplacedFailsAndLeavesNoTemporary) {
    testsupport::TempDir folder;
    const std::vector<uint8_t> bytes = {1, 2, 3};
    // The missing folder is not created either: the listing at the end holds just "saves" and
    // "taken".
    EXPECT_EQ(orvel::writeFileReplacing(folder.path() / "missing" / "quick.sav", bytes), WriteFailure::CannotCreate);
    // A file where the folder should be.
    std::ofstream(folder.path() / "saves") << "not a folder";
    EXPECT_EQ(orvel::writeFileReplacing(folder.path() / "saves" / "quick.sav", bytes), WriteFailure::CannotCreate);
    // A folder with something in it where the file should be.
    fs::create_directories(folder.path() / "taken" / "inside");
    // A folder that is not empty cannot be replaced by a rename, so this write gets as far as the
    // last step, and its temporary has to be removed again.
    EXPECT_EQ(orvel::writeFileReplacing(folder.path() / "taken", bytes), WriteFailure::CannotReplace);
    EXPECT_TRUE(fs::is_directory(folder.path() / "taken" / "inside"));
    std::vector<fs::path> left = filesIn(folder.path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<fs::path>{"saves", "taken"}));
}

TEST(ReplacingFile, AFileAnotherProgramWroteIsRenamedOverTheTargetOnCommitAndRemovedWithoutOne) {
    testsupport::TempDir folder;
    const fs::path path = folder.path() / "shader.bin";
    {
        orvel::ReplacingFile file(path, orvel::FileSync::Lazy);
        ASSERT_TRUE(file.status());
        // The temporary shares the target's folder because a rename replaces a file in one step
        // only within one file system.
        EXPECT_EQ(file.temporaryPath().parent_path(), folder.path());
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the commit renames it.
        std::ofstream(file.temporaryPath()) << "compiled";
        EXPECT_TRUE(file.commit());
    }
    EXPECT_EQ(orvel::readTextFile(path), "compiled");
    {
        // Left without a commit: the end of the block has to remove the temporary and leave the
        // earlier contents in place.
        orvel::ReplacingFile file(path);
        std::ofstream(file.temporaryPath()) << "abandoned";
    }
    EXPECT_EQ(orvel::readTextFile(path), "compiled");
    EXPECT_EQ(filesIn(folder.path()), std::vector<fs::path>{"shader.bin"});
}

}  // namespace
