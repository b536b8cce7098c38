// The real game without a window: --headless runs with no display at all and ends with its one line
// on standard output, at --ticks or when the mission ends; a malformed command file is refused before
// anything runs; and the game's own orders from a command file reach the same line in the windowed game
// at two frame rates as headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "GameRun.h"
#include "support/TempDir.h"
#include "support/Xvfb.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const EnvironmentChanges kNoDisplay{{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};

// The default mission's soldiers are the first entities the mission makes, after the game's camera:
// its eight GoodGuys, then its eight BadGuys.
constexpr const char* kOrders =
    "# the player's orders in the default mission\n"
    "30 GoodGuys squad-move units 2147483649,2147483650,2147483651,2147483652 point 2 0.5 0\n"
    "60 GoodGuys move units 2147483653 point -2 0.5 2\n"
    "90 GoodGuys queued-move units 2147483653 point 1 0.5 4\n"
    "120 GoodGuys attack units 2147483654,2147483655 target 2147483657\n";
constexpr const char* kTicks = "240";

std::string lastLine(const std::string& out) {
    std::string text = out;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

const std::regex kEndLine("tick [0-9]+ hash [0-9a-f]{16} result .+");

class Headless : public testing::Test {
protected:
    ProgramResult run(std::vector<std::string> arguments, EnvironmentChanges environment = kNoDisplay) {
        environment["XDG_DATA_HOME"] = user_.path().string();
        return runProgram(builtGame(), arguments, folder_.path(), environment);
    }
    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(folder_.path() / name) << text;
        return folder_.path() / name;
    }

    TempDir folder_, user_;
};

TEST_F(Headless, RunsWithoutADisplayToItsTickAndPrintsOnlyItsLastLine) {
    const ProgramResult ran = run({"--headless", "--ticks", "90", "--seed", "7"});
    EXPECT_EQ(ran.exitCode, 0) << ran.error;
    EXPECT_TRUE(std::regex_match(ran.out, std::regex("tick 90 hash [0-9a-f]{16} result none\n"))) << ran.out;
    EXPECT_EQ(run({"--headless", "--ticks", "90", "--seed", "7"}).out, ran.out) << "the same seed, the same game";
    EXPECT_NE(run({"--headless", "--ticks", "90", "--seed", "8"}).out, ran.out) << "another seed, another game";
}

TEST_F(Headless, RunsUntilTheMissionEndsAndPrintsItsMessageAsItIs) {
    // LoadMission runs in the first tick, UpdateMission from the second on: the tenth call is tick 11.
    const fs::path mission = write("ending.as",
                                   "int calls = 0;\n"
                                   "void LoadMission() { calls = 0; }\n"
                                   "void UpdateMission(float seconds) {\n"
                                   "    if (++calls == 10) EndMission(\"All quiet, for now\");\n"
                                   "}\n");
    const ProgramResult ran = run({"--headless", "--mission", mission.string()});
    EXPECT_EQ(ran.exitCode, 0) << ran.error;
    EXPECT_TRUE(std::regex_match(ran.out, std::regex("tick 11 hash [0-9a-f]{16} result All quiet, for now\n")))
        << ran.out;
}

TEST_F(Headless, RefusesAMalformedCommandFileWithItsLineBeforeAnythingRuns) {
    const fs::path orders = write("orders.txt", "30 GoodGuys stop units 2147483649\n\n31 GoodGuys move units 7\n");
    const ProgramResult ran = run({"--headless", "--commands", orders.string()});
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_TRUE(ran.out.empty()) << ran.out;
    // One line, and no line of the log: the game never started.
    EXPECT_EQ(ran.error, "halvo: --commands: " + orders.string() + ": line 3: column 13: \"move\" needs a point\n");

    const ProgramResult missing = run({"--headless", "--commands", (folder_.path() / "none.txt").string()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.error.find("none.txt: cannot be read"), std::string::npos) << missing.error;
}

// As a player: the same orders at the same ticks play the same game in a window, quickly or slowly
// drawn, as without one.
TEST_F(Headless, TheSameCommandFileReachesTheSameLineInAWindowAtTwoFrameRatesAndHeadless) {
    const fs::path orders = write("orders.txt", kOrders);
    const std::vector<std::string> game{"--ticks", kTicks, "--seed", "5", "--commands", orders.string()};
    std::vector<std::string> headless = game;
    headless.insert(headless.begin(), "--headless");
    const ProgramResult alone = run(headless);
    ASSERT_EQ(alone.exitCode, 0) << alone.error;
    ASSERT_TRUE(std::regex_match(lastLine(alone.out), kEndLine)) << alone.out;
    EXPECT_EQ(lastLine(alone.out).rfind(std::string("tick ") + kTicks + " ", 0), 0u) << alone.out;
    const ProgramResult unordered = run({"--headless", "--ticks", kTicks, "--seed", "5"});
    EXPECT_NE(lastLine(unordered.out), lastLine(alone.out)) << "the orders changed the game";

    Xvfb xvfb(1280, 720);
    ASSERT_TRUE(xvfb.running());
    for (const char* delay : {"0", "120"}) {
        const ProgramResult windowed = run(game, {{"HALVO_TEST_FRAME_DELAY_MS", delay}});
        EXPECT_EQ(windowed.exitCode, 0) << windowed.error;
        EXPECT_EQ(lastLine(windowed.out), lastLine(alone.out)) << "frames " << delay << " ms longer";
    }
}

}  // namespace
