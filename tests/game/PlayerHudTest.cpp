// The HUD as a player meets it: the real binary in a window on a virtual X server, driven with real X
// input, its screen read back. The panel counts the selection, the cursor shows an attack over an
// enemy, and F1 hides the developer window so that a click where it was reaches the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "StartViewPixels.h"
#include "halvo/view/Hud.h"
#include "halvo/view/Minimap.h"
#include "support/GameSandbox.h"
#include "support/SoldiersMission.h"
#include "support/X11Client.h"
#include "support/Xvfb.h"
// Last: it brings Xlib, whose macros (Bool, Status) would clash with the game's headers.
#include "PlayedGame.h"

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Xlib names a type Screen too.
using testsupport::Screen;

constexpr int kWidth = 1280, kHeight = 720;

using Pixel = StartViewPixel;
Pixel project(const glm::vec3& p) { return startViewPixelOf(p); }

bool goodGuysColoured(Rgb c) { return c.b > 100 && c.b > c.r + 50 && c.b > c.g + 30; }
// A GoodGuys health bar's filled part (ABGR 0xffff9040).
bool goodGuysBar(Rgb c) { return std::abs(c.r - 64) <= 12 && std::abs(c.g - 144) <= 12 && c.b >= 240; }
// The attack cursor's red, brighter than any BadGuy's lit red.
bool attackRed(Rgb c) { return c.r >= 240 && c.g <= 80 && c.b <= 80; }
// The selection ring's green (ABGR 0xff40ff40).
bool ringColoured(Rgb c) { return c.g >= 180 && c.g - c.r >= 90 && c.g - c.b >= 90; }

class PlayerHud : public PlayedGame {
protected:
    static void tap(const std::string& key) {
        input({"keydown", key});
        std::this_thread::sleep_for(200ms);
        input({"keyup", key});
    }
};

// How many selected soldiers' cells the panel shows: runs of a GoodGuys health bar's colour as wide as
// the cell's bar, on the row of the panel with the most (text in the same colour makes shorter runs).
int goodGuysCells(const Screen& s) {
    const int top = kHeight - int(halvo::kHudHeight), bottom = kHeight;
    int most = 0;
    for (int y = top; y < bottom; ++y) {
        int runs = 0, run = 0;
        for (int x = 0; x < kWidth - int(halvo::kMinimapSize); ++x) {
            run = goodGuysBar(s.at(x, y)) ? run + 1 : 0;
            runs += run == int(halvo::kHudCellBarWidth) - 4 ? 1 : 0;
        }
        most = std::max(most, runs);
    }
    return most;
}

TEST_F(PlayerHud, ADragOverThreeSoldiersShowsThreeInThePanelAndTheCursorShowsAnAttackOverAnEnemy) {
    const std::vector<PlacedSoldier> soldiers{{{3.0f, 0.45f, -3.0f}},
                                              {{6.0f, 0.45f, -3.0f}},
                                              {{4.5f, 0.45f, -5.5f}},
                                              {{-4.0f, 0.45f, 2.0f}},
                                              {{-9.0f, 0.45f, -12.0f}, "BadGuys"}};
    GameSandbox sandbox;
    sandbox.writeMission("default", soldiersMission(soldiers));
    start(sandbox);
    auto drawn = [&](const Screen& s) {
        const Pixel p = project(soldiers[0].at + glm::vec3(0, 0.9f, 0));
        return s.count(p.x - 3, p.y - 3, p.x + 4, p.y + 4, goodGuysColoured) > 20;
    };
    ASSERT_TRUE(drawn(waitFor(drawn))) << "the soldiers are drawn";
    EXPECT_EQ(goodGuysCells(capture()), 0) << "nothing selected, no cells";

    // Shift + left drag round the first three.
    int left = kWidth, top = kHeight, right = 0, bottom = 0;
    for (size_t i = 0; i < 3; ++i) {
        const Pixel p = project(soldiers[i].at);
        left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y),
        bottom = std::max(bottom, p.y);
    }
    moveTo({left - 40, top - 60});
    std::this_thread::sleep_for(200ms);
    input({"keydown", "shift"});
    std::this_thread::sleep_for(500ms);
    input({"mousedown", "1"});
    std::this_thread::sleep_for(500ms);
    for (int step = 1; step <= 8; ++step) {
        moveTo({left - 40 + (right - left + 80) * step / 8, top - 60 + (bottom - top + 90) * step / 8});
        std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(300ms);
    input({"mouseup", "1"});
    std::this_thread::sleep_for(300ms);
    input({"keyup", "shift"});
    auto three = [](const Screen& s) { return goodGuysCells(s) == 3; };
    Screen screen = waitFor(three);
    EXPECT_EQ(goodGuysCells(screen), 3) << "the panel shows a cell for each of the three";
    for (size_t i = 0; i < 3; ++i) {
        const Pixel p = project(soldiers[i].at);
        EXPECT_GT(screen.count(p.x - 30, p.y - 20, p.x + 31, p.y + 21, ringColoured), 10)
            << "soldier " << i << " shows its ring";
    }

    // The cursor shows an attack over the enemy, not over the ground beside it.
    const Pixel ground = project(glm::vec3(-9.0f, 0.45f, -16.0f));
    moveTo(ground);
    auto attackCursorAt = [](Pixel p) {
        return [p](const Screen& s) { return s.count(p.x - 16, p.y - 16, p.x + 16, p.y + 16, attackRed) > 20; };
    };
    screen = waitFor([](const Screen&) { return true; });
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(attackCursorAt(ground)(capture())) << "over the ground the cursor is the arrow";
    const Pixel enemy = project(soldiers[4].at + glm::vec3(0, 0.9f, 0));
    moveTo(enemy);
    screen = waitFor(attackCursorAt(enemy));
    EXPECT_TRUE(attackCursorAt(enemy)(screen)) << "over the enemy the cursor shows an attack";

    closeAndExpectCleanExit();
}

TEST_F(PlayerHud, F1HidesTheDeveloperWindowAndAClickWhereItWasSelectsTheSoldierThere) {
    // A field point that the start camera shows well inside the developer window (at the top left).
    glm::vec3 place(0.0f);
    bool found = false;
    for (float x = -20.0f; x <= 20.0f && !found; x += 1.0f) {
        for (float z = -20.0f; z <= 20.0f && !found; z += 1.0f) {
            const Pixel p = project(glm::vec3(x, 1.0f, z));
            if (p.x > 110 && p.x < 170 && p.y > 250 && p.y < 350) place = glm::vec3(x, 2.0f, z), found = true;
        }
    }
    ASSERT_TRUE(found);
    GameSandbox sandbox;
    sandbox.writeMission("default", soldiersMission({PlacedSoldier{place}}));
    start(sandbox);
    const Pixel around = project(glm::vec3(place.x, 1.0f, place.z));
    auto soldierPixels = [&](const Screen& s) {
        return s.count(around.x - 40, around.y - 50, around.x + 41, around.y + 51, goodGuysColoured);
    };
    // The developer window's dark background, where the world shows lit ground.
    auto windowPixels = [&](const Screen& s) {
        return s.count(around.x - 40, around.y - 50, around.x + 41, around.y + 51, [](Rgb c) {
            return std::max({c.r, c.g, c.b}) < 40;
        });
    };
    constexpr int kRegion = 81 * 101;
    const Pixel corner{kWidth - 300, 200};
    moveTo(corner);
    // Once the soldier shows on the minimap the mission has run; the window still covers it.
    Screen screen = waitFor([](const Screen& s) {
        return s.count(kWidth - int(halvo::kMinimapSize) - 12, kHeight - int(halvo::kMinimapSize) - 12, kWidth, kHeight,
                       goodGuysColoured) > 5;
    });
    EXPECT_GT(windowPixels(screen), kRegion / 2) << "the developer window covers the soldier";

    tap("F1");
    screen = waitFor([&](const Screen& s) { return windowPixels(s) < kRegion / 10 && soldierPixels(s) > 30; });
    ASSERT_LT(windowPixels(screen), kRegion / 10) << "F1 hid the window";
    ASSERT_GT(soldierPixels(screen), 30) << "the soldier behind it shows";
    // Its body: the middle of its blue pixels.
    long sx = 0, sy = 0, n = 0;
    for (int y = around.y - 50; y <= around.y + 50; ++y) {
        for (int x = around.x - 40; x <= around.x + 40; ++x) {
            if (goodGuysColoured(screen.at(x, y))) sx += x, sy += y, ++n;
        }
    }
    const Pixel body{int(sx / n), int(sy / n)};
    auto ring = [&](const Screen& s) {
        return s.count(body.x - 40, body.y - 20, body.x + 41, body.y + 60, ringColoured);
    };
    const int before = ring(screen);
    moveTo(body);
    std::this_thread::sleep_for(300ms);
    hold(1);
    screen = waitFor([&](const Screen& s) { return ring(s) > before + 10; });
    EXPECT_GT(ring(screen), before + 10) << "the click reached the world: the soldier is selected";

    // F1 again shows the window over it.
    moveTo(corner);
    tap("F1");
    screen = waitFor([&](const Screen& s) { return windowPixels(s) > kRegion / 2; });
    EXPECT_GT(windowPixels(screen), kRegion / 2) << "F1 shows the window again";

    closeAndExpectCleanExit();
}

}  // namespace
