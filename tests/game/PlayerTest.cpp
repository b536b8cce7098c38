// The game as a player meets it: the real binary in a real window on a virtual X server, driven with
// real X input (XTest through xdotool), its screen read back. Each test runs the game in a working
// directory of its own with a mission made for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/trigonometric.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "StartViewPixels.h"
#include "halvo/save/SaveGame.h"
#include "halvo/view/CameraFreeMove.h"
#include "halvo/view/Minimap.h"
#include "orvel/core/SaveFile.h"
#include "support/GameSandbox.h"
#include "support/SoldiersMission.h"
#include "support/X11Client.h"
#include "support/Xvfb.h"
// Last: it brings Xlib, whose macros (Bool, Status) would clash with the game's headers.
#include "PlayedGame.h"

using testsupport::PlacedSoldier;
using testsupport::soldiersMission;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Xlib names a type Screen too.
using testsupport::Screen;

constexpr int kWidth = 1280, kHeight = 720;

// Where the camera's start pose shows a world point, in window pixels.
using Pixel = StartViewPixel;
Pixel project(const glm::vec3& p) { return startViewPixelOf(p); }

// Soldiers are lit grey-beige tinted by their side: GoodGuys blue, BadGuys red. Trees are their
// materials' colours, lit: brown bark (red over green by about 1.6, green over blue by 2) and
// yellow-green leaves (red about 0.64 of green, green 4 times blue), in ratios that hold however dim
// the light; the ground is tinted green to brown, its green never 3 times its blue, and the ground
// beyond the field a bluer green (red below half of green where green is 3 times blue).
bool goodGuysColoured(Rgb c) { return c.b > 100 && c.b > c.r + 50 && c.b > c.g + 30; }
bool badGuysColoured(Rgb c) { return c.r > 100 && c.r > c.g + 80 && c.r > c.b + 80 && c.r < 235; }
bool barkColoured(Rgb c) { return c.r >= 30 && c.r * 10 >= c.g * 13 && c.r * 10 <= c.g * 22 && c.g * 10 >= c.b * 14; }
bool leafColoured(Rgb c) { return c.g >= 45 && c.g >= c.b * 3 && c.r * 10 >= c.g * 5 && c.r * 10 <= c.g * 8; }
bool meshColoured(Rgb c) { return barkColoured(c) || leafColoured(c) || goodGuysColoured(c) || badGuysColoured(c); }
bool near(Rgb c, Rgb want, int tolerance = 40) { return nearColour(c, want, tolerance); }

// The path's colour (ABGR 0xff00afaf) and the move marker's (0xffffff00).
constexpr Rgb kPath{175, 175, 0}, kMarker{0, 255, 255};
// A BadGuys health bar's filled part (ABGR 0xff3040ff).
constexpr Rgb kBadGuysBar{255, 64, 48};
// A tracer's pixels (ABGR 0xffa0ffff), also where multisampling blends its edges with the ground:
// bright yellow-white, which neither the ground, the soldiers, the bars nor the bounds' darker yellow
// come near.
bool tracerColoured(Rgb c) { return c.r > 200 && c.g > 200 && c.b >= 90 && c.b <= 220; }
// A GoodGuys health bar's filled part (ABGR 0xffff9040).
constexpr Rgb kGoodGuysBar{64, 144, 255};

// The selection ring's green (ABGR 0xff40ff40), blended a little at its anti-aliased edges; neither the
// ground, the soldiers nor the bars come near it.
bool ringColoured(Rgb c) { return c.g >= 180 && c.g - c.r >= 90 && c.g - c.b >= 90; }
// The ring's pixels round the feet of a soldier standing at `feet`.
int ringPixels(const Screen& s, const glm::vec3& feet) {
    const Pixel p = project(feet);
    return s.count(p.x - 30, p.y - 20, p.x + 31, p.y + 21, ringColoured);
}

// Where the body of a soldier standing at `feet` shows: half way up it.
Pixel bodyOf(const glm::vec3& feet) { return project(feet + glm::vec3(0, 0.9f, 0)); }
// Whether a soldier standing at `feet` is drawn: more than `pixels` soldier pixels round its body (a far
// soldier shows smaller).
bool soldierDrawn(const Screen& s, const glm::vec3& feet, int pixels = 20) {
    const Pixel p = bodyOf(feet);
    return s.count(p.x - 3, p.y - 3, p.x + 4, p.y + 4, meshColoured) > pixels;
}

class Player : public PlayedGame {
protected:
    // Shift + left drag from `from` to `to`, Shift down in a frame before the button as a player's hand
    // has it, the keys `tapped` (xdotool's names) pressed and released while Shift is held, before the
    // button. Generous pauses: on a loaded machine a frame can take a few hundred milliseconds.
    static void shiftDrag(Pixel from, Pixel to, const std::vector<std::string>& tapped = {}) {
        moveTo(from);
        std::this_thread::sleep_for(200ms);
        input({"keydown", "shift"});
        std::this_thread::sleep_for(1000ms);
        for (const std::string& key : tapped) {
            input({"key", key});
            std::this_thread::sleep_for(500ms);
        }
        input({"mousedown", "1"});
        std::this_thread::sleep_for(500ms);
        for (int step = 1; step <= 8; ++step) {
            moveTo(Pixel{from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8});
            std::this_thread::sleep_for(100ms);
        }
        std::this_thread::sleep_for(500ms);
        input({"mouseup", "1"});
        std::this_thread::sleep_for(500ms);
        input({"keyup", "shift"});
    }

    // Captures until every soldier standing at `soldiers` is drawn (see soldierDrawn), at most `limit`;
    // whether they all are.
    bool waitUntilDrawn(const std::vector<glm::vec3>& soldiers, int pixels = 20,
                        std::chrono::milliseconds limit = 90s) {
        auto all = [&](const Screen& s) {
            return std::all_of(soldiers.begin(), soldiers.end(),
                               [&](const glm::vec3& at) { return soldierDrawn(s, at, pixels); });
        };
        return all(waitFor(all, limit));
    }
};

// One soldier on flat ground in front of the camera; every run of "LoadMission" appends a line.
std::string soldierMission(const glm::vec3& at) {
    std::ostringstream s;
    s << "void LoadMission() {\n"
      << "    Human@ soldier = Human();\n"
      << "    soldier.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, " << at.x << ", " << at.y << ", "
      << at.z << ", 1));\n"
      << "    file f;\n"
      << "    if (f.open(\"loads.txt\", \"a\") >= 0) { f.writeString(\"LoadMission\\n\"); f.close(); }\n"
      << "}\n";
    return s.str();
}

int loadCount(const testsupport::GameSandbox& sandbox) {
    std::ifstream in(sandbox.gameDir() / "loads.txt");
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

TEST_F(Player, SelectsTheSoldierOrdersItAcrossTheGroundAndReloadsTheMission) {
    // Heights of the default terrain at the soldier and at the ordered point.
    const glm::vec3 soldier(3.0f, 0.45f, -3.0f), target(-3.0f, 0.45f, -9.0f);
    testsupport::GameSandbox sandbox;
    sandbox.writeMission("default", soldierMission(soldier));
    start(sandbox);

    const Pixel body = bodyOf(soldier);
    ASSERT_TRUE(waitUntilDrawn({soldier})) << "the soldier is drawn where the camera shows it";
    EXPECT_EQ(loadCount(sandbox), 1);
    EXPECT_FALSE(x11_.cursorVisible()) << "the system cursor is hidden over the window";

    // The game's own cursor follows the mouse: its white arrow just below and right of the hot spot.
    const Pixel empty = project(glm::vec3(12.0f, 1.0f, -14.0f));
    moveTo(empty);
    auto cursorAt = [](Pixel p) {
        return [p](const Screen& s) {
            return s.count(p.x + 1, p.y + 2, p.x + 6, p.y + 10,
                           [](Rgb c) { return c.r > 220 && c.g > 220 && c.b > 220; }) > 5;
        };
    };
    EXPECT_TRUE(cursorAt(empty)(waitFor(cursorAt(empty))));

    // A left click on the soldier shows its selection ring on the ground around its feet.
    auto boundsPixels = [&](const Screen& s) { return ringPixels(s, soldier); };
    const int unselected = boundsPixels(waitFor([](const Screen&) { return true; }));
    auto boundsShown = [&](const Screen& s) { return boundsPixels(s) > unselected + 15; };
    moveTo(body);
    hold(1);
    Screen screen = waitFor(boundsShown, 10s);
    EXPECT_TRUE(boundsShown(screen)) << "a left click on the soldier selects it: " << boundsPixels(screen)
                                     << " ring pixels against " << unselected;

    // A right click on the ground draws the marker and the path there.
    const Pixel ground = project(target);
    moveTo(ground);
    input({"mousedown", "3"});
    auto pathAndMarker = [&](const Screen& s) {
        const int marker =
            s.count(ground.x - 4, ground.y - 30, ground.x + 5, ground.y + 3, [](Rgb c) { return near(c, kMarker); });
        const Pixel middle = project((soldier + target) * 0.5f);
        const int path =
            s.count(middle.x - 12, middle.y - 12, middle.x + 13, middle.y + 13, [](Rgb c) { return near(c, kPath); });
        return marker > 5 && path > 3;
    };
    screen = waitFor(pathAndMarker, 10s);
    input({"mouseup", "3"});
    EXPECT_TRUE(pathAndMarker(screen)) << "the move order draws its marker and the path";

    // A left click on empty ground takes the selection away.
    moveTo(empty);
    hold(1);
    screen = waitFor([&](const Screen& s) { return !boundsShown(s); }, 10s);
    EXPECT_FALSE(boundsShown(screen)) << "a click on empty ground deselects";

    // "Reload mission" runs the mission again.
    const Pixel reload{70, 82};
    moveTo(reload);
    hold(1, 300ms);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (loadCount(sandbox) < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(loadCount(sandbox), 2) << "\"Reload mission\" ran LoadMission again";

    // Holding Z flies the camera forward: the picture changes.
    moveTo(Pixel{kWidth - 20, kHeight - 20});
    const Screen before = waitFor([](const Screen&) { return true; });
    input({"keydown", "z"});
    std::this_thread::sleep_for(700ms);
    input({"keyup", "z"});
    const Screen after = waitFor([&](const Screen& s) { return s.differing(before) > kWidth * kHeight / 20; }, 5s);
    EXPECT_GT(after.differing(before), kWidth * kHeight / 20) << "holding Z moves the view";

    closeAndExpectCleanExit();
}

TEST_F(Player, ShiftDragSelectsASquadThatARightClickSendsToThePoint) {
    // Three soldiers to select and one beside them that the rectangle leaves out.
    const std::vector<glm::vec3> squad{{3.0f, 0.45f, -3.0f}, {6.0f, 0.45f, -3.0f}, {4.5f, 0.45f, -5.5f}};
    const glm::vec3 outsider(-4.0f, 0.45f, 2.0f), target(-3.0f, 0.45f, -9.0f);
    std::vector<glm::vec3> everyone = squad;
    everyone.push_back(outsider);
    testsupport::GameSandbox sandbox;
    sandbox.writeMission("default", soldiersMission(everyone));
    start(sandbox);

    ASSERT_TRUE(waitUntilDrawn(everyone)) << "every soldier is drawn";
    Screen screen = capture();

    // The selection ring's green round one soldier's feet.
    auto boundsPixels = [&](const Screen& s, const glm::vec3& feet) { return ringPixels(s, feet); };
    std::vector<int> before;
    for (const glm::vec3& at : everyone) before.push_back(boundsPixels(screen, at));
    auto highlighted = [&](const Screen& s, size_t i) { return boundsPixels(s, everyone[i]) > before[i] + 15; };

    // Shift + left drag from above-left of the three to below-right of them; Ctrl and Alt tapped while
    // Shift is held leave it held.
    int left = kWidth, top = kHeight, right = 0, bottom = 0;
    for (const glm::vec3& at : squad) {
        const Pixel p = project(at);
        left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y),
        bottom = std::max(bottom, p.y);
    }
    shiftDrag(Pixel{left - 40, top - 60}, Pixel{right + 40, bottom + 30}, {"ctrl", "alt"});
    screen = waitFor([&](const Screen& s) { return highlighted(s, 0) && highlighted(s, 1) && highlighted(s, 2); }, 10s);
    for (size_t i = 0; i < squad.size(); ++i) {
        EXPECT_TRUE(highlighted(screen, i))
            << "soldier " << i << " of the squad shows its ring: " << boundsPixels(screen, everyone[i]) << " against "
            << before[i];
    }
    EXPECT_FALSE(highlighted(screen, 3)) << "the soldier outside the rectangle is not selected";

    // A right click on the ground sends all three; a few seconds later they stand around the point.
    moveTo(project(target));
    hold(3, 300ms);
    auto atTarget = [&](const Screen& s) {
        const Pixel p = bodyOf(target);
        return s.count(p.x - 40, p.y - 40, p.x + 41, p.y + 41, meshColoured);
    };
    auto stillThere = [&](const Screen& s) {
        return std::count_if(squad.begin(), squad.end(), [&](const glm::vec3& at) { return soldierDrawn(s, at); });
    };
    auto arrived = [&](const Screen& s) { return atTarget(s) > 150 && stillThere(s) == 0; };
    screen = waitFor(arrived, 20s);
    EXPECT_TRUE(arrived(screen)) << "the squad left its place and stands at the point: " << atTarget(screen)
                                 << " soldier pixels there, " << stillThere(screen) << " still at their places";
    EXPECT_TRUE(soldierDrawn(screen, outsider)) << "the soldier outside the squad stayed";

    closeAndExpectCleanExit();
}

// The positions the default mission places its soldiers and trees at, read from the script.
std::vector<glm::vec3> placements(const std::string& source, const std::string& function) {
    std::vector<glm::vec3> result;
    const std::regex call(function + R"(\((?:[^,]*\)\s*,\s*)?\s*(-?[0-9.]+),\s*(-?[0-9.]+),\s*(-?[0-9.]+))");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), call); it != std::sregex_iterator(); ++it) {
        result.emplace_back(std::stof((*it)[1]), std::stof((*it)[2]), std::stof((*it)[3]));
    }
    return result;
}

TEST_F(Player, TheDefaultMissionShowsTwoSquadsAndTreesFromTheStartCamera) {
    testsupport::GameSandbox sandbox;
    sandbox.useDefaultMission();
    std::ifstream in(sandbox.gameDir() / "missions" / "default.as");
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<glm::vec3> soldiers = placements(source, "placeSoldier");
    const std::vector<glm::vec3> trees = placements(source, "placeTree");
    ASSERT_GE(soldiers.size(), 12u);
    ASSERT_GE(trees.size(), 10u);
    start(sandbox);

    // A soldier is visible when its side's colour shows around where the camera sees its middle; a tree
    // when its leaves' green shows round the middle of its crown and its bark's brown round its trunk.
    auto visible = [](const Screen& s, const glm::vec3& at, float height, bool (*coloured)(Rgb), int pixels) {
        const Pixel p = project(at + glm::vec3(0, height, 0));
        return s.count(p.x - 3, p.y - 4, p.x + 4, p.y + 5, coloured) > pixels;
    };
    auto countVisible = [&](const Screen& s, const std::vector<glm::vec3>& where, float height, bool (*coloured)(Rgb),
                            int pixels = 6) {
        int n = 0;
        for (const glm::vec3& at : where) n += visible(s, at, height, coloured, pixels) ? 1 : 0;
        return n;
    };
    constexpr float kCrownMiddle = 3.5f, kTrunkMiddle = 1.2f;
    auto soldiersShown = [&](const Screen& s) { return countVisible(s, soldiers, 0.9f, meshColoured); };
    auto crownsShown = [&](const Screen& s) { return countVisible(s, trees, kCrownMiddle, leafColoured); };
    // A trunk is a few pixels wide from the start camera.
    auto trunksShown = [&](const Screen& s) { return countVisible(s, trees, kTrunkMiddle, barkColoured, 4); };
    const Screen screen = waitFor(
        [&](const Screen& s) { return soldiersShown(s) >= 12 && crownsShown(s) >= 10 && trunksShown(s) >= 10; });
    ASSERT_TRUE(screen.valid());
    EXPECT_GE(soldiersShown(screen), 12) << "soldiers visible from the start camera";
    EXPECT_GE(crownsShown(screen), 10) << "trees' green crowns visible from the start camera";
    EXPECT_GE(trunksShown(screen), 10) << "trees' brown trunks visible from the start camera";
    // The leaves are never brown: each part has its own material. (A trunk's box can show another
    // tree's crown behind it.)
    EXPECT_EQ(countVisible(screen, trees, kCrownMiddle, barkColoured, 0), 0) << "no bark's brown in the crowns";
    const int clear = screen.count(0, 0, kWidth, kHeight, [](Rgb c) { return near(c, Rgb{127, 127, 127}, 2); });
    EXPECT_LT(clear, kWidth * kHeight / 2) << "the picture is mostly the scene, not the clear colour";
    // The developer tools window at the top left: its blue title bar, its dark background beside the
    // items of "Game World" (left of its scroll bar, whose grab moves with the length of the contents).
    const int titleBar = screen.count(40, 14, 240, 30, [](Rgb c) { return near(c, Rgb{41, 74, 122}, 20); });
    const int background = screen.count(240, 185, 260, 300, [](Rgb c) { return c.r < 40 && c.g < 40 && c.b < 40; });
    EXPECT_GT(titleBar, 200 * 16 / 2) << "the developer tools' title bar is at the top left";
    EXPECT_GT(background, 20 * 115 * 8 / 10) << "the developer tools' window is at the top left";

    closeAndExpectCleanExit();
}

TEST_F(Player, TheGroundGoesOnToTheHorizonUnderASkyInPlaceOfTheClearColour) {
    const glm::vec3 soldier(3.0f, 0.45f, -3.0f);
    testsupport::GameSandbox sandbox;
    sandbox.writeMission("default", soldiersMission(std::vector<glm::vec3>{soldier}));
    start(sandbox);
    ASSERT_TRUE(waitUntilDrawn({soldier})) << "the soldier is drawn where the camera shows it";
    auto clearGrey = [](Rgb c) { return near(c, Rgb{127, 127, 127}, 2); };
    // Beyond the field's far corner (at the top of the start view) the ground goes on in the grass's
    // green, which is no mesh's colour.
    constexpr int kBandLeft = 320, kBandRight = 1040, kBandTop = 0, kBandBottom = 60;
    constexpr int kBand = (kBandRight - kBandLeft) * (kBandBottom - kBandTop);
    Screen screen = capture();
    EXPECT_EQ(screen.count(kBandLeft, kBandTop, kBandRight, kBandBottom, clearGrey), 0) << "no clear colour";
    EXPECT_GT(screen.count(kBandLeft, kBandTop, kBandRight, kBandBottom, [](Rgb c) { return c.g > c.r && c.g > c.b; }),
              kBand * 9 / 10)
        << "the ground beyond the field";
    EXPECT_EQ(screen.count(kBandLeft, kBandTop, kBandRight, kBandBottom, meshColoured), 0)
        << "the ground beyond the field is not taken for a soldier or a tree";

    // The camera turned up (the middle button held, the mouse moved up): above the horizon the sky.
    const Pixel middle{kWidth / 2 + 60, kHeight / 2};
    moveTo(middle);
    std::this_thread::sleep_for(300ms);
    input({"mousedown", "2"});
    for (int step = 1; step <= 6; ++step) {
        std::this_thread::sleep_for(150ms);
        moveTo(Pixel{middle.x, middle.y - 25 * step});
    }
    std::this_thread::sleep_for(300ms);
    input({"mouseup", "2"});
    auto sky = [](Rgb c) { return c.b > c.r + 40 && c.b >= c.g && c.b > 120; };
    auto skyAbove = [&](const Screen& s) {
        return s.count(kBandLeft, kBandTop, kBandRight, kBandBottom, sky) > kBand * 9 / 10;
    };
    screen = waitFor(skyAbove, 20s);
    EXPECT_TRUE(skyAbove(screen)) << "the sky above the horizon";
    EXPECT_EQ(screen.count(kBandLeft, kBandTop, kBandRight, kBandBottom, clearGrey), 0) << "not the clear colour";
    EXPECT_EQ(screen.count(kBandLeft, kBandTop, kBandRight, kBandBottom, meshColoured), 0)
        << "the sky is not taken for a soldier or a tree";
    // Deeper overhead than at the horizon.
    const Rgb high = screen.at(kWidth / 2, 2), low = screen.at(kWidth / 2, kBandBottom);
    EXPECT_LT(high.r + high.g + high.b, low.r + low.g + low.b) << "a gradient towards the zenith";

    closeAndExpectCleanExit();
}

// The mission's ending for the fights: "Victory" once no BadGuys soldier is left.
constexpr const char* kVictoryWhenNoEnemyIsLeft = R"(
bool ended = false;
void UpdateMission(float seconds)
{
    if (!ended && CountUnits(UnitFaction::BadGuys) == 0)
    {
        EndMission("Victory");
        ended = true;
    }
}
)";

TEST_F(Player, SidesShowTheirColoursAndAnAttackOrderFightsTheEnemyToTheMissionsEnd) {
    // One soldier of each side, 13 units apart (out of range); the enemy starts wounded (80), and the
    // mission ends when no enemy is left. Both fire eight times or so: sixteen tracers of a tenth of a
    // second each for the screen captures to catch.
    const glm::vec3 own(-4.0f, 0.45f, -6.0f), enemy(6.0f, 0.45f, 2.0f);
    const std::string more = kVictoryWhenNoEnemyIsLeft;
    std::string mission = soldiersMission({{own, "GoodGuys"}, {enemy, "BadGuys"}}, more);
    mission.replace(mission.find("Human(UnitFaction::BadGuys)"), std::string("Human(UnitFaction::BadGuys)").size(),
                    "Human@ enemy = Human(UnitFaction::BadGuys); enemy.health = 80; enemy");
    testsupport::GameSandbox sandbox;
    sandbox.writeMission("default", mission);
    start(sandbox);

    const Pixel ownBody = bodyOf(own), enemyBody = bodyOf(enemy);
    auto hues = [&](const Screen& s) {
        return s.count(ownBody.x - 3, ownBody.y - 3, ownBody.x + 4, ownBody.y + 4, goodGuysColoured) > 20 &&
               s.count(enemyBody.x - 3, enemyBody.y - 3, enemyBody.x + 4, enemyBody.y + 4, badGuysColoured) > 20;
    };
    Screen screen = waitFor(hues);
    EXPECT_TRUE(hues(screen)) << "the GoodGuys soldier is drawn blue, the BadGuys one red";

    // The enemy has lost health: its bar floats above it, in its side's red.
    const Pixel enemyHead = project(enemy + glm::vec3(0, 2.1f, 0));
    auto enemyBar = [&](const Screen& s) {
        return s.count(enemyHead.x - 30, enemyHead.y - 12, enemyHead.x + 31, enemyHead.y + 13,
                       [](Rgb c) { return near(c, kBadGuysBar, 30); });
    };
    EXPECT_GT(enemyBar(screen), 20) << "a health bar above the wounded enemy";

    // Select our soldier (its own bar shows), then right click on the enemy: it walks into range and
    // fires. The pointer rests on each before the press, so that the picking read-back names it.
    const Pixel ownHead = project(own + glm::vec3(0, 2.1f, 0));
    auto ownBar = [&](const Screen& s) {
        return s.count(ownHead.x - 30, ownHead.y - 12, ownHead.x + 31, ownHead.y + 13,
                       [](Rgb c) { return near(c, kGoodGuysBar, 30); }) > 20;
    };
    moveTo(ownBody);
    std::this_thread::sleep_for(500ms);
    hold(1, 800ms);
    screen = waitFor(ownBar, 10s);
    ASSERT_TRUE(ownBar(screen)) << "a left click selects our soldier: its health bar shows";
    moveTo(enemyBody);
    std::this_thread::sleep_for(800ms);
    hold(3, 800ms);
    moveTo(Pixel{kWidth - 20, kHeight - 20});
    auto tracer = [&](const Screen& s) {
        return s.count(std::min(ownBody.x, enemyBody.x) - 150, std::min(ownBody.y, enemyBody.y) - 150,
                       std::max(ownBody.x, enemyBody.x) + 150, std::max(ownBody.y, enemyBody.y) + 150,
                       tracerColoured) > 5;
    };
    // Tracers last a tenth of a second: capture as fast as we can while the fight lasts.
    screen = waitFor(tracer, 30s);
    EXPECT_TRUE(tracer(screen)) << "a tracer line between the soldiers";

    // The enemy dies (eight shots), its bar goes, and the mission shows its ending in the middle.
    auto victory = [&](const Screen& s) {
        return s.count(kWidth / 2 - 150, kHeight / 2 - 50, kWidth / 2 + 150, kHeight / 2 + 50,
                       [](Rgb c) { return c.r > 240 && c.g > 240 && c.b > 240; }) > 300;
    };
    screen = waitFor(victory, 40s);
    EXPECT_TRUE(victory(screen)) << "the mission's message, large in the middle of the screen";
    EXPECT_EQ(enemyBar(screen), 0) << "the dead enemy's health bar is gone";

    closeAndExpectCleanExit();
}

// Whether the GoodGuys health bar over the soldier standing at `feet` shows: it does while the soldier
// is selected (none of these has lost health).
bool ownBarShown(const Screen& s, const glm::vec3& feet) {
    const Pixel head = project(feet + glm::vec3(0, 2.1f, 0));
    return s.count(head.x - 20, head.y - 10, head.x + 21, head.y + 11,
                   [](Rgb c) { return near(c, kGoodGuysBar, 30); }) > 15;
}

TEST_F(Player, AQuickRightClickOnAnEnemyAttacksItFromWhereItIsInRange) {
    // One soldier of each side, 12.8 units apart: out of range, so that only an attack order starts the
    // fight. An attacker stops once in range, about a fifth of the way; a move goes to the enemy's feet.
    const glm::vec3 own(-4.0f, 0.45f, -6.0f), enemy(6.0f, 0.45f, 2.0f);
    const std::string more = kVictoryWhenNoEnemyIsLeft;
    testsupport::GameSandbox sandbox;
    sandbox.writeMission("default", soldiersMission({{own, "GoodGuys"}, {enemy, "BadGuys"}}, more));
    start(sandbox);
    ASSERT_TRUE(waitUntilDrawn({own, enemy})) << "both soldiers are drawn";

    moveTo(bodyOf(own));
    std::this_thread::sleep_for(500ms);
    hold(1, 800ms);
    Screen screen = waitFor([&](const Screen& s) { return ownBarShown(s, own); }, 10s);
    ASSERT_TRUE(ownBarShown(screen, own)) << "a left click selects our soldier";
    // The pointer rests on open ground, then jumps onto the enemy and clicks there at once.
    moveTo(project({-8.0f, 0.45f, 4.0f}));
    std::this_thread::sleep_for(800ms);
    const Pixel enemyBody = bodyOf(enemy);
    input({"mousemove", std::to_string(enemyBody.x), std::to_string(enemyBody.y), "click", "3"});
    moveTo(Pixel{kWidth - 20, kHeight - 20});

    auto victory = [&](const Screen& s) {
        return s.count(kWidth / 2 - 150, kHeight / 2 - 50, kWidth / 2 + 150, kHeight / 2 + 50,
                       [](Rgb c) { return c.r > 240 && c.g > 240 && c.b > 240; }) > 300;
    };
    screen = waitFor(victory, 60s);
    ASSERT_TRUE(victory(screen)) << "the attacked enemy dies and the mission ends";
    // Where the attacker stood to fire: from a tenth to two fifths of the way to the enemy.
    constexpr int kSteps = 30;
    int stoodOff = 0;
    for (int step = 0; step <= kSteps; ++step) {
        const float along = 0.1f + 0.3f * float(step) / float(kSteps);
        stoodOff += soldierDrawn(screen, own + (enemy - own) * along, 10) ? 1 : 0;
    }
    EXPECT_GT(stoodOff, 0) << "our soldier fired from where it came in range, not from the enemy's feet";

    closeAndExpectCleanExit();
}

TEST_F(Player, ShiftClickAddsAndRemovesADoubleClickTakesTheSideOnScreenAndADigitRecallsItsGroup) {
    // Three of ours, out of the enemy's range, and one enemy.
    const std::vector<glm::vec3> own{{-4.0f, 0.45f, -6.0f}, {-1.0f, 0.45f, -7.0f}, {-3.0f, 0.45f, -9.0f}};
    const glm::vec3 enemy(6.0f, 0.45f, 2.0f);
    std::vector<PlacedSoldier> soldiers;
    for (const glm::vec3& at : own) soldiers.push_back({at});
    soldiers.push_back({enemy, "BadGuys"});
    testsupport::GameSandbox sandbox;
    sandbox.writeMission("default", soldiersMission(soldiers));
    start(sandbox);

    ASSERT_TRUE(waitUntilDrawn(own)) << "our three soldiers are drawn";
    // Which of ours show their bars, as a string of 0 and 1, and whether the enemy's shows.
    auto bars = [&](const Screen& s) {
        std::string shown;
        for (const glm::vec3& at : own) shown += ownBarShown(s, at) ? '1' : '0';
        const Pixel head = project(enemy + glm::vec3(0, 2.1f, 0));
        const bool enemyBar = s.count(head.x - 20, head.y - 10, head.x + 21, head.y + 11,
                                      [](Rgb c) { return near(c, kBadGuysBar, 30); }) > 15;
        return shown + (enemyBar ? "+enemy" : "");
    };
    auto expectBars = [&](const std::string& want, const char* what) {
        const Screen screen = waitFor([&](const Screen& s) { return bars(s) == want; }, 15s);
        EXPECT_EQ(bars(screen), want) << what;
    };
    // The pointer rests on the soldier a moment, as a player's does, before the click.
    auto clickOn = [&](const glm::vec3& feet, std::vector<std::string> modifiers = {}) {
        moveTo(bodyOf(feet));
        std::this_thread::sleep_for(400ms);
        for (const std::string& key : modifiers) input({"keydown", key});
        std::this_thread::sleep_for(modifiers.empty() ? 0ms : 400ms);
        input({"click", "1"});
        std::this_thread::sleep_for(modifiers.empty() ? 0ms : 400ms);
        for (const std::string& key : modifiers) input({"keyup", key});
    };

    clickOn(own[0]);
    expectBars("100", "a click selects one soldier");
    clickOn(own[1], {"shift"});
    expectBars("110", "Shift + click adds a soldier to the selection");
    clickOn(own[0], {"shift"});
    expectBars("010", "Shift + click on a selected soldier takes it out");

    // Ctrl held in a frame of its own before the digit, as a player's hand has it.
    input({"keydown", "ctrl"});
    std::this_thread::sleep_for(400ms);
    input({"key", "2"});
    std::this_thread::sleep_for(400ms);
    input({"keyup", "ctrl"});
    std::this_thread::sleep_for(400ms);
    moveTo(bodyOf(own[2]));
    std::this_thread::sleep_for(400ms);
    input({"click", "--repeat", "2", "--delay", "60", "1"});
    expectBars("111", "a double click selects every soldier of its side on the screen, and no enemy");

    moveTo(Pixel{kWidth - 20, kHeight - 20});
    input({"key", "2"});
    expectBars("010", "2 selects the group Ctrl+2 stored");

    closeAndExpectCleanExit();
}

// Two squads of ours face each other across the field; the player stores each as a group (Shift drag,
// Ctrl + digit), then orders each beyond the other. Halfway they pass each other between the two start
// lines; in the end each stands beyond where the other started, and nobody is left in between. (Both are
// ours and blue: a player orders only the GoodGuys, and two sides this close would fight.)
TEST_F(Player, TwoSquadsOrderedToCrossPassEachOtherAndEachReachesTheFarSide) {
    constexpr int kSide = 3;
    const glm::vec3 westStart(-5.0f, 0.45f, -4.5f), eastStart(5.0f, 0.45f, -4.5f);
    const glm::vec3 westTarget(10.0f, 0.45f, -4.5f), eastTarget(-10.0f, 0.45f, -4.5f);
    std::vector<glm::vec3> west, east;
    for (int i = 0; i < kSide * kSide; ++i) {
        const glm::vec3 offset(float(i % kSide) - 1.0f, 0.1f, float(i / kSide) - 1.0f);
        west.push_back(westStart + offset);
        east.push_back(eastStart + offset);
    }
    std::vector<glm::vec3> everyone = west;
    everyone.insert(everyone.end(), east.begin(), east.end());
    testsupport::GameSandbox sandbox;
    sandbox.writeMission("default", soldiersMission(everyone));
    start(sandbox);

    // The far squad shows smaller than the near one.
    constexpr int kFarSoldierPixels = 10;
    ASSERT_TRUE(waitUntilDrawn(everyone, kFarSoldierPixels)) << "every soldier is drawn";
    Screen screen = capture();

    // Soldier pixels on the ground of a world rectangle (x0..x1 by z0..z1): the union of small windows
    // round where a soldier's body would show at every half unit of it.
    auto soldiersIn = [&](const Screen& s, float x0, float x1, float z0, float z1) {
        std::vector<bool> window(size_t(kWidth) * kHeight, false);
        for (float x = x0; x <= x1; x += 0.5f) {
            for (float z = z0; z <= z1; z += 0.5f) {
                const Pixel p = bodyOf(glm::vec3(x, 0.45f, z));
                for (int y = std::max(0, p.y - 4); y < std::min(kHeight, p.y + 5); ++y) {
                    for (int c = std::max(0, p.x - 4); c < std::min(kWidth, p.x + 5); ++c) {
                        window[size_t(y) * kWidth + size_t(c)] = true;
                    }
                }
            }
        }
        int n = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x)
                n += window[size_t(y) * kWidth + size_t(x)] && goodGuysColoured(s.at(x, y));
        }
        return n;
    };
    // The middle of the way between the start lines (the view looks across the world's axes, so a wider
    // band would take in soldiers of either squad where they stand), round each target and each start.
    auto between = [&](const Screen& s) { return soldiersIn(s, -1.5f, 1.5f, -5.0f, -4.0f); };
    auto around = [&](const Screen& s, const glm::vec3& c, float reach = 2.5f) {
        return soldiersIn(s, c.x - reach, c.x + reach, c.z - reach, c.z + reach);
    };
    constexpr float kSquadReach = 1.5f;
    const int emptyBand = between(screen);
    const int westAtStart = around(screen, westStart, kSquadReach),
              eastAtStart = around(screen, eastStart, kSquadReach);
    ASSERT_GT(westAtStart, 100) << "the west squad shows blue where it stands";
    ASSERT_GT(eastAtStart, 100) << "the east squad too";
    ASSERT_LT(emptyBand, 20) << "nobody stands between them yet";

    // Each squad in a group of its own: a Shift drag round it, then Ctrl + its digit.
    auto storeGroup = [&](const std::vector<glm::vec3>& squad, const char* digit) {
        int left = kWidth, top = kHeight, right = 0, bottom = 0;
        for (const glm::vec3& at : squad) {
            const Pixel p = project(at);
            left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y),
            bottom = std::max(bottom, p.y);
        }
        const Pixel from{left - 25, top - 50}, to{right + 25, bottom + 20};
        shiftDrag(from, to);
        const Screen selected = waitFor(
            [&](const Screen& s) {
                return std::all_of(squad.begin(), squad.end(), [&](const glm::vec3& at) { return ownBarShown(s, at); });
            },
            15s);
        for (const glm::vec3& at : squad) EXPECT_TRUE(ownBarShown(selected, at)) << "the squad is selected";
        input({"keydown", "ctrl"});
        std::this_thread::sleep_for(400ms);
        input({"key", digit});
        std::this_thread::sleep_for(400ms);
        input({"keyup", "ctrl"});
        std::this_thread::sleep_for(400ms);
    };
    // The east squad first: in two runs that began with the west one, that first drag selected nobody
    // (not understood yet; the second drag, round the west squad, then selected it).
    storeGroup(east, "2");
    storeGroup(west, "1");
    if (HasFailure()) return;

    // Each group recalled and sent beyond the other, the pointer resting on the ground before the click.
    auto sendGroup = [&](const char* digit, const glm::vec3& target) {
        moveTo(project(target));
        std::this_thread::sleep_for(400ms);
        input({"key", digit});
        std::this_thread::sleep_for(600ms);
        hold(3, 300ms);
    };
    sendGroup("1", westTarget);
    sendGroup("2", eastTarget);

    // Halfway: soldiers between the start lines, where nobody stood, while others are still short of it.
    auto passing = [&](const Screen& s) { return between(s) > 60; };
    screen = waitFor(passing, 60s);
    EXPECT_TRUE(passing(screen)) << "the squads meet between their start lines: " << between(screen)
                                 << " soldier pixels there";

    // In the end each squad stands beyond where the other started, and nobody is left between. (Where
    // they started is not looked at: seen across the world's axes, the soldiers standing at the far
    // targets and the selected squad's health bars show in the same pixels.)
    auto crossed = [&](const Screen& s) {
        return around(s, westTarget) > westAtStart / 2 && around(s, eastTarget) > eastAtStart / 2 && between(s) < 20;
    };
    screen = waitFor(crossed, 90s);
    EXPECT_TRUE(crossed(screen)) << "each squad on the far side: " << around(screen, westTarget) << " and "
                                 << around(screen, eastTarget) << " soldier pixels at the targets, " << between(screen)
                                 << " between";

    closeAndExpectCleanExit();
}

TEST_F(Player, AtALowFrameRateAQuickClickSelectsAQuickRightClickOrdersAndSpaceStops) {
    const glm::vec3 soldier(3.0f, 0.45f, -3.0f), target(-6.0f, 0.45f, -12.0f);
    testsupport::GameSandbox sandbox;
    sandbox.writeMission("default", soldierMission(soldier));
    // A quarter of a second a frame: XTest's press and release of a click land in one frame.
    start(sandbox, {"HALVO_TEST_FRAME_DELAY_MS=250"});

    const Pixel body = bodyOf(soldier);
    ASSERT_TRUE(waitUntilDrawn({soldier})) << "the soldier is drawn";

    moveTo(body);
    std::this_thread::sleep_for(500ms);
    input({"click", "1"});
    Screen screen = waitFor([&](const Screen& s) { return ownBarShown(s, soldier); }, 15s);
    ASSERT_TRUE(ownBarShown(screen, soldier)) << "a click shorter than a frame selects the soldier";

    // A quick right click sends it off: its way is drawn while it walks. Space stops it: the way goes,
    // and it stands where it stopped.
    moveTo(project(target));
    std::this_thread::sleep_for(400ms);
    input({"click", "3"});
    const Pixel middle = project((soldier + target) * 0.5f);
    auto wayShown = [&](const Screen& s) {
        return s.count(middle.x - 12, middle.y - 12, middle.x + 13, middle.y + 13,
                       [](Rgb c) { return near(c, kPath); }) > 3;
    };
    screen = waitFor(wayShown, 15s);
    ASSERT_TRUE(wayShown(screen)) << "the quick right click ordered the soldier off";
    moveTo(Pixel{kWidth - 20, kHeight - 20});
    input({"key", "space"});
    screen = waitFor([&](const Screen& s) { return !wayShown(s); }, 15s);
    EXPECT_FALSE(wayShown(screen)) << "Space: no order, no way to draw";
    const Pixel from = project(soldier), to = project(target);
    const int left = std::min(from.x, to.x) - 40, right = std::max(from.x, to.x) + 40;
    const int top = std::min(from.y, to.y) - 80, bottom = std::max(from.y, to.y) + 20;
    const Screen stopped = capture();
    std::this_thread::sleep_for(2000ms);
    const Screen later = capture();
    ASSERT_TRUE(stopped.valid() && later.valid());
    int changed = 0;
    for (int y = std::max(0, top); y < std::min(kHeight, bottom); ++y) {
        for (int x = std::max(0, left); x < std::min(kWidth, right); ++x) {
            changed += near(stopped.at(x, y), later.at(x, y), 12) ? 0 : 1;
        }
    }
    EXPECT_LT(changed, 40) << "after Space the soldier stands still: " << changed << " pixels changed on its way";

    closeAndExpectCleanExit();
}

TEST_F(Player, TheWheelZoomsTheMinimapShowsTheSidesAndALeftClickOnItMovesTheView) {
    // One soldier of each side; the enemy stands away from the middle of the start view.
    const glm::vec3 own(3.0f, 0.45f, -3.0f), enemy(7.7f, 0.45f, 4.3f);
    testsupport::GameSandbox sandbox;
    sandbox.writeMission("default", soldiersMission({{own, "GoodGuys"}, {enemy, "BadGuys"}}));
    start(sandbox);

    // The map in the bottom-right corner: a dot of each side's colour where the soldier stands.
    const halvo::MinimapLayout map = halvo::minimapLayout(kWidth, kHeight, {-22.5f, 0.0f, -22.5f, 22.5f, 2.0f, 22.5f});
    auto mapPixel = [&](const glm::vec3& p) {
        const glm::vec2 at = map.pixelAt(p.x, p.z);
        return Pixel{int(std::lround(at.x)), int(std::lround(at.y))};
    };
    auto dot = [](Pixel p, Rgb colour) {
        return [p, colour](const Screen& s) {
            return s.count(p.x - 3, p.y - 3, p.x + 4, p.y + 4, [colour](Rgb c) { return near(c, colour, 30); }) >= 9;
        };
    };
    const Pixel ownDot = mapPixel(own), enemyDot = mapPixel(enemy);
    Screen screen =
        waitFor([&](const Screen& s) { return dot(ownDot, kGoodGuysBar)(s) && dot(enemyDot, kBadGuysBar)(s); });
    EXPECT_TRUE(dot(ownDot, kGoodGuysBar)(screen)) << "a blue dot where our soldier stands";
    EXPECT_TRUE(dot(enemyDot, kBadGuysBar)(screen)) << "a red dot where the enemy stands";
    EXPECT_FALSE(dot(ownDot, kBadGuysBar)(screen)) << "each dot in its own side's colour";
    // Elsewhere the map is ground, not the clear colour behind the scene.
    const Pixel empty = mapPixel(glm::vec3(-15.0f, 0.0f, -15.0f));
    EXPECT_EQ(screen.count(empty.x - 5, empty.y - 5, empty.x + 6, empty.y + 6,
                           [](Rgb c) {
                               return near(c, Rgb{127, 127, 127}, 2);
                           }),
              0);

    // Three notches of the wheel over the middle of the view zoom in: the picture changes.
    moveTo(Pixel{kWidth / 2, kHeight / 2});
    std::this_thread::sleep_for(300ms);
    const Screen before = waitFor([](const Screen&) { return true; });
    for (int notch = 0; notch < 3; ++notch) input({"click", "4"});
    const Screen zoomed = waitFor([&](const Screen& s) { return s.differing(before) > kWidth * kHeight / 10; }, 10s);
    EXPECT_GT(zoomed.differing(before), kWidth * kHeight / 10) << "the wheel moves the view";

    // A left click on the enemy's dot centres the view on the enemy: its red body shows in the middle.
    auto enemyInTheMiddle = [](const Screen& s) {
        return s.count(kWidth / 2 - 40, kHeight / 2 - 80, kWidth / 2 + 41, kHeight / 2 + 41, badGuysColoured) > 20;
    };
    ASSERT_FALSE(enemyInTheMiddle(zoomed)) << "the enemy is not in the middle before the click";
    moveTo(enemyDot);
    std::this_thread::sleep_for(300ms);
    hold(1, 300ms);
    screen = waitFor(enemyInTheMiddle, 10s);
    EXPECT_TRUE(enemyInTheMiddle(screen)) << "the click on the map moved the view to the enemy";

    closeAndExpectCleanExit();
}

// One soldier, and every frame a line "<frames> <x> <y> <z>" appended to "walk.txt": the mission's
// frame counter (a global, which a load gives back) and where the soldier stands.
std::string walkLogMission(const glm::vec3& at) {
    std::ostringstream s;
    s << "Human@ soldier;\n"
      << "int frames = 0;\n"
      << "void LoadMission() {\n"
      << "    @soldier = Human();\n"
      << "    soldier.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, " << at.x << ", " << at.y << ", "
      << at.z << ", 1));\n"
      << "}\n"
      << "void UpdateMission(float seconds) {\n"
      << "    ++frames;\n"
      << "    fvec3@ p = soldier.getWorldPosition();\n"
      << "    file f;\n"
      << "    if (f.open(\"walk.txt\", \"a\") >= 0) {\n"
      << "        f.writeString(\"\" + frames + \" \" + p.x + \" \" + p.y + \" \" + p.z + \"\\n\");\n"
      << "        f.close();\n"
      << "    }\n"
      << "}\n";
    return s.str();
}

struct WalkLine {
    int frames;
    glm::vec3 at;
};

// The complete lines of "walk.txt" (one being written may be cut: it is left out).
std::vector<WalkLine> walkLines(const testsupport::GameSandbox& sandbox) {
    std::ifstream in(sandbox.gameDir() / "walk.txt");
    std::vector<WalkLine> lines;
    for (std::string line; std::getline(in, line);) {
        if (in.eof()) break;
        std::istringstream words(line);
        WalkLine w{};
        if (words >> w.frames >> w.at.x >> w.at.y >> w.at.z) lines.push_back(w);
    }
    return lines;
}

TEST_F(Player, QuickSavesAWalkingSoldierAndQuickLoadsItBackWhereItWasToWalkOnAgain) {
    // A long walk, so that it is still on its way when the keys are seen, however slow the frames.
    const glm::vec3 soldier(3.0f, 0.45f, -3.0f), target(-9.0f, 0.45f, -15.0f);
    testsupport::GameSandbox sandbox;
    sandbox.writeMission("default", walkLogMission(soldier));
    start(sandbox);
    auto flat = [](const glm::vec3& p) { return glm::vec2(p.x, p.z); };
    auto waitForLines = [&](auto ok, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::vector<WalkLine> lines = walkLines(sandbox);
        while (!ok(lines) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
            lines = walkLines(sandbox);
        }
        return lines;
    };
    // The mission runs and the soldier has settled where the mission put it.
    std::vector<WalkLine> lines = waitForLines([](const auto& l) { return l.size() > 5; }, 120s);
    ASSERT_GT(lines.size(), 5u);

    // Select it once it is drawn (its ring shows), and order it across the ground.
    const Pixel body = bodyOf(soldier);
    ASSERT_TRUE(waitUntilDrawn({soldier}, 20, 60s)) << "the soldier is drawn where the camera shows it";
    auto boundsPixels = [&](const Screen& s) { return ringPixels(s, soldier); };
    const int unselected = boundsPixels(waitFor([](const Screen&) { return true; }));
    auto selected = [&](const Screen& s) { return boundsPixels(s) > unselected + 15; };
    // Held for several frames, however slow: the selection follows the picking read-back while the
    // button is down, and the order is given in a frame that sees the right button down.
    moveTo(body);
    std::this_thread::sleep_for(500ms);
    hold(1, 3s);
    ASSERT_TRUE(selected(waitFor(selected, 30s))) << "a left click on the soldier selects it";
    moveTo(project(target));
    std::this_thread::sleep_for(500ms);
    hold(3, 2s);
    auto walkedFrom = [&](const glm::vec3& from, float distance) {
        return [=](const std::vector<WalkLine>& l) {
            return !l.empty() && glm::distance(flat(l.back().at), flat(from)) > distance;
        };
    };
    lines = waitForLines(walkedFrom(soldier, 1.5f), 30s);
    ASSERT_TRUE(walkedFrom(soldier, 1.5f)(lines)) << "the ordered soldier walks";

    // F5 saves it on its way.
    const std::filesystem::path save = sandbox.gameDir() / "saves" / "quick.sav";
    input({"keydown", "F5"});
    std::this_thread::sleep_for(200ms);
    input({"keyup", "F5"});
    const auto saveDeadline = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(save) && std::chrono::steady_clock::now() < saveDeadline) {
        std::this_thread::sleep_for(50ms);
    }
    std::vector<uint8_t> bytes;
    ASSERT_EQ(orvel::readSaveFileBytes(save, bytes), orvel::SaveFileStatus::Ok);
    halvo::SavedGame saved;
    ASSERT_EQ(halvo::decodeSavedGame(bytes, saved), orvel::SaveFileStatus::Ok);
    ASSERT_EQ(saved.objects.size(), 1u);
    const glm::vec3 savedAt(saved.objects[0].world[3]);
    EXPECT_EQ(saved.objects[0].order.walk, halvo::SavedWalkState::Walking);

    // It walks on, well past where it was saved; then F9.
    lines = waitForLines(walkedFrom(savedAt, 1.5f), 30s);
    ASSERT_TRUE(walkedFrom(savedAt, 1.5f)(lines)) << "the soldier walks on after the save";
    const size_t beforeLoad = lines.size();
    const int lastFrame = lines.back().frames;
    input({"keydown", "F9"});
    std::this_thread::sleep_for(200ms);
    input({"keyup", "F9"});

    // The first frame after the load: the counter is back to the save's, the soldier back where it was
    // (the load comes before the mission's update in the frame that sees F9).
    auto loaded = [&](const std::vector<WalkLine>& l) {
        for (size_t i = beforeLoad; i < l.size(); ++i) {
            if (l[i].frames < lastFrame) return true;
        }
        return false;
    };
    lines = waitForLines(loaded, 30s);
    ASSERT_TRUE(loaded(lines)) << "F9 gives the mission its saved frame counter back";
    size_t first = beforeLoad;
    while (lines[first].frames >= lastFrame) ++first;
    EXPECT_LT(glm::distance(flat(lines[first].at), flat(savedAt)), 0.3f) << "F9 puts the soldier back where it was";

    // And it walks on to where it was ordered (the point on the ground under the click).
    const glm::vec3 ordered = saved.objects[0].order.target;
    auto arrived = [&](const std::vector<WalkLine>& l) {
        return l.size() > first + 1 && glm::distance(flat(l.back().at), flat(ordered)) < 1.0f;
    };
    lines = waitForLines(arrived, 60s);
    EXPECT_TRUE(arrived(lines)) << "after F9 the soldier walks on to its target";

    closeAndExpectCleanExit();
}

}  // namespace
