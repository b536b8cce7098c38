// The game as a player meets it: the real binary in a real window on a virtual X server.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>

#include "halvo/view/Minimap.h"
#include "support/X11Client.h"
#include "support/Xvfb.h"

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

const std::string kGameDir = HALVO_GAME_DIR;
const std::string kGame = kGameDir + "/halvo";

bool isFrameGrey(Rgb c) { return c.r <= 40 && c.g <= 40 && c.b <= 40 && c.r >= 24 && c.g >= 24 && c.b >= 24; }

bool isMidGrey(Rgb c) { return c.r >= 125 && c.r <= 129 && c.g >= 125 && c.g <= 129 && c.b >= 125 && c.b <= 129; }

}  // namespace

TEST(GameWindow, OpensGreyAndExitsCleanlyOnACloseRequest) {
    Xvfb xvfb;
    ASSERT_TRUE(xvfb.running());
    X11Client x11;
    ASSERT_TRUE(x11.connected());
    Process game(kGame, {}, kGameDir);
    ASSERT_TRUE(game.started());

    const Window window = x11.waitForWindow("halvo", 20s);
    ASSERT_NE(window, 0u) << "no window titled after the executable";
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    // The first frames may still be black; wait for the clear colour.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    do {
        std::this_thread::sleep_for(200ms);
        pixels = x11.capture(window, width, height);
    } while (std::chrono::steady_clock::now() < deadline &&
             (pixels.empty() || !isMidGrey(pixels[size_t(height / 2) * size_t(width) + size_t(width / 4)])));
    ASSERT_EQ(width, 1280);
    ASSERT_EQ(height, 720);
    // The 3D views clear to grey; the corners are far from any UI.
    for (auto [x, y] : {std::pair{width / 2, height - 5}, std::pair{width - 5, height / 2}, std::pair{5, height - 5}}) {
        EXPECT_TRUE(isMidGrey(pixels[size_t(y) * size_t(width) + size_t(x)])) << x << "," << y;
    }
    ASSERT_TRUE(game.running());

    ASSERT_TRUE(x11.requestClose(window));
    EXPECT_EQ(game.wait(30s), 0) << "the game should finish its frame, shut down in order and exit with 0";
}

// A start-up failure on the application thread (here: no OpenGL 4.5 context) ends the game with a
// failed exit code, not through an abort.
TEST(GameWindow, AStartUpFailureExitsNonZero) {
    Xvfb xvfb;
    ASSERT_TRUE(xvfb.running());
    // Mesa then offers nothing newer than OpenGL 3.3.
    setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 1);
    Process game(kGame, {}, kGameDir);
    unsetenv("MESA_GL_VERSION_OVERRIDE");
    ASSERT_TRUE(game.started());
    EXPECT_EQ(game.wait(30s), 1);
}

// Full screen on a server with no window manager: nothing resizes the window, which keeps its start
// size while the desktop is larger. The whole frame is drawn into the window as it is, so the minimap
// sits in the window's own bottom-right corner rather than past its edges.
TEST(GameWindow, InAFullScreenThatNothingResizesTheFrameFitsTheWindowAsItIs) {
    Xvfb xvfb(1600, 900);
    ASSERT_TRUE(xvfb.running());
    X11Client x11;
    ASSERT_TRUE(x11.connected());
    Process game(kGame, {"--fullscreen"}, kGameDir);
    ASSERT_TRUE(game.started());
    const Window window = x11.waitForWindow("halvo", 20s);
    ASSERT_NE(window, 0u);

    const halvo::MinimapLayout map = halvo::minimapLayout(1280, 720, {-22.5f, 0.0f, -22.5f, 22.5f, 2.0f, 22.5f});
    const int frameX = int(map.left) - 1, top = int(map.top), bottom = int(map.top + map.size);
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    auto frameRows = [&] {
        int rows = 0;
        for (int y = top; y < bottom && width > frameX && height >= bottom; ++y) {
            rows += isFrameGrey(pixels[size_t(y) * size_t(width) + size_t(frameX)]) ? 1 : 0;
        }
        return rows;
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    do {
        std::this_thread::sleep_for(200ms);
        pixels = x11.capture(window, width, height);
    } while (std::chrono::steady_clock::now() < deadline && frameRows() < bottom - top);
    ASSERT_EQ(width, 1280) << "the window kept its size: nothing here resizes it";
    ASSERT_EQ(height, 720);
    EXPECT_EQ(frameRows(), bottom - top) << "the minimap's left frame, all along, where the window's corner puts it";

    ASSERT_TRUE(x11.requestClose(window));
    EXPECT_EQ(game.wait(30s), 0);
}
