// Command files: one command a line in the order of the lines, blank and comment lines skipped, and a
// file with one malformed line refused whole, naming the file, the line and why.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "halvo/sim/CommandFile.h"
#include "support/TempDir.h"

using namespace halvo;

namespace {

// The text also varies its line ends: the sixth line closes with \r\n and the last has none, and
// both must still give a command.
TEST(CommandFile, GivesOneCommandALineInTheirOrderSkippingBlankAndCommentLines) {
    std::string error;
    const std::optional<std::vector<Command>> commands = parseCommands(
        "# the opening\n"
        "30 GoodGuys move units 7 point 1 0.5 2\n"
        "\n"
        "   \t\n"
        "  # held\n"
        "45 BadGuys hold units 9,10\r\n"
        "12 GoodGuys attack units 7 target 9",
        error);
    ASSERT_TRUE(commands.has_value()) << error;
    ASSERT_EQ(commands->size(), 3u);
    // No side is named here or in the third command, so these comparisons also need GoodGuys to be
    // the default side of Command.
    EXPECT_EQ((*commands)[0], (Command{.tick = 30, .kind = CommandKind::Move, .units = {7}, .point = {1, 0.5f, 2}}));
    EXPECT_EQ((*commands)[1], (Command{.tick = 45, .side = BadGuys, .kind = CommandKind::Hold, .units = {9, 10}}));
    EXPECT_EQ((*commands)[2], (Command{.tick = 12, .kind = CommandKind::Attack, .units = {7}, .target = 9}))
        << "lines keep their order, whatever their ticks";
    // An empty text is a valid file of no commands: the result holds an empty vector rather than
    // being nullopt.
    EXPECT_TRUE(parseCommands("", error).value().empty());
}

struct MalformedFile {
    const char* text;
    const char* error;
};

class MalformedCommandFile : public testing::TestWithParam<MalformedFile> {};

TEST_P(MalformedCommandFile, IsRefusedWholeWithTheLineAndWhy) {
    std::string error;
    EXPECT_FALSE(parseCommands(GetParam().text, error).has_value());
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedCommandFile,
    testing::Values(MalformedFile{"1 GoodGuys stop units 7\n2 Goodguys stop units 7\n",
                                  "line 2: column 3: \"Goodguys\" is not a side (GoodGuys or BadGuys)"},
                    MalformedFile{"# fine\n\n1 GoodGuys move units 7\n", "line 3: column 12: \"move\" needs a point"},
                    MalformedFile{"1 GoodGuys stop units 7 # a comment ends no line\n",
                                  "line 1: column 25: \"#\" is more than the command holds"},
                    MalformedFile{"1 GoodGuys stop units 7\r\nstop\r\n",
                                  "line 2: column 1: \"stop\" is not a tick (a whole number from 0)"}));

TEST(CommandFile, AFileNamesItselfInItsError) {
    testsupport::TempDir folder;
    const std::filesystem::path file = folder.path() / "orders.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(file) << "1 GoodGuys stop units 7\n1 GoodGuys jump units 7\n";
    std::string error;
    EXPECT_FALSE(readCommandFile(file, error).has_value());
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the list of kinds after it open.
    EXPECT_EQ(error.rfind(file.string() + ": line 2: column 12: \"jump\" is not a kind", 0), 0u) << error;

    EXPECT_FALSE(readCommandFile(folder.path() / "missing.txt", error).has_value());
    // The whole string is compared, so the message of the call before must have been replaced, not
    // added to.
    EXPECT_EQ(error, (folder.path() / "missing.txt").string() + ": cannot be read: No such file or directory");
}

}  // namespace
