// A replay watched in the window plays the game recorded: it reaches the line the recorded game ended
// with while the player clicks, right clicks, stops, holds and saves, none of which gives the watched
// game a command or writes a save.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/GameRun.h"
#include "game/StartViewPixels.h"
#include "support/GameSandbox.h"
#include "support/X11Client.h"
#include "support/Xvfb.h"

using namespace testsupport;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr const char* kTicks = "240";
constexpr const char* kOrders =
    "30 GoodGuys squad-move units 2147483649,2147483650,2147483651,2147483652 point 2 0.5 0\n"
    "60 GoodGuys move units 2147483653 point -2 0.5 2\n"
    "120 GoodGuys attack units 2147483654,2147483655 target 2147483657\n";

void input(std::vector<std::string> words) { ASSERT_TRUE(X11Client::xdotool(std::move(words))); }

}  // namespace

TEST(WatchReplay, AWatchedReplayPlaysTheRecordedGameWhateverThePlayerDoes) {
    GameSandbox sandbox;
    sandbox.useDefaultMission();
    const fs::path dir = sandbox.gameDir();
    std::ofstream(dir / "orders.txt") << kOrders;
    const fs::path replay = dir / "watched.replay";
    const ProgramResult recorded = runProgram(
        GameSandbox::executable(),
        {"--headless", "--seed", "4", "--ticks", kTicks, "--commands", "orders.txt", "--record", replay.string()}, dir,
        {{"DISPLAY", std::nullopt}});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.error;

    Xvfb xvfb{kWidth, kHeight};
    ASSERT_TRUE(xvfb.running());
    X11Client x11;
    ASSERT_TRUE(x11.connected());
    RunningProgram watched(GameSandbox::executable(), {"--replay", replay.string(), "--ticks", kTicks}, dir);
    ASSERT_TRUE(watched.started());
    ASSERT_NE(x11.waitForWindow("halvo", 30s), 0u);
    // The player's hands while it plays: on the GoodGuy the orders leave where the mission put it, to the
    // ground, Space, H and F5.
    const StartViewPixel soldier = startViewPixelOf({-5.43f, 0.53f + 0.9f, -8.83f});
    const StartViewPixel ground = startViewPixelOf({5.0f, 0.5f, -5.0f});
    for (int round = 0; round < 4; ++round) {
        input({"mousemove", std::to_string(soldier.x), std::to_string(soldier.y)});
        std::this_thread::sleep_for(400ms);
        input({"mousedown", "1"});
        std::this_thread::sleep_for(500ms);
        input({"mouseup", "1"});
        std::this_thread::sleep_for(300ms);
        input({"mousemove", std::to_string(ground.x), std::to_string(ground.y)});
        std::this_thread::sleep_for(400ms);
        input({"mousedown", "3"});
        std::this_thread::sleep_for(300ms);
        input({"mouseup", "3"});
        std::this_thread::sleep_for(300ms);
        for (const char* key : {"space", "h", "F5"}) {
            input({"key", key});
            std::this_thread::sleep_for(200ms);
        }
    }
    EXPECT_EQ(watched.wait(120s), 0) << watched.error();
    EXPECT_EQ(watched.out(), recorded.out);
    EXPECT_FALSE(fs::exists(dir / "saves" / "quick.sav")) << "F5 saves nothing while a replay plays";
}
