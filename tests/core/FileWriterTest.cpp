// A file created new: where the name is taken already the writer fails and leaves the file as it was,
// so that two processes picking one new name at once never write into one file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "orvel/core/FileIO.h"
#include "support/TempDir.h"

namespace {

std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileWriter, OpenNewCreatesAFileAndRefusesOneThatIsThere) {
    testsupport::TempDir folder;
    const std::filesystem::path file = folder.path() / "replay-1.replay";
    orvel::FileWriter first;
    ASSERT_TRUE(first.openNew(file));
    ASSERT_TRUE(first.write(uint32_t(7)));

    orvel::FileWriter second;
    EXPECT_FALSE(second.openNew(file)) << "the name is the first writer's";
    EXPECT_FALSE(second.isOpen());
    ASSERT_TRUE(first.close());
    EXPECT_EQ(contentsOf(file).size(), sizeof(uint32_t)) << "the second writer cut nothing";
    EXPECT_FALSE(second.openNew(file)) << "nor once the first has closed it";
}

}  // namespace
