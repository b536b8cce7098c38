// The battlefield mission, run headless to its end: its own script on its own terrain, with the
// armies made small and close so that the battle is over in a few hundred ticks, twice with one seed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "GameRun.h"
#include "support/TempDir.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const EnvironmentChanges kNoDisplay{{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};

// The shipped mission's text with `from` replaced by `to` (which must be there).
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(Battlefield, ASmallBattleRunsHeadlessToAResultWithTheSameHashTwice) {
    std::ifstream shipped(builtGame().parent_path() / "missions" / "battlefield.as");
    ASSERT_TRUE(shipped) << "the mission is built into the game's data";
    std::stringstream text;
    text << shipped.rdbuf();
    std::string mission =
        replaced(text.str(), "const int kSoldiersPerSide = 5000;", "const int kSoldiersPerSide = 30;");
    mission = replaced(mission, "const float kArmyDistance = 250;", "const float kArmyDistance = 12;");
    mission = replaced(mission, "const int kColumns = 100;", "const int kColumns = 10;");
    ASSERT_NE(mission.find("SetTerrain(\"battlefield\");"), std::string::npos);

    TempDir folder, user;
    const fs::path file = folder.path() / "small-battle.as";
    std::ofstream(file) << mission;
    EnvironmentChanges environment = kNoDisplay;
    environment["XDG_DATA_HOME"] = user.path().string();
    const auto run = [&] {
        return runProgram(builtGame(), {"--headless", "--seed", "11", "--ticks", "9000", "--mission", file.string()},
                          folder.path(), environment);
    };
    const ProgramResult first = run();
    EXPECT_EQ(first.exitCode, 0) << first.error;
    EXPECT_TRUE(std::regex_match(first.out, std::regex("tick [0-9]+ hash [0-9a-f]{16} result (Victory|Defeat)\n")))
        << first.out;
    const ProgramResult second = run();
    EXPECT_EQ(second.out, first.out) << "the same seed, the same battle";
}

}  // namespace
