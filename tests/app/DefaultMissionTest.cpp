// The default skirmish as players play it, headless with the real game and a command file, over several
// seeds (each rolls how long the enemy waits before it comes on): a player who does nothing is attacked
// and loses, one who falls on one half of the enemy and then stands loses too, and one who falls on one
// half while the other waits and then turns on the other half as it comes wins.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "GameRun.h"
#include "support/TempDir.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const EnvironmentChanges kNoDisplay{{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};

// Three minutes of game time: every game below ends long before, unless nobody attacks.
constexpr const char* kTicks = "5400";
const char* const kSeeds[] = {"1", "2", "3", "4", "5"};

// The default mission's GoodGuys, and two of its BadGuys: one of the half that goes south, one of the
// half that goes north.
const std::string kAllGoodGuys =
    "2147483649,2147483650,2147483651,2147483652,2147483653,2147483654,2147483655,2147483656";
const std::string kSouthernBadGuy = "2147483658";
const std::string kNorthernBadGuy = "2147483659";

struct Player {
    const char* name;
    // The command file's lines.
    std::string commands;
    const char* result;
};

// Eleven seconds in, the BadGuys wait at their turns; at twenty they come on at the soonest.
const std::string kFallOnTheSouth = "330 GoodGuys attack units " + kAllGoodGuys + " target " + kSouthernBadGuy + "\n";
const std::string kThenTurnNorth = "600 GoodGuys attack units " + kAllGoodGuys + " target " + kNorthernBadGuy + "\n";

const Player kPlayers[] = {
    {"DoesNothing", "", "Defeat"},
    {"FallsOnOneHalfThenStands", kFallOnTheSouth, "Defeat"},
    {"FallsOnOneHalfThenTurnsOnTheOther", kFallOnTheSouth + kThenTurnNorth, "Victory"},
};

class DefaultMission : public testing::TestWithParam<Player> {
protected:
    std::string resultOf(const char* seed) {
        const fs::path orders = folder_.path() / "orders.txt";
        std::ofstream(orders) << GetParam().commands;
        const ProgramResult ran =
            runProgram(builtGame(), {"--headless", "--seed", seed, "--ticks", kTicks, "--commands", orders.string()},
                       folder_.path(), environment());
        EXPECT_EQ(ran.exitCode, 0) << ran.error;
        const size_t at = ran.out.find(" result ");
        return at == std::string::npos ? ran.out : ran.out.substr(at + 8, ran.out.find('\n', at) - at - 8);
    }
    EnvironmentChanges environment() const {
        EnvironmentChanges changes = kNoDisplay;
        changes["XDG_DATA_HOME"] = user_.path().string();
        return changes;
    }

    TempDir folder_, user_;
};

TEST_P(DefaultMission, EndsAsThePlayerPlays) {
    for (const char* seed : kSeeds) EXPECT_EQ(resultOf(seed), GetParam().result) << "seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(Players, DefaultMission, testing::ValuesIn(kPlayers),
                         [](const testing::TestParamInfo<Player>& param) { return std::string(param.param.name); });

}  // namespace
