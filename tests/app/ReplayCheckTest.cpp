// The real game checks a replay headless: a recorded game replays to the very line it ended with; one
// command changed diverges at that command's tick, with a report of the units that differ beside the
// replay; a cut replay plays to where it ends and says so; a replay of another game version, of a
// mission whose file changed, or a file that is not a replay, damaged or too large, is refused with one
// line naming what is wrong, exit 2, and nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "GameRun.h"
#include "halvo/replay/ReplayFormat.h"
#include "orvel/core/FileIO.h"
#include "support/GameSandbox.h"
#include "support/TempDir.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const EnvironmentChanges kNoDisplay{{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};

// Past the first periodic snapshot (900 ticks), so that a check goes through a game made again.
constexpr const char* kTicks = "1000";
constexpr const char* kOrders =
    "30 GoodGuys squad-move units 2147483649,2147483650,2147483651,2147483652 point 2 0.5 0\n"
    "60 GoodGuys move units 2147483653 point -2 0.5 2\n"
    "90 GoodGuys queued-move units 2147483653 point 1 0.5 4\n"
    "120 GoodGuys attack units 2147483654,2147483655 target 2147483657\n"
    "400 GoodGuys stop units 2147483650\n"
    "420 GoodGuys hold units 2147483651\n";

class ReplayCheck : public testing::Test {
protected:
    ProgramResult run(std::vector<std::string> arguments) {
        EnvironmentChanges environment = kNoDisplay;
        environment["XDG_DATA_HOME"] = user_.path().string();
        return runProgram(builtGame(), arguments, folder_.path(), environment);
    }
    fs::path path(const std::string& name) const { return folder_.path() / name; }
    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(path(name)) << text;
        return path(name);
    }
    // Records the default mission with the orders into `name`; the game's last line.
    std::string record(const std::string& name, const std::string& ticks = kTicks,
                       const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments{"--headless",
                                           "--seed",
                                           "5",
                                           "--ticks",
                                           ticks,
                                           "--commands",
                                           write("orders.txt", kOrders).string(),
                                           "--record",
                                           path(name).string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const ProgramResult ran = run(arguments);
        EXPECT_EQ(ran.exitCode, 0) << ran.error;
        return ran.out;
    }
    halvo::Replay read(const std::string& name) {
        halvo::Replay replay;
        const std::optional<std::vector<uint8_t>> bytes = orvel::readFile(path(name));
        EXPECT_TRUE(bytes);
        EXPECT_EQ(halvo::decodeReplay(*bytes, replay), orvel::SaveFileStatus::Ok);
        return replay;
    }
    void writeReplay(const std::string& name, const halvo::Replay& replay) {
        const std::vector<uint8_t> bytes = halvo::encodeReplay(replay);
        ASSERT_TRUE(orvel::writeFile(path(name), bytes.data(), bytes.size()));
    }
    // Every file of the folder but the replays and the orders.
    std::vector<fs::path> others() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder_.path())) {
            if (entry.path().extension() != ".replay" && entry.path().extension() != ".txt" &&
                entry.path().extension() != ".as") {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    TempDir folder_, user_;
};

}  // namespace

TEST_F(ReplayCheck, ARecordedGameReplaysToTheLineItEndedWith) {
    const std::string line = record("game.replay");
    // The default mission may end before the last tick the orders name: the line says where.
    ASSERT_TRUE(std::regex_match(line, std::regex("tick [0-9]+ hash [0-9a-f]{16} result .+\n"))) << line;
    const ProgramResult checked = run({"--headless", "--replay", path("game.replay").string()});
    EXPECT_EQ(checked.exitCode, 0) << checked.error;
    EXPECT_EQ(checked.out, line);
    EXPECT_TRUE(others().empty()) << "a replay that checks out writes no report";
}

TEST_F(ReplayCheck, OneCommandChangedDivergesAtItsTickAndTheReportNamesTheUnitsThatDiffer) {
    record("game.replay");
    halvo::Replay replay = read("game.replay");
    ASSERT_EQ(replay.ticks.size(), 6u);
    ASSERT_EQ(replay.ticks[1].tick, 60u);
    replay.ticks[1].commands.front().point.z += 3.0f;
    writeReplay("changed.replay", replay);

    const ProgramResult checked = run({"--headless", "--replay", path("changed.replay").string()});
    EXPECT_EQ(checked.exitCode, 3) << checked.error;
    EXPECT_TRUE(std::regex_match(
        checked.out, std::regex("replay diverged at tick 60: recorded [0-9a-f]{16}, replayed [0-9a-f]{16}\n")))
        << checked.out;
    const std::optional<std::string> report = orvel::readTextFile(path("changed.replay.divergence.txt"));
    ASSERT_TRUE(report);
    // By the snapshot after it (tick 900) the GoodGuys have fallen, and the fight went otherwise.
    EXPECT_TRUE(
        std::regex_search(*report, std::regex("\nunit [0-9]+ \\(BadGuys\\) .*position recorded \\(.*\\), replayed")))
        << *report;
    EXPECT_TRUE(std::regex_search(*report, std::regex("\n[1-9][0-9]* of [0-9]+ units differ\n"))) << *report;
}

TEST_F(ReplayCheck, ACutReplayPlaysToWhereItEndsAndSaysSo) {
    record("game.replay");
    const std::vector<uint8_t> whole = *orvel::readFile(path("game.replay"));
    // Into the middle of the ticks, before the first snapshot's record ends.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(whole.size() / 3));
    ASSERT_TRUE(orvel::writeFile(path("cut.replay"), cut.data(), cut.size()));
    halvo::Replay replay;
    ASSERT_EQ(halvo::decodeReplay(cut, replay), orvel::SaveFileStatus::Ok);
    ASSERT_TRUE(replay.cut);
    const uint64_t end = replay.lastTick();
    ASSERT_GT(end, 0u);
    ASSERT_LT(end, 1000u);

    const ProgramResult checked = run({"--headless", "--replay", path("cut.replay").string()});
    EXPECT_EQ(checked.exitCode, 0) << checked.error;
    EXPECT_NE(
        checked.error.find("cut.replay was cut short: it played to its end after " + std::to_string(end) + " ticks"),
        std::string::npos)
        << checked.error;
    // The game recorded to that tick ended on the same line.
    EXPECT_EQ(checked.out, record("short.replay", std::to_string(end)));
}

TEST_F(ReplayCheck, AGameKilledMidwayLeavesItsReplayUpToItsLastSecondsWhichPlaysToThere) {
    // Soldiers that stand for ever: the game runs until it is killed.
    const fs::path mission = write("endless.as",
                                   "void LoadMission() { Human(); Human(UnitFaction::BadGuys).setWorldPosition("
                                   "fvec3(9, 0.5, 9)); }\n");
    RunningProgram game(
        builtGame(),
        {"--headless", "--seed", "3", "--mission", mission.string(), "--record", path("killed.replay").string()},
        folder_.path(), [&] {
            EnvironmentChanges environment = kNoDisplay;
            environment["XDG_DATA_HOME"] = user_.path().string();
            return environment;
        }());
    ASSERT_TRUE(game.started());
    // Killed once what it handed the system reaches past the first snapshot (30 s of game time).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    uint64_t reached = 0;
    while (reached <= 900) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the replay never grew";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::optional<std::vector<uint8_t>> bytes = orvel::readFile(path("killed.replay"));
        halvo::Replay replay;
        if (bytes && halvo::decodeReplay(*bytes, replay) == orvel::SaveFileStatus::Ok) reached = replay.lastTick();
    }
    ASSERT_TRUE(game.signal(SIGKILL));
    EXPECT_EQ(game.wait(std::chrono::seconds(30)), -1);

    const halvo::Replay replay = read("killed.replay");
    EXPECT_TRUE(replay.cut);
    const ProgramResult checked = run({"--headless", "--replay", path("killed.replay").string()});
    EXPECT_EQ(checked.exitCode, 0) << checked.error;
    EXPECT_NE(checked.error.find("was cut short"), std::string::npos) << checked.error;
    const ProgramResult straight = run({"--headless", "--seed", "3", "--mission", mission.string(), "--ticks",
                                        std::to_string(replay.lastTick()), "--record", path("again.replay").string()});
    EXPECT_EQ(checked.out, straight.out);
}

TEST_F(ReplayCheck, ANewReplayKeepsTheLatestFiftyInTheReplaysFolder) {
    GameSandbox sandbox;
    sandbox.useDefaultMission();
    const fs::path folder = sandbox.gameDir() / "replays";
    fs::create_directories(folder);
    // Older than any the game makes now, by their names; and a file of the player's own, which stays.
    for (int i = 0; i < 55; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "replay-20200101-0000%02d-000-default.replay", i);
        std::ofstream(folder / name) << "old";
    }
    std::ofstream(folder / "mine.replay") << "kept";
    EnvironmentChanges environment = kNoDisplay;
    environment["XDG_DATA_HOME"] = user_.path().string();
    const ProgramResult ran =
        runProgram(builtGame(), {"--headless", "--ticks", "30", "--data", sandbox.gameDir().string()}, folder_.path(),
                   environment);
    ASSERT_EQ(ran.exitCode, 0) << ran.error;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 51u);
    EXPECT_EQ(names.front(), "mine.replay");
    EXPECT_EQ(names[1], "replay-20200101-000006-000-default.replay") << "the six oldest went";
    EXPECT_TRUE(std::regex_match(names.back(), std::regex("replay-[0-9]{8}-[0-9]{6}-[0-9]{3}-default\\.replay")))
        << names.back();
    EXPECT_NE(names.back().rfind("replay-2020", 0), 0u) << "the new one is the latest";
}

struct Refusal {
    const char* name;
    // Makes the refused file from the recorded one; `folder` holds the mission file.
    std::function<void(const fs::path& replay, const fs::path& folder)> make;
    const char* says;
};

class ReplayRefusedHeadless : public ReplayCheck, public testing::WithParamInterface<Refusal> {};

TEST_P(ReplayRefusedHeadless, WithOneLineAndExit2) {
    // The mission from a file of the folder, so that it can be edited afterwards.
    const std::optional<std::string> mission =
        orvel::readTextFile(fs::path(HALVO_GAME_DIR) / "missions" / "default.as");
    ASSERT_TRUE(mission);
    const fs::path missionFile = write("raid.as", *mission);
    record("game.replay", "100", {"--mission", missionFile.string()});
    GetParam().make(path("game.replay"), folder_.path());

    const ProgramResult checked = run({"--headless", "--replay", path("game.replay").string()});
    EXPECT_EQ(checked.exitCode, 2) << GetParam().name << "\n" << checked.error;
    EXPECT_TRUE(checked.out.empty()) << checked.out;
    // One line, and no line of a log: nothing started.
    const std::string line = "halvo: --replay: " + path("game.replay").string() + ": ";
    ASSERT_EQ(checked.error.rfind(line, 0), 0u) << checked.error;
    EXPECT_EQ(std::count(checked.error.begin(), checked.error.end(), '\n'), 1) << checked.error;
    const size_t at = 0;
    EXPECT_TRUE(std::regex_search(checked.error.substr(at + line.size()), std::regex(GetParam().says)))
        << checked.error;
    EXPECT_TRUE(others().empty()) << "a refused replay writes nothing";
}

namespace {

void rewrite(const fs::path& file, const std::function<void(halvo::Replay&)>& change) {
    const std::vector<uint8_t> bytes = *orvel::readFile(file);
    halvo::Replay replay;
    ASSERT_EQ(halvo::decodeReplay(bytes, replay), orvel::SaveFileStatus::Ok);
    change(replay);
    const std::vector<uint8_t> written = halvo::encodeReplay(replay);
    ASSERT_TRUE(orvel::writeFile(file, written.data(), written.size()));
}

const Refusal kRefusals[] = {
    {"another version",
     [](const fs::path& replay, const fs::path&) {
         rewrite(replay, [](halvo::Replay& r) { r.header.gameVersion = "0.0.1 (save format 2)"; });
     },
     "^refused: it was recorded by halvo 0\\.0\\.1 \\(save format 2\\), and this is halvo [0-9.]+ \\(save format "
     "[0-9]+\\)\n"},
    {"an edited mission",
     [](const fs::path&, const fs::path& folder) { std::ofstream(folder / "raid.as", std::ios::app) << "// edited\n"; },
     "^refused: the file of the mission \".*raid\\.as\" has changed since it was recorded \\(recorded [0-9a-f]{16}, "
     "now "
     "[0-9a-f]{16}\\)\n"},
    {"not a replay", [](const fs::path& replay, const fs::path&) { std::ofstream(replay) << "tick 100 hash 0\n"; },
     "^not a replay \\(wrong magic number\\)\n"},
    {"a damaged record",
     [](const fs::path& replay, const fs::path&) {
         std::vector<uint8_t> bytes = *orvel::readFile(replay);
         bytes[halvo::kReplayFileHeaderBytes] = 0x7F;  // the header's tag
         ASSERT_TRUE(orvel::writeFile(replay, bytes.data(), bytes.size()));
     },
     "^corrupt \\(a record does not parse\\)\n"},
    {"too large",
     [](const fs::path& replay, const fs::path&) { fs::resize_file(replay, halvo::kMaxReplayFileBytes + 1); },
     "^too large for a replay\n"},
};

INSTANTIATE_TEST_SUITE_P(Files, ReplayRefusedHeadless, testing::ValuesIn(kRefusals));

}  // namespace
