// The game's sound as a player meets it: the real binary in a window on a virtual X server, driven
// with real X input, its sound written by the library's "wave" device into a file of the test's own,
// which the test reads while the game plays.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glm/trigonometric.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "StartViewPixels.h"
#include "halvo/view/CameraFreeMove.h"
#include "orvel/audio/SoundSettings.h"
#include "support/GameSandbox.h"
#include "support/SoldiersMission.h"
#include "support/SoundOutput.h"
#include "support/TempDir.h"
#include "support/X11Client.h"
#include "support/Xvfb.h"

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
// 300 ms of the device's 44.1 kHz.
constexpr size_t kQuietFrames = 13230;

// Where the camera's start pose shows a world point, in window pixels.
using Pixel = StartViewPixel;
Pixel project(const glm::vec3& p) { return startViewPixelOf(p); }

bool goodGuysColoured(Rgb c) { return c.b > 100 && c.b > c.r + 50 && c.b > c.g + 30; }

// A variable of this process's environment set while the object lives (the game started meanwhile
// inherits it).
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int linesWith(const std::string& text, const std::string& part) {
    std::istringstream in(text);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
}

class PlayerHears : public testing::Test {
protected:
    // Starts the game in the sandbox, its sound configured by `config` and its settings in `settings_`.
    void start(const std::filesystem::path& config) {
        ASSERT_TRUE(xvfb_.running());
        ASSERT_TRUE(x11_.connected());
        const ScopedVariable sound("ALSOFT_CONF", config.string());
        const ScopedVariable settings("XDG_CONFIG_HOME", settings_.path().string());
        game_ = std::make_unique<Process>(GameSandbox::executable().string(), std::vector<std::string>{},
                                          sandbox_.gameDir().string());
        ASSERT_TRUE(game_->started());
        window_ = x11_.waitForWindow("halvo", 30s);
        ASSERT_NE(window_, 0u);
    }
    // Captures until the soldier standing at `feet` is drawn, at most `limit`.
    bool waitUntilDrawn(const glm::vec3& feet, std::chrono::seconds limit = 90s) {
        const Pixel p = project(feet + glm::vec3(0, 0.9f, 0));
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int w = 0, h = 0;
            const std::vector<Rgb> pixels = x11_.capture(window_, w, h);
            int blue = 0;
            for (int y = p.y - 3; w == kWidth && h == kHeight && y <= p.y + 3; ++y) {
                for (int x = p.x - 3; x <= p.x + 3; ++x)
                    blue += goodGuysColoured(pixels[size_t(y) * kWidth + size_t(x)]);
            }
            if (blue > 10) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    static void input(std::vector<std::string> words) { ASSERT_TRUE(X11Client::xdotool(std::move(words))); }
    // Moves to `p` and holds `button` long enough for the picking read-back to arrive.
    static void clickAt(Pixel p, int button) {
        input({"mousemove", std::to_string(p.x), std::to_string(p.y)});
        std::this_thread::sleep_for(300ms);
        input({"mousedown", std::to_string(button)});
        std::this_thread::sleep_for(600ms);
        input({"mouseup", std::to_string(button)});
    }
    // Waits until the written sound holds `done`, at most `limit`; the last reading.
    template <class Done>
    WrittenSound waitForSound(Done done, std::chrono::seconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        WrittenSound sound = readWrittenSound(output_);
        while (!done(sound) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
            sound = readWrittenSound(output_);
        }
        return sound;
    }
    void closeAndExpectCleanExit() {
        ASSERT_TRUE(x11_.requestClose(window_));
        EXPECT_EQ(game_->wait(60s), 0) << "the game shuts down in order and exits with 0";
    }
    std::string gameLog() const { return slurp(sandbox_.gameDir() / "halvo.log"); }

    Xvfb xvfb_{kWidth, kHeight};
    X11Client x11_;
    GameSandbox sandbox_;
    TempDir sound_;
    TempDir settings_;
    std::filesystem::path output_ = sound_.path() / "game.wav";
    std::unique_ptr<Process> game_;
    Window window_ = 0;
};

const glm::vec3 kSoldier{0.0f, 0.5f, 0.0f};

}  // namespace

TEST_F(PlayerHears, OrderingASoldierGivesAReplyInTheWrittenOutput) {
    sandbox_.writeMission("default", soldiersMission(std::vector<PlacedSoldier>{{kSoldier}}));
    // Without the ambient loop, nothing but the replies is heard.
    orvel::SoundVolumes volumes;
    volumes.category[size_t(orvel::SoundCategory::Ambient)] = 0.0f;
    ASSERT_TRUE(orvel::writeSoundSettings(settings_.path() / "halvo" / "sound", volumes));
    const std::filesystem::path config = sound_.path() / "alsoft.conf";
    writeSoundOutputConfig(config, output_);
    start(config);
    ASSERT_TRUE(waitUntilDrawn(kSoldier));

    // Selected, it answers; then the game is quiet again.
    clickAt(project(kSoldier + glm::vec3(0, 0.9f, 0)), 1);
    const WrittenSound selected = waitForSound([](const WrittenSound& s) {
        return s.frames() > kQuietFrames && s.energy(0) > 0.0 &&
               s.silentFrames(s.frames() - kQuietFrames) == kQuietFrames;
    });
    ASSERT_GT(selected.energy(0) + selected.energy(1), 0.0) << "the selection was answered";
    const size_t beforeOrder = selected.frames();

    // Ordered across the ground, it answers again.
    clickAt(project({6.0f, 0.0f, -4.0f}), 3);
    const WrittenSound ordered =
        waitForSound([&](const WrittenSound& s) { return s.energy(0, beforeOrder) + s.energy(1, beforeOrder) > 0.0; });
    EXPECT_GT(ordered.energy(0, beforeOrder) + ordered.energy(1, beforeOrder), 0.0) << "the order was answered";
    EXPECT_LT(ordered.peak(), 1.0f);
    closeAndExpectCleanExit();
}

TEST_F(PlayerHears, NoSoundDeviceLeavesOneLogLineAndARunningGame) {
    sandbox_.writeMission("default", soldiersMission(std::vector<PlacedSoldier>{{kSoldier}}));
    // A device that cannot open: its file would be in a folder that does not exist.
    const std::filesystem::path config = sound_.path() / "alsoft.conf";
    writeSoundOutputConfig(config, sound_.path() / "missing" / "game.wav");
    start(config);
    ASSERT_TRUE(waitUntilDrawn(kSoldier));
    clickAt(project(kSoldier + glm::vec3(0, 0.9f, 0)), 1);
    closeAndExpectCleanExit();
    const std::string log = gameLog();
    EXPECT_EQ(linesWith(log, "Sound"), 1) << log;
    EXPECT_EQ(linesWith(log, "no sound device"), 1) << log;
}

TEST_F(PlayerHears, AMissingSoundFileLeavesOneLogLineAndTheOthersPlay) {
    sandbox_.writeMission("default", soldiersMission(std::vector<PlacedSoldier>{{kSoldier}}));
    // The built sounds but the click.
    const std::filesystem::path sounds = sandbox_.gameDir() / "sounds";
    std::filesystem::remove(sounds);
    std::filesystem::copy(std::filesystem::path(HALVO_GAME_DIR) / "sounds", sounds);
    std::filesystem::remove(sounds / "click.wav");
    const std::filesystem::path config = sound_.path() / "alsoft.conf";
    writeSoundOutputConfig(config, output_);
    start(config);
    ASSERT_TRUE(waitUntilDrawn(kSoldier));
    // The ambient loop plays.
    const WrittenSound heard = waitForSound([](const WrittenSound& s) { return s.energy(0) > 0.0; });
    EXPECT_GT(heard.energy(0), 0.0);
    closeAndExpectCleanExit();
    const std::string log = gameLog();
    EXPECT_EQ(linesWith(log, "Sound"), 1) << log;
    EXPECT_EQ(linesWith(log, "sounds/click.wav failed: no such file"), 1) << log;
}
