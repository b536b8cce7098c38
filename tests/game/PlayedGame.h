#pragma once

// The real game in a window of the start view's size on a private X server, for the tests that play it
// as a player does: started in a sandbox, driven with real X input, its screen read back and closed as
// a window manager closes it. Header-only; each test file keeps its own colours and checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "StartViewPixels.h"
#include "support/GameSandbox.h"
#include "support/X11Client.h"
#include "support/Xvfb.h"

namespace testsupport {

inline bool nearColour(Rgb c, Rgb want, int tolerance = 40) {
    return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
           std::abs(c.b - want.b) <= tolerance;
}

// One read-back of the window, empty (not valid) where the window was not of the start view's size.
class Screen {
public:
    explicit Screen(std::vector<Rgb> pixels) : pixels_(std::move(pixels)) {}
    // Black off the picture, and everywhere in a read-back of a window that was gone or of another size.
    Rgb at(int x, int y) const {
        if (!valid() || x < 0 || y < 0 || x >= kStartViewWidth || y >= kStartViewHeight) return Rgb{};
        return pixels_[size_t(y) * kStartViewWidth + size_t(x)];
    }
    template <class Pred>
    int count(int x0, int y0, int x1, int y1, Pred pred) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(kStartViewHeight, y1); ++y) {
            for (int x = std::max(0, x0); x < std::min(kStartViewWidth, x1); ++x) n += pred(at(x, y)) ? 1 : 0;
        }
        return n;
    }
    // The pixels that differ from `other`'s by more than a little.
    int differing(const Screen& other) const {
        int n = 0;
        for (size_t i = 0; i < pixels_.size(); ++i) n += nearColour(pixels_[i], other.pixels_[i], 8) ? 0 : 1;
        return n;
    }
    bool valid() const { return pixels_.size() == size_t(kStartViewWidth) * kStartViewHeight; }

private:
    std::vector<Rgb> pixels_;
};

class PlayedGame : public testing::Test {
protected:
    void start(const GameSandbox& sandbox, std::vector<std::string> environment = {}) {
        using namespace std::chrono_literals;
        ASSERT_TRUE(xvfb_.running());
        ASSERT_TRUE(x11_.connected());
        game_ = std::make_unique<Process>(GameSandbox::executable().string(), std::vector<std::string>{},
                                          sandbox.gameDir().string(), std::move(environment));
        ASSERT_TRUE(game_->started());
        window_ = x11_.waitForWindow("halvo", 90s);
        ASSERT_NE(window_, 0u);
    }

    Screen capture() {
        int w = 0, h = 0;
        std::vector<Rgb> pixels = x11_.capture(window_, w, h);
        if (w != kStartViewWidth || h != kStartViewHeight) return Screen({});
        return Screen(std::move(pixels));
    }

    // Captures until `ok` holds for the screen, at most `limit`; the last capture. The default limit
    // allows for a first frame on a loaded machine: shaders compiled, meshes and the mission loaded.
    template <class Pred>
    Screen waitFor(Pred ok, std::chrono::milliseconds limit = std::chrono::seconds(90)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        Screen screen = capture();
        while (!(screen.valid() && ok(screen)) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            screen = capture();
        }
        return screen;
    }

    static void input(std::vector<std::string> words) { ASSERT_TRUE(X11Client::xdotool(std::move(words))); }
    static void moveTo(StartViewPixel p) { input({"mousemove", std::to_string(p.x), std::to_string(p.y)}); }
    // Holds a button long enough for the picking read-back to arrive.
    static void hold(int button, std::chrono::milliseconds duration = std::chrono::milliseconds(600)) {
        input({"mousedown", std::to_string(button)});
        std::this_thread::sleep_for(duration);
        input({"mouseup", std::to_string(button)});
    }

    void closeAndExpectCleanExit() {
        ASSERT_TRUE(x11_.requestClose(window_));
        EXPECT_EQ(game_->wait(std::chrono::seconds(60)), 0) << "the game shuts down in order and exits with 0";
    }

    Xvfb xvfb_{kStartViewWidth, kStartViewHeight};
    X11Client x11_;
    std::unique_ptr<Process> game_;
    Window window_ = 0;
};

}  // namespace testsupport
