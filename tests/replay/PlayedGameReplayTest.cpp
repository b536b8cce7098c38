// A game played as a player plays it, in the real binary on a virtual X server with real X input
// (select, move, squad move, queued move, attack, stop, hold, F5 and F9), then closed: its replays (the
// game up to the load, and the game from the loaded save on) hold every kind of command given, and each
// checks out headless, ending on the very hash the game ended with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/GameRun.h"
#include "game/StartViewPixels.h"
#include "halvo/replay/ReplayFormat.h"
#include "halvo/sim/Command.h"
#include "orvel/core/FileIO.h"
#include "support/GameSandbox.h"
#include "support/SoldiersMission.h"
#include "support/X11Client.h"
#include "support/Xvfb.h"

using namespace testsupport;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
using Pixel = StartViewPixel;

const std::vector<glm::vec3> kSquad{{3.0f, 0.45f, -3.0f}, {6.0f, 0.45f, -3.0f}, {4.5f, 0.45f, -5.5f}};
const glm::vec3 kEnemy(-2.0f, 0.45f, 8.0f);

bool soldierColoured(Rgb c) {
    const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    return (hi - lo < 40 && hi > 70) || (c.b > 100 && c.b > c.r + 50) || (c.r > 100 && c.r > c.g + 80);
}

void input(std::vector<std::string> words) { ASSERT_TRUE(X11Client::xdotool(std::move(words))); }
void moveTo(Pixel p) { input({"mousemove", std::to_string(p.x), std::to_string(p.y)}); }
Pixel at(const glm::vec3& p) { return startViewPixelOf(p); }
Pixel body(const glm::vec3& feet) { return startViewPixelOf(feet + glm::vec3(0, 0.9f, 0)); }
// The pointer rests on the spot first, so that the pick names what is there; the button is held long
// enough for the pick's read-back; generous pauses, as a loaded machine's frames can be long.
void clickAt(Pixel p, int button, const std::vector<std::string>& held = {}) {
    moveTo(p);
    std::this_thread::sleep_for(600ms);
    for (const std::string& key : held) input({"keydown", key});
    if (!held.empty()) std::this_thread::sleep_for(400ms);
    input({"mousedown", std::to_string(button)});
    std::this_thread::sleep_for(500ms);
    input({"mouseup", std::to_string(button)});
    std::this_thread::sleep_for(400ms);
    for (const std::string& key : held) input({"keyup", key});
    std::this_thread::sleep_for(400ms);
}
void key(const std::string& name) {
    moveTo(Pixel{kWidth - 200, kHeight / 2});
    std::this_thread::sleep_for(300ms);
    input({"key", name});
    std::this_thread::sleep_for(700ms);
}

// A selected GoodGuy's health bar (ABGR 0xffff9040) above its head.
bool barShown(X11Client& x11, Window window, const glm::vec3& feet) {
    int width = 0, height = 0;
    const std::vector<Rgb> pixels = x11.capture(window, width, height);
    if (width != kWidth || height != kHeight) return false;
    const Pixel head = startViewPixelOf(feet + glm::vec3(0, 2.1f, 0));
    int n = 0;
    for (int y = std::max(0, head.y - 12); y <= std::min(kHeight - 1, head.y + 12); ++y) {
        for (int x = std::max(0, head.x - 30); x <= std::min(kWidth - 1, head.x + 30); ++x) {
            const Rgb c = pixels[size_t(y) * kWidth + size_t(x)];
            n += std::abs(c.r - 64) <= 30 && std::abs(c.g - 144) <= 30 && std::abs(c.b - 255) <= 30;
        }
    }
    return n > 20;
}

// Waits until `done` holds, at most `limit`.
template <class Done>
bool waitUntil(Done done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

std::string readLog(const fs::path& gameDir) { return orvel::readTextFile(gameDir / "halvo.log").value_or(""); }

bool waitForLog(const fs::path& gameDir, const std::string& text, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (readLog(gameDir).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

}  // namespace

TEST(PlayedGameReplay, EveryCommandOfAPlayedGameIsRecordedAndItsReplaysCheckOutToItsLastHash) {
    Xvfb xvfb{kWidth, kHeight};
    ASSERT_TRUE(xvfb.running());
    X11Client x11;
    ASSERT_TRUE(x11.connected());
    GameSandbox sandbox;
    std::vector<PlacedSoldier> soldiers;
    for (const glm::vec3& p : kSquad) soldiers.push_back({p});
    soldiers.push_back({kEnemy, "BadGuys"});
    sandbox.writeMission("default", soldiersMission(soldiers));
    const fs::path dir = sandbox.gameDir();
    Process game(GameSandbox::executable().string(), {"--seed", "21"}, dir.string());
    ASSERT_TRUE(game.started());
    const Window window = x11.waitForWindow("halvo", 30s);
    ASSERT_NE(window, 0u);
    // Every soldier drawn where the mission put it: the game ticks and the picks can name them.
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    for (bool drawn = false; !drawn;) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the soldiers are never drawn";
        int width = 0, height = 0;
        const std::vector<Rgb> pixels = x11.capture(window, width, height);
        drawn = width == kWidth && height == kHeight;
        for (size_t i = 0; drawn && i < soldiers.size(); ++i) {
            const Pixel p = body(soldiers[i].at);
            int n = 0;
            for (int y = p.y - 3; y <= p.y + 3; ++y) {
                for (int x = p.x - 3; x <= p.x + 3; ++x) n += soldierColoured(pixels[size_t(y) * kWidth + size_t(x)]);
            }
            drawn = n > 20;
        }
        if (!drawn) std::this_thread::sleep_for(100ms);
    }

    // One soldier: selected (its health bar shows; clicked again while a busy machine has not let the
    // pick name it), moved, a move queued after it, stopped.
    for (int tries = 0; tries < 5 && !barShown(x11, window, kSquad[0]); ++tries) {
        clickAt(body(kSquad[0]), 1);
        waitUntil([&] { return barShown(x11, window, kSquad[0]); }, 5s);
    }
    ASSERT_TRUE(barShown(x11, window, kSquad[0])) << "the soldier is never selected";
    clickAt(at({0.0f, 0.45f, -6.0f}), 3);
    clickAt(at({-2.0f, 0.45f, -8.0f}), 3, {"shift"});
    key("space");
    // The squad: a Shift drag round the three, a squad move, then an attack on the enemy, then a hold.
    Pixel low{kWidth, kHeight}, high{0, 0};
    for (const glm::vec3& p : kSquad) {
        const Pixel q = at(p);
        low = {std::min(low.x, q.x), std::min(low.y, q.y)};
        high = {std::max(high.x, q.x), std::max(high.y, q.y)};
    }
    moveTo({low.x - 40, low.y - 60});
    std::this_thread::sleep_for(300ms);
    input({"keydown", "shift"});
    std::this_thread::sleep_for(600ms);
    input({"mousedown", "1"});
    std::this_thread::sleep_for(400ms);
    for (int step = 1; step <= 8; ++step) {
        moveTo({low.x - 40 + (high.x - low.x + 80) * step / 8, low.y - 60 + (high.y - low.y + 90) * step / 8});
        std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(400ms);
    input({"mouseup", "1"});
    std::this_thread::sleep_for(400ms);
    input({"keyup", "shift"});
    ASSERT_TRUE(waitUntil(
        // The two the first orders left where they stood.
        [&] { return barShown(x11, window, kSquad[1]) && barShown(x11, window, kSquad[2]); }, 15s))
        << "the squad is selected";
    clickAt(at({2.0f, 0.45f, -1.0f}), 3);
    clickAt(body(kEnemy), 3);
    key("h");
    // Saved, ordered on, and the save loaded: a replay of its own from there, where a move is given.
    key("F5");
    ASSERT_TRUE(waitForLog(dir, "saved the game", 30s));
    clickAt(at({5.0f, 0.45f, -8.0f}), 3);
    key("F9");
    ASSERT_TRUE(waitForLog(dir, "loaded the game", 30s));
    clickAt(body(kSquad[1]), 1);
    clickAt(at({7.0f, 0.45f, -7.0f}), 3);
    ASSERT_TRUE(x11.requestClose(window));
    ASSERT_EQ(game.wait(60s), 0) << readLog(dir);

    // The two replays, by the log's last lines of each.
    const std::string log = readLog(dir);
    const std::regex ends("The replay (.*\\.replay) ends after ([0-9]+) ticks with the state hash ([0-9a-f]{16})");
    std::vector<std::smatch> endings;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), ends); it != std::sregex_iterator(); ++it) {
        endings.push_back(*it);
    }
    ASSERT_EQ(endings.size(), 2u) << log;

    std::set<halvo::CommandKind> kinds;
    std::vector<halvo::SnapshotKind> snapshots;
    for (const std::smatch& ending : endings) {
        const fs::path file = ending[1].str();
        const std::optional<std::vector<uint8_t>> bytes = orvel::readFile(file);
        ASSERT_TRUE(bytes) << file;
        halvo::Replay replay;
        ASSERT_EQ(halvo::decodeReplay(*bytes, replay), orvel::SaveFileStatus::Ok) << file;
        for (const halvo::ReplayTick& tick : replay.ticks) {
            // A queued move is one of the squad's when the selection is a squad of one.
            for (const halvo::ReplayCommand& command : tick.commands) {
                const auto kind = halvo::CommandKind(command.kind);
                kinds.insert(kind == halvo::CommandKind::QueuedSquadMove ? halvo::CommandKind::QueuedMove : kind);
            }
        }
        for (const halvo::ReplaySnapshot& snapshot : replay.snapshots) snapshots.push_back(snapshot.kind);

        const ProgramResult checked = runProgram(GameSandbox::executable(), {"--headless", "--replay", file.string()},
                                                 dir, {{"DISPLAY", std::nullopt}});
        EXPECT_EQ(checked.exitCode, 0) << file << "\n" << checked.out << checked.error;
        EXPECT_TRUE(std::regex_match(
            checked.out, std::regex("tick " + ending[2].str() + " hash " + ending[3].str() + " result none\n")))
            << checked.out << " is not where " << file << " ended";
    }
    using halvo::CommandKind;
    EXPECT_EQ(kinds, (std::set<CommandKind>{CommandKind::Move, CommandKind::QueuedMove, CommandKind::Stop,
                                            CommandKind::SquadMove, CommandKind::Attack, CommandKind::Hold}));
    // The first replay holds the save (F5) the game was made again from; the second starts at the load.
    EXPECT_NE(std::find(snapshots.begin(), snapshots.end(), halvo::SnapshotKind::Saved), snapshots.end());
    EXPECT_NE(std::find(snapshots.begin(), snapshots.end(), halvo::SnapshotKind::Start), snapshots.end());
}
