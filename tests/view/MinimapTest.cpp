// The minimap on the null backend: its place in the window's bottom-right corner, the mapping between
// its pixels and the ground both ways, the camera's footprint, a dot per living soldier in its side's
// colour, and clicks on it: a left click centres the camera there, a right click orders the selection
// there, and neither reaches the world under the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <set>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Terrain.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/CameraFreeMove.h"
#include "halvo/view/FactionColours.h"
#include "halvo/view/Minimap.h"
#include "support/GameOnNullKit.h"
#include "support/SoldiersMission.h"

using testsupport::GameOnNullKit;
using namespace halvo;

namespace {

// The default terrain's square: 45 units centred on the origin.
constexpr std::array<float, 6> kTerrainBounds{-22.5f, 0.0f, -22.5f, 22.5f, 2.0f, 22.5f};

// The bounds hold the minimum x, y, z and then the maximum x, y, z. Pixel rows grow downwards
// while z grows upwards on the map, so the largest z belongs to the top edge.
TEST(MinimapLayout, SitsInTheBottomRightCornerAndShowsTheTerrainWithXRightAndZUp) {
    const MinimapLayout layout = minimapLayout(1280, 720, kTerrainBounds);
    EXPECT_EQ(layout.left + layout.size, 1280.0f - kMinimapMargin);
    EXPECT_EQ(layout.size, kMinimapSize);
    EXPECT_EQ(layout.top + layout.size, 720.0f - kMinimapMargin);

    struct Case {
        glm::vec2 ground;  // x, z
        glm::vec2 pixel;
    };
    const float left = layout.left, top = layout.top, size = layout.size;
    // Each pixel follows from the share of the 45 units covered. For ground (11.25, -11.25), x
    // gives (11.25 + 22.5) / 45 = 0.75 of the size from the left, and z gives (22.5 + 11.25) / 45
    // = 0.75 of it from the top.
    const Case cases[] = {
        {{-22.5f, 22.5f}, {left, top}},          // far left corner: top left
        {{22.5f, 22.5f}, {left + size, top}},    // far right: top right
        {{-22.5f, -22.5f}, {left, top + size}},  // near left: bottom left
        {{0.0f, 0.0f}, {left + size / 2, top + size / 2}},
        {{11.25f, -11.25f}, {left + size * 0.75f, top + size * 0.75f}},
    };
    // One pair checks both directions, so pixelAt and groundAt must be inverses of each other. The
    // second component of the ground point is the world's z, not its height.
    for (const Case& c : cases) {
        const glm::vec2 pixel = layout.pixelAt(c.ground.x, c.ground.y);
        EXPECT_NEAR(glm::distance(pixel, c.pixel), 0.0f, 1e-3f) << c.ground.x << ", " << c.ground.y;
        EXPECT_NEAR(glm::distance(layout.groundAt(pixel), c.ground), 0.0f, 1e-3f) << "and back";
    }
    // The square is half-open: its left and top edges belong to it, while a pixel exactly at top +
    // size is already outside. The last point inside is therefore tested half a pixel short of the
    // far corner.
    EXPECT_TRUE(layout.contains({left, top}));
    EXPECT_TRUE(layout.contains({left + size - 0.5f, top + size - 0.5f}));
    EXPECT_FALSE(layout.contains({left - 1.0f, top + 10.0f}));
    EXPECT_FALSE(layout.contains({left + 10.0f, top + size}));
}

// In a 320 by 180 window the height is the limit, so the map fills it but for a margin above and
// below. It still keeps to the right edge.
TEST(MinimapLayout, ShrinksInASmallWindowAndCentresAnOblongTerrain) {
    const MinimapLayout small = minimapLayout(320, 180, kTerrainBounds);
    EXPECT_EQ(small.size, 180.0f - 2.0f * kMinimapMargin);
    EXPECT_EQ(small.top, kMinimapMargin);
    EXPECT_EQ(small.left + small.size, 320.0f - kMinimapMargin);
    // A terrain of 40 by 20 units is shown at the scale of its longer side. The map then spans 40
    // units in z as well, 10 of them spare on either side, which keeps the terrain's centre (20,
    // 10) in the middle of the square.
    const MinimapLayout oblong = minimapLayout(1280, 720, {0.0f, 0.0f, 0.0f, 40.0f, 1.0f, 20.0f});
    EXPECT_EQ(oblong.worldSize, 40.0f);
    const glm::vec2 middle = oblong.pixelAt(20.0f, 10.0f);
    EXPECT_NEAR(middle.x, oblong.left + oblong.size / 2, 1e-3f);
    EXPECT_NEAR(middle.y, oblong.top + oblong.size / 2, 1e-3f);
}

TEST(MinimapFootprint, RaysMeetTheGroundOrReachTheirLimitAlongTheLevel) {
    // Every ray starts at height 10 and the ground level passed below is 2, so a ray at 45 degrees
    // drops 8 units and travels 8 along x before it meets the level.
    const std::array<glm::vec3, 4> starts{glm::vec3(0, 10, 0), glm::vec3(0, 10, 0), glm::vec3(0, 10, 0),
                                          glm::vec3(0, 10, 0)};
    const std::array<glm::vec3, 4> directions{glm::normalize(glm::vec3(1, -1, 0)), glm::vec3(0, -1, 0),
                                              glm::normalize(glm::vec3(0, 1, 1)), glm::vec3(-1, 0, 0)};
    // The limit is measured horizontally. The ray rising along (0, 1, 1) never meets the ground,
    // so its point lies 50 units ahead in z, not 50 units along the slanted ray, and is put at the
    // ground level.
    const std::array<glm::vec3, 4> footprint = viewFootprint(starts, directions, 2.0f, 50.0f);
    EXPECT_NEAR(glm::distance(footprint[0], glm::vec3(8, 2, 0)), 0.0f, 1e-4f) << "down at 45 degrees";
    EXPECT_NEAR(glm::distance(footprint[1], glm::vec3(0, 2, 0)), 0.0f, 1e-4f) << "straight down";
    EXPECT_NEAR(glm::distance(footprint[2], glm::vec3(0, 2, 50)), 0.0f, 1e-4f) << "upwards: the limit ahead";
    EXPECT_NEAR(glm::distance(footprint[3], glm::vec3(-50, 2, 0)), 0.0f, 1e-4f) << "level: the limit";
    // The first ray would meet the level 8 units out, which is past a limit of 5, so it ends at x
    // = 5 and still at height 2.
    const std::array<glm::vec3, 4> far = viewFootprint(starts, directions, 2.0f, 5.0f);
    EXPECT_NEAR(glm::distance(far[0], glm::vec3(5, 2, 0)), 0.0f, 1e-4f) << "meeting past the limit: the limit";
}

// The area a polygon of ground points (x, z) encloses, whichever way round it goes.
template <typename Points>
float enclosedArea(const Points& points) {
    // Shoelace formula: the sum over the edges is twice the signed area, and the sign depends only
    // on the winding, so the absolute value drops it. Without points the loop does not run and the
    // area is 0.
    float twice = 0.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        // The modulo joins the last point to the first, which closes the polygon.
        const auto a = points[i], b = points[(i + 1) % points.size()];
        // The last component is y in a vec2 and z in a vec3, so the same code measures both the
        // flat outlines of clipToSquare and the world-space ones of viewOutline.
        twice += a.x * b[b.length() - 1] - b.x * a[a.length() - 1];
    }
    return std::abs(twice) * 0.5f;
}

TEST(MinimapOutline, IsThePartOfTheViewThatLiesOnTheMapsSquare) {
    // The default terrain's square, 45 units from (-22.5, -22.5).
    const glm::vec2 minimum(-22.5f);
    const float size = 45.0f;
    struct Case {
        const char* what;
        std::vector<glm::vec2> view;
        float area;
    };
    // The expected areas are worked out by hand. The first view is a trapezium 10 and 16 wide and
    // 15 deep, so 195. The one over the corner runs from 10 to 40 but is cut at 22.5, which leaves
    // 12.5 by 12.5. The strip 4 units deep keeps the map's 45 units of width.
    const Case cases[] = {
        {"a view inside the map stays whole", {{-5, -5}, {5, -5}, {8, 10}, {-8, 10}}, 0.5f * (10 + 16) * 15},
        {"a view larger than the map is the map", {{-60, -30}, {60, -30}, {200, 200}, {-200, 200}}, size * size},
        {"a view over a corner keeps the corner's part", {{10, 10}, {40, 10}, {40, 40}, {10, 40}}, 12.5f * 12.5f},
        {"a view across the map's middle is cut at both sides", {{-50, -2}, {50, -2}, {50, 2}, {-50, 2}}, 45.0f * 4},
        {"a view beside the map shows nothing", {{30, -5}, {40, -5}, {40, 5}, {30, 5}}, 0.0f},
    };
    for (const Case& c : cases) {
        const std::vector<glm::vec2> outline = clipToSquare(c.view, minimum, size);
        EXPECT_NEAR(enclosedArea(outline), c.area, 1e-2f) << c.what;
        // The area alone could match with corners in the wrong place, so each corner is held to
        // the square as well. There is no tolerance: a cut corner has to land exactly on the edge
        // or inside it.
        for (const glm::vec2& corner : outline) {
            EXPECT_GE(corner.x, minimum.x) << c.what;
            EXPECT_LE(corner.x, minimum.x + size) << c.what;
            EXPECT_GE(corner.y, minimum.y) << c.what;
            EXPECT_LE(corner.y, minimum.y + size) << c.what;
        }
        // A view that misses the map has to give no points at all, rather than a flat polygon
        // whose area happens to be 0.
        if (c.area == 0.0f) {
            EXPECT_TRUE(outline.empty()) << c.what;
        }
    }
}

// Two soldiers of each side on the default terrain.
class MinimapInGame : public testing::Test {
protected:
    // The order matters: units()[0] exists only once the mission's soldiers are there, and walking
    // orders need the navigation mesh. A failed ASSERT here makes gtest skip the test's body.
    void SetUp() override {
        game_ = std::make_unique<GameOnNullKit>(testsupport::soldiersMission(soldiers_));
        ASSERT_TRUE(game_->ok());
        game_->game().loadMission(GameContext::kDefaultMission);
        ASSERT_TRUE(game_->runUntil([&] { return game_->units().size() == soldiers_.size(); }));
        ASSERT_TRUE(game_->runUntil([&] { return game_->units()[0]->navigationMeshLoaded(); }));
        pointerAt({640, 360});
        game_->frames(3);
    }

    Minimap& minimap() { return game_->game().minimap(); }
    CameraFreeMove& camera() { return game_->game().camera(); }
    // The camera's world matrix holds its position in column 3 and its forward axis, local +z in
    // this left-handed setup, in column 2.
    glm::vec3 eye() { return glm::vec3((*camera().transform().getWorldMatrix())[3]); }
    glm::vec3 forward() { return glm::normalize(glm::vec3((*camera().transform().getWorldMatrix())[2])); }
    void pointerAt(PixelPosition p) {
        game_->state().mouse->setPosition(p.x, p.y, 0, GameOnNullKit::kWidth, GameOnNullKit::kHeight);
    }
    // Press and release each get a frame of their own, so the game runs once with the button down
    // and once with it up. The pointer has to be in place beforehand.
    void click(orvel::MouseButton button) {
        game_->state().mouse->setButton(button, true);
        game_->frame();
        game_->state().mouse->setButton(button, false);
        game_->frame();
    }
    // Casting drops the fraction, so the pixel can lie up to one pixel left of and above the exact
    // spot. Ground points read back from it need a tolerance for that.
    PixelPosition mapPixel(float x, float z) {
        const glm::vec2 p = minimap().layout().pixelAt(x, z);
        return {int32_t(p.x), int32_t(p.y)};
    }

    // The order is relied on: tests take units()[0] and units()[1] for the GoodGuys and units()[2]
    // for one of the BadGuys.
    const std::vector<testsupport::PlacedSoldier> soldiers_{{{3.0f, 0.5f, -3.0f}, "GoodGuys"},
                                                            {{6.0f, 0.5f, -3.0f}, "GoodGuys"},
                                                            {{-10.0f, 0.5f, 12.0f}, "BadGuys"},
                                                            {{-12.0f, 0.5f, 12.0f}, "BadGuys"}};
    std::unique_ptr<GameOnNullKit> game_;
};

TEST_F(MinimapInGame, ShowsADotPerLivingSoldierInItsSidesColourWhereItStands) {
    const std::vector<Minimap::Dot> dots = minimap().dots();
    ASSERT_EQ(dots.size(), soldiers_.size());
    for (Unit* unit : game_->units()) {
        const glm::vec2 where = minimap().layout().pixelAt(unit->position().x, unit->position().z);
        // Dots are matched by position, so their order in the list does not matter. The soldiers
        // stand at least 2 units apart, so no two dots come within the 0.01 pixel allowed.
        const auto dot = std::find_if(dots.begin(), dots.end(),
                                      [&](const Minimap::Dot& d) { return glm::distance(d.pixel, where) < 0.01f; });
        ASSERT_NE(dot, dots.end());
        EXPECT_EQ(dot->colour, factionColour(unit->faction()));
        EXPECT_TRUE(minimap().contains({int32_t(where.x), int32_t(where.y)}));
    }
    // If both sides shared a colour, the comparison in the loop could not tell a wrong side from
    // the right one.
    EXPECT_NE(factionColour(GoodGuys), factionColour(BadGuys));

    // No frame runs between the death and the next call, so dots() has to work from the units'
    // present health.
    game_->units()[2]->setHealth(0);
    EXPECT_EQ(minimap().dots().size(), soldiers_.size() - 1) << "the dead get no dot";
}

TEST_F(MinimapInGame, TheViewOutlineHoldsThePointInTheMiddleOfTheView) {
    // Follows the view direction to the height halfway between the terrain's lowest and highest
    // bounds. From height 11 with a direction whose y is -0.5, to a level of 1, the factor is (1 -
    // 11) / -0.5 = 20. The camera must not look level, as that would divide by zero.
    auto middleOfTheView = [&] {
        const glm::vec3 from = eye(), along = forward();
        const float level =
            0.5f * (game_->game().world().terrain().bounds()[1] + game_->game().world().terrain().bounds()[4]);
        return from + along * ((level - from.y) / along.y);
    };
    auto inside = [](const auto& outline, const glm::vec3& p) {
        // The outline is convex: p lies on the same side of each of its edges.
        int sign = 0;
        for (size_t i = 0; i < outline.size(); ++i) {
            const glm::vec3 a = outline[i], b = outline[(i + 1) % outline.size()];
            // The cross product in the x, z plane tells by its sign on which side of the edge p
            // lies. The first edge sets the side to compare with, so the outline may run either
            // way round.
            const float cross = (b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x);
            const int side = cross > 0.0f ? 1 : -1;
            if (sign != 0 && side != sign) return false;
            sign = side;
        }
        return true;
    };
    EXPECT_TRUE(inside(minimap().viewOutline(), middleOfTheView()));
    // The outline is asked for again without a frame in between, so it has to follow the camera's
    // pose at the moment of the call.
    camera().centreOn(glm::vec3(-15.0f, 1.0f, 15.0f));
    EXPECT_TRUE(inside(minimap().viewOutline(), middleOfTheView()));
    EXPECT_TRUE(inside(minimap().viewOutline(), glm::vec3(-15.0f, 1.0f, 15.0f)));
    EXPECT_FALSE(inside(minimap().viewOutline(), glm::vec3(20.0f, 1.0f, -20.0f))) << "the old middle is left";
}

TEST_F(MinimapInGame, AViewOfMoreThanTheMapIsOutlinedAlongTheMapsEdges) {
    // High above the terrain's near side, looking down at its middle: the view holds the whole map.
    const glm::vec3 from(0.0f, 90.0f, -40.0f);
    // lookAtLH gives a view matrix, from world to camera. The pose is the camera's world matrix,
    // hence the inverse.
    camera().setPose(glm::inverse(glm::lookAtLH(from, glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f))));
    game_->frame();
    const auto outline = minimap().viewOutline();
    ASSERT_GE(outline.size(), 3u);
    for (const glm::vec3& corner : outline) {
        EXPECT_GE(corner.x, kTerrainBounds[0] - 1e-3f);
        EXPECT_LE(corner.x, kTerrainBounds[3] + 1e-3f);
        EXPECT_GE(corner.z, kTerrainBounds[2] - 1e-3f);
        EXPECT_LE(corner.z, kTerrainBounds[5] + 1e-3f);
    }
    // The corner checks would also pass for a smaller polygon inside the map; only the full area
    // of 2025 shows that the outline runs along all the edges.
    EXPECT_NEAR(enclosedArea(outline), 45.0f * 45.0f, 0.5f) << "the outline is the map's square";
}

TEST_F(MinimapInGame, ALeftClickCentresTheCameraThereKeepingHeightAndDirection) {
    const glm::vec3 startEye = eye(), startForward = forward();
    const PixelPosition target = mapPixel(-12.0f, 10.0f);
    ASSERT_TRUE(minimap().contains(target));
    const glm::vec3 ground = minimap().groundPointAt(target);
    EXPECT_NEAR(ground.y, game_->game().world().terrain().heightAt(ground.x, ground.z), 1e-5f);
    // The target was rounded to a whole pixel, so the ground point is only near (-12, 10). The
    // later checks use the point itself and not these numbers.
    EXPECT_NEAR(glm::distance(glm::vec2(ground.x, ground.z), glm::vec2(-12.0f, 10.0f)), 0.0f, 0.2f);

    pointerAt(target);
    game_->frame();
    // The click is spelled out instead of calling click(), because dragging() has to be read while
    // the button is still down.
    game_->state().mouse->setButton(orvel::MouseButton::Left, true);
    game_->frame();
    EXPECT_FALSE(game_->game().dragging()) << "the world starts no selection drag under the map";
    game_->state().mouse->setButton(orvel::MouseButton::Left, false);
    game_->frame();

    EXPECT_NEAR(eye().y, startEye.y, 1e-4f) << "the height stays";
    EXPECT_NEAR(glm::dot(forward(), startForward), 1.0f, 1e-6f) << "the direction stays";
    // The view's middle now falls on the point.
    const glm::vec3 middle = eye() + forward() * ((ground.y - eye().y) / forward().y);
    EXPECT_NEAR(glm::distance(middle, ground), 0.0f, 1e-3f);
    EXPECT_EQ(game_->game().selectedEntity(), 0u);
    EXPECT_TRUE(game_->game().squad().empty());
}

TEST_F(MinimapInGame, BehindThePauseMenuAClickMovesNothingAndOrdersNobody) {
    // A soldier is selected first, so that the right click would have somebody to order if it got
    // through.
    game_->game().restoreSelection(game_->units()[0]->entityId(), {});
    game_->game().setInputBlocked(true);
    const glm::vec3 startEye = eye();
    pointerAt(mapPixel(-12.0f, 10.0f));
    game_->frame();
    click(orvel::MouseButton::Left);
    click(orvel::MouseButton::Right);
    // A few more frames give a delayed camera move or order the time to show.
    game_->frames(3);
    EXPECT_EQ(eye(), startEye) << "the camera stays";
    EXPECT_FALSE(game_->units()[0]->walk().walking()) << "no order was given";
}

TEST_F(MinimapInGame, ARightClickOrdersTheSelectedSquadThereAndNotToTheGroundBehindTheMap) {
    // A Shift drag around the two GoodGuys.
    const glm::mat4 viewProjection = game_->game().projectionMatrix() * game_->game().viewMatrix();
    // World point to window pixel: dividing by w gives -1 to 1 on both axes, and y is flipped
    // because rows count downwards. The matrix is taken once, so the camera must stay still until
    // the drag is over.
    auto screen = [&](const glm::vec3& p) {
        const glm::vec4 clip = viewProjection * glm::vec4(p, 1.0f);
        return PixelPosition{int32_t((clip.x / clip.w + 1.0f) * 0.5f * float(GameOnNullKit::kWidth)),
                             int32_t((1.0f - clip.y / clip.w) * 0.5f * float(GameOnNullKit::kHeight))};
    };
    const PixelPosition a = screen(soldiers_[0].at), b = screen(soldiers_[1].at);
    game_->state().keyboard->update(orvel::Key::LeftShift, true, orvel::Modifier::LeftShift);
    // Either soldier may be further left or higher on the screen, so the corners come from the
    // minimum and maximum, with 30 pixels to spare around both.
    pointerAt({std::min(a.x, b.x) - 30, std::min(a.y, b.y) - 30});
    game_->state().mouse->setButton(orvel::MouseButton::Left, true);
    game_->frame();
    pointerAt({std::max(a.x, b.x) + 30, std::max(a.y, b.y) + 30});
    game_->frame();
    game_->state().mouse->setButton(orvel::MouseButton::Left, false);
    game_->frame();
    game_->state().keyboard->update(orvel::Key::LeftShift, false, 0);
    ASSERT_EQ(game_->game().squad().size(), 2u);

    // The camera over the middle of the terrain, so that the ground lies behind the map too.
    camera().centreOn(glm::vec3(0.0f, 1.0f, 0.0f));
    game_->frame();
    // Taken after centreOn, so the comparison at the end covers the right click alone.
    const glm::vec3 startEye = eye();
    const PixelPosition target = mapPixel(-8.0f, -12.0f);
    const glm::vec3 ground = minimap().groundPointAt(target);
    pointerAt(target);
    game_->frame();
    const std::array<float, 2> normalized = game_->state().mouse->normalizedPosition();
    // Finds what a click at this pixel would hit in the world if the map were not there.
    const Ray ray = camera().renderCamera().screenRay(glm::vec2(normalized[0], normalized[1]), 1000.0f);
    const RaycastHit behind = game_->game().world().raycast(ray.start, ray.end);
    ASSERT_TRUE(behind.hit) << "the ground behind the map";
    // The two points have to be well apart for the test to mean anything: more than 10 units here
    // against the 3 allowed below, so a soldier sent to the ground behind the map cannot pass.
    ASSERT_GT(glm::distance(behind.point, ground), 10.0f);
    click(orvel::MouseButton::Right);
    for (size_t i = 0; i < 2; ++i) {
        const Unit& unit = *game_->units()[i];
        ASSERT_TRUE(unit.walk().walking()) << "soldier " << i << " walks";
        // Only x and z are compared. The 3 units leave room for the squad's slots, as the soldiers
        // do not all walk to the very same point.
        EXPECT_LT(glm::length(glm::vec2(unit.walk().target().x - ground.x, unit.walk().target().z - ground.z)), 3.0f)
            << "soldier " << i << " goes to its slot around the point the map shows";
    }
    EXPECT_EQ(eye(), startEye) << "a right click does not move the camera";
    EXPECT_EQ(game_->game().squad().size(), 2u) << "nor does it touch the selection";
}

}  // namespace
