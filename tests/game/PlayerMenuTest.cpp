// The pause menu and the settings as a player meets them: the real game under Xvfb, Esc and clicks on
// the menu's rows through XTest, the screen read back, the settings in a config folder of the test's
// own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "StartViewPixels.h"
#include "halvo/view/PauseMenu.h"
#include "halvo/view/PlayerSettings.h"
#include "support/GameSandbox.h"
#include "support/TempDir.h"
#include "support/X11Client.h"
#include "support/Xvfb.h"

using namespace testsupport;
using namespace std::chrono_literals;
using halvo::PauseMenu;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
using Pixel = StartViewPixel;

std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int linesIn(const std::filesystem::path& file) {
    std::ifstream in(file);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

int linesWith(const std::string& text, const std::string& part) {
    std::istringstream in(text);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// Soldiers at `at`; every tenth tick adds a line to ticks.txt, so that the test sees the simulation run,
// and every LoadMission its name to loads.txt.
std::string tickingMission(const std::vector<glm::vec3>& at, const std::string& name = "default") {
    std::ostringstream s;
    s << "int ticks = 0;\nvoid LoadMission() {\n"
      << "    file loads;\n"
      << "    if (loads.open(\"loads.txt\", \"a\") >= 0) { loads.writeString(\"" << name
      << "\\n\"); loads.close(); }\n";
    for (const glm::vec3& p : at) {
        s << "    Human().setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, " << p.x << ", " << p.y << ", "
          << p.z << ", 1));\n";
    }
    s << "}\n"
      << "void UpdateMission(float seconds) {\n"
      << "    ++ticks;\n"
      << "    if (ticks % 10 != 0) return;\n"
      << "    file f;\n"
      << "    if (f.open(\"ticks.txt\", \"a\") >= 0) { f.writeString(\"tick\\n\"); f.close(); }\n"
      << "}\n";
    return s.str();
}

class PlayerMenu : public testing::Test {
protected:
    void start(const std::vector<std::string>& arguments = {}) {
        ASSERT_TRUE(xvfb_.running());
        ASSERT_TRUE(x11_.connected());
        // The game takes this process's environment, where the variable already names the program's
        // own folder: the test's settings are its own.
        const char* programs = std::getenv("XDG_CONFIG_HOME");
        const std::string before = programs != nullptr ? programs : "";
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        game_ = std::make_unique<Process>(GameSandbox::executable().string(), arguments, sandbox_.gameDir().string());
        if (programs != nullptr) {
            setenv("XDG_CONFIG_HOME", before.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        ASSERT_TRUE(game_->started());
        window_ = x11_.waitForWindow("halvo", 90s);
        ASSERT_NE(window_, 0u);
    }

    std::vector<Rgb> capture(int& w, int& h) { return x11_.capture(window_, w, h); }

    // Whether the menu's page of `rows` rows is drawn: the padding down its left side is the menu's
    // dark background, which nothing of the world is.
    bool menuShown(int rows) {
        int w = 0, h = 0;
        const std::vector<Rgb> pixels = capture(w, h);
        if (w != kWidth || h != kHeight) return false;
        const std::array<float, 4> f = PauseMenu::frame(rows, float(kWidth), float(kHeight));
        int dark = 0, all = 0;
        for (int y = int(f[1] + PauseMenu::kPadding); y < int(f[3] - PauseMenu::kPadding); ++y) {
            for (int x = int(f[0]) + 3; x < int(f[0] + PauseMenu::kPadding) - 3; ++x) {
                const Rgb c = pixels[size_t(y) * size_t(w) + size_t(x)];
                dark += std::max({c.r, c.g, c.b}) < 40 ? 1 : 0;
                ++all;
            }
        }
        return all > 0 && dark > all * 9 / 10;
    }

    template <class Pred>
    static bool waitUntil(Pred ok, std::chrono::milliseconds limit = 90s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!ok()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }

    static void input(std::vector<std::string> words) { ASSERT_TRUE(X11Client::xdotool(std::move(words))); }
    static void key(const std::string& name) { input({"key", name}); }
    // A click on row `row` of a page of `rows` rows, slow enough for any frame rate.
    static void clickRow(int row, int rows) {
        const glm::vec2 p = PauseMenu::rowClickPoint(row, rows, float(kWidth), float(kHeight));
        input({"mousemove", std::to_string(int(p.x)), std::to_string(int(p.y))});
        std::this_thread::sleep_for(400ms);
        input({"mousedown", "1"});
        std::this_thread::sleep_for(300ms);
        input({"mouseup", "1"});
        std::this_thread::sleep_for(400ms);
    }

    int ticksWritten() const { return linesIn(sandbox_.gameDir() / "ticks.txt"); }
    std::string loads() const { return slurp(sandbox_.gameDir() / "loads.txt"); }
    std::filesystem::path settingsFile() const { return config_.path() / "halvo" / "settings"; }
    std::string gameLog() const { return slurp(sandbox_.gameDir() / "halvo.log"); }

    void closeAndExpectCleanExit() {
        ASSERT_TRUE(x11_.requestClose(window_));
        EXPECT_EQ(game_->wait(60s), 0) << "the game shuts down in order and exits with 0";
    }

    Xvfb xvfb_{kWidth, kHeight};
    X11Client x11_;
    GameSandbox sandbox_;
    TempDir config_;
    std::unique_ptr<Process> game_;
    Window window_ = 0;
};

// Whether `count()` stays where it is for a while: the simulation does not tick. A machine however
// slow can only make this pass more easily, never fail.
template <class Count>
bool staysAt(int value, Count count) {
    for (int i = 0; i < 20; ++i) {
        if (count() != value) return false;
        std::this_thread::sleep_for(100ms);
    }
    return count() == value;
}

}  // namespace

TEST_F(PlayerMenu, EscShowsTheMenuAndStopsTheTickEscAgainGoesOnAsThePlayerHadIt) {
    sandbox_.writeMission("default", tickingMission({{0.0f, 0.5f, 0.0f}}));
    start();
    ASSERT_TRUE(waitUntil([&] { return ticksWritten() >= 2; })) << "the mission ticks";
    EXPECT_FALSE(menuShown(PauseMenu::kMainRows));

    key("Escape");
    ASSERT_TRUE(waitUntil([&] { return menuShown(PauseMenu::kMainRows); })) << "Esc shows the menu";
    const int paused = ticksWritten();
    EXPECT_TRUE(staysAt(paused, [&] { return ticksWritten(); })) << "no tick runs behind the menu";

    key("Escape");
    ASSERT_TRUE(waitUntil([&] { return !menuShown(PauseMenu::kMainRows); })) << "Esc again closes it";
    EXPECT_TRUE(waitUntil([&] { return ticksWritten() >= paused + 2; })) << "and the game goes on";

    // A game the player paused stays paused after the menu, and P then lets it go on.
    key("p");
    std::this_thread::sleep_for(500ms);
    const int held = ticksWritten();
    key("Escape");
    ASSERT_TRUE(waitUntil([&] { return menuShown(PauseMenu::kMainRows); }));
    clickRow(PauseMenu::Resume, PauseMenu::kMainRows);
    ASSERT_TRUE(waitUntil([&] { return !menuShown(PauseMenu::kMainRows); })) << "Resume closes the menu";
    EXPECT_TRUE(staysAt(ticksWritten(), [&] { return ticksWritten(); })) << "the player's pause is kept";
    EXPECT_LE(ticksWritten(), held + 1);
    key("p");
    EXPECT_TRUE(waitUntil([&] { return ticksWritten() >= held + 3; }));

    closeAndExpectCleanExit();
}

TEST_F(PlayerMenu, ASettingChangedInTheMenuIsThereAfterARestartAndQuitEndsTheGame) {
    // Three soldiers that a plain left drag takes as a squad once the setting says so.
    const std::vector<glm::vec3> squad{{3.0f, 0.45f, -3.0f}, {6.0f, 0.45f, -3.0f}, {4.5f, 0.45f, -5.5f}};
    sandbox_.writeMission("default", tickingMission(squad));
    start();
    ASSERT_TRUE(waitUntil([&] { return ticksWritten() >= 1; })) << "the mission runs";
    key("Escape");
    ASSERT_TRUE(waitUntil([&] { return menuShown(PauseMenu::kMainRows); }));
    clickRow(PauseMenu::OpenSettings, PauseMenu::kMainRows);
    ASSERT_TRUE(waitUntil([&] { return menuShown(PauseMenu::kSettingsRows); })) << "the settings page";
    clickRow(PauseMenu::SquadDrag, PauseMenu::kSettingsRows);
    clickRow(PauseMenu::SettingsBack, PauseMenu::kSettingsRows);
    ASSERT_TRUE(waitUntil([&] { return menuShown(PauseMenu::kMainRows); }));
    EXPECT_NE(slurp(settingsFile()).find("squad-drag = true\n"), std::string::npos) << slurp(settingsFile());
    clickRow(PauseMenu::Quit, PauseMenu::kMainRows);
    EXPECT_EQ(game_->wait(60s), 0) << "Quit ends the game in order";

    // The next run reads it back: a plain left drag round the three selects them all.
    start();
    int left = kWidth, top = kHeight, right = 0, bottom = 0;
    for (const glm::vec3& at : squad) {
        const Pixel p = startViewPixelOf(at);
        left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y),
        bottom = std::max(bottom, p.y);
    }
    // The selection ring's green round a soldier's feet (blended a little at its edges); neither the
    // ground, the soldiers nor the bars come near it.
    auto ringPixels = [&](const glm::vec3& feet) {
        int w = 0, h = 0;
        const std::vector<Rgb> pixels = capture(w, h);
        if (w != kWidth || h != kHeight) return 0;
        const Pixel p = startViewPixelOf(feet);
        int n = 0;
        for (int y = std::max(0, p.y - 20); y < std::min(kHeight, p.y + 21); ++y) {
            for (int x = std::max(0, p.x - 30); x < std::min(kWidth, p.x + 31); ++x) {
                const Rgb c = pixels[size_t(y) * kWidth + size_t(x)];
                n += c.g >= 180 && c.g - c.r >= 90 && c.g - c.b >= 90 ? 1 : 0;
            }
        }
        return n;
    };
    const size_t lines = size_t(linesIn(sandbox_.gameDir() / "ticks.txt"));
    ASSERT_TRUE(waitUntil([&] { return size_t(ticksWritten()) > lines; })) << "the second run ticks";
    std::vector<int> before;
    for (const glm::vec3& at : squad) before.push_back(ringPixels(at));
    input({"mousemove", std::to_string(left - 40), std::to_string(top - 60)});
    std::this_thread::sleep_for(300ms);
    input({"mousedown", "1"});
    std::this_thread::sleep_for(500ms);
    for (int step = 1; step <= 8; ++step) {
        input({"mousemove", std::to_string(left - 40 + (right - left + 80) * step / 8),
               std::to_string(top - 60 + (bottom - top + 90) * step / 8)});
        std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(500ms);
    input({"mouseup", "1"});
    auto allSelected = [&] {
        for (size_t i = 0; i < squad.size(); ++i) {
            if (ringPixels(squad[i]) <= before[i] + 15) return false;
        }
        return true;
    };
    EXPECT_TRUE(waitUntil(allSelected)) << "the plain drag selected the squad, as the kept setting says";
    closeAndExpectCleanExit();
}

TEST_F(PlayerMenu, ADamagedSettingsFileGivesTheDefaultsAndOneLogLine) {
    sandbox_.writeMission("default", tickingMission({{0.0f, 0.5f, 0.0f}}));
    // A whole file's window size is the window's...
    std::filesystem::create_directories(settingsFile().parent_path());
    std::ofstream(settingsFile()) << "window = 800x600\n";
    start();
    int w = 0, h = 0;
    EXPECT_TRUE(waitUntil([&] {
        capture(w, h);
        return w == 800 && h == 600;
    })) << "the settings' window: "
        << w << "x" << h;
    closeAndExpectCleanExit();

    // ...a damaged one gives the defaults, and the log says why, once.
    std::ofstream(settingsFile()) << "window = 800x600\nsquad-drag = maybe\n";
    start();
    ASSERT_TRUE(waitUntil([&] { return ticksWritten() >= 1; }));
    capture(w, h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    closeAndExpectCleanExit();
    const std::string log = gameLog();
    EXPECT_EQ(linesWith(log, "Settings: reading " + settingsFile().string() +
                                 " failed: line 2: squad-drag is true or false; the defaults are used"),
              1)
        << log;
    EXPECT_EQ(slurp(settingsFile()), "window = 800x600\nsquad-drag = maybe\n") << "the player's file is left as it is";
}

TEST_F(PlayerMenu, RestartBuildsTheMissionAgainAndAnotherMissionChosenIsPlayed) {
    sandbox_.writeMission("default", tickingMission({{0.0f, 0.5f, 0.0f}}));
    sandbox_.writeMission("other", tickingMission({{2.0f, 0.5f, 0.0f}}, "other"));
    start();
    ASSERT_TRUE(waitUntil([&] { return loads() == "default\n" && ticksWritten() >= 1; })) << loads();

    key("Escape");
    ASSERT_TRUE(waitUntil([&] { return menuShown(PauseMenu::kMainRows); }));
    clickRow(PauseMenu::Restart, PauseMenu::kMainRows);
    EXPECT_TRUE(waitUntil([&] { return loads() == "default\ndefault\n"; })) << "the mission ran again: " << loads();
    EXPECT_TRUE(waitUntil([&] { return !menuShown(PauseMenu::kMainRows); })) << "and the menu closed";
    const int restarted = ticksWritten();
    EXPECT_TRUE(waitUntil([&] { return ticksWritten() >= restarted + 2; })) << "and it plays";

    key("Escape");
    ASSERT_TRUE(waitUntil([&] { return menuShown(PauseMenu::kMainRows); }));
    clickRow(PauseMenu::ChooseMission, PauseMenu::kMainRows);
    ASSERT_TRUE(waitUntil([&] { return menuShown(PauseMenu::kListPageRows); })) << "the missions' list";
    // The missions in the order of their names: default, other.
    clickRow(1, PauseMenu::kListPageRows);
    EXPECT_TRUE(waitUntil([&] { return loads() == "default\ndefault\nother\n"; })) << loads();
    EXPECT_TRUE(waitUntil([&] { return !menuShown(PauseMenu::kListPageRows); }));
    const int chosen = ticksWritten();
    EXPECT_TRUE(waitUntil([&] { return ticksWritten() >= chosen + 2; })) << "the chosen mission plays";
    closeAndExpectCleanExit();
}
