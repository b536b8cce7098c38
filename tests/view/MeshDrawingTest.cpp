// Meshes on screen and picking on the GPU, as the game uses them: the OpenGL backend in a window on a
// virtual X server, the game's compiled meshes and its compiled "debug_fill_instancing" program.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <map>
#include <random>
#include <set>

#include "kit/kit.h"
#include "support/GlKitTest.h"
#include "support/MeshPipeline.h"

using namespace halvo;

namespace {

constexpr uint16_t kWidth = 320, kHeight = 240;
constexpr float kFieldOfView = 45.0f;

struct Rgb {
    int r, g, b;
    int luminance() const { return (r * 299 + g * 587 + b * 114) / 1000; }
};

bool isClearGrey(Rgb c) { return std::abs(c.r - 0x7F) <= 2 && std::abs(c.g - 0x7F) <= 2 && std::abs(c.b - 0x7F) <= 2; }

// Runs in the game's working directory, where its meshes and compiled shaders are.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& path) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() {
        std::error_code error;
        std::filesystem::current_path(previous_, error);
    }

private:
    std::filesystem::path previous_;
};

class MeshDrawing : public testsupport::GlKitTest<kWidth, kHeight> {
protected:
    void SetUp() override {
        GlKitTest::SetUp();
        if (HasFatalFailure()) return;
        const std::filesystem::path game(HALVO_GAME_DIR);
        pipeline_ =
            std::make_unique<testsupport::MeshPipeline>(kWidth, kHeight, game / "meshes", 1, game / "materials");
        lookFrom(glm::vec3(0.0f, 1.2f, -6.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    }

    void TearDown() override {
        objects_.clear();
        pipeline_.reset();
        GlKitTest::TearDown();
    }

    using Object = testsupport::MeshPipeline::Object;

    Object add(const char* mesh, const glm::mat4& world, bool selectable = true) {
        const Object o = pipeline_->add(
            world, mesh, pipeline_->programs->get("vs_debug_fill_instancing", "fs_debug_fill_instancing"), selectable);
        objects_.push_back(o);
        return o;
    }

    void lookFrom(const glm::vec3& eye, const glm::vec3& target) {
        view_ = glm::lookAtLH(eye, target, glm::vec3(0.0f, 1.0f, 0.0f));
        projection_ = glm::perspectiveLH_NO(glm::radians(kFieldOfView), float(kWidth) / kHeight, 0.1f, 1000.0f);
    }

    // The frame loop's steps for these managers; returns the id picked at the top of the frame.
    uint32_t frame() { return pipeline_->frame(view_, projection_); }

    // A frame, then the back buffer (RGBA8, rows top to bottom).
    std::vector<uint8_t> frameAndReadBack() {
        frame();
        return readBackFrame();
    }

    static Rgb pixel(const std::vector<uint8_t>& pixels, int x, int y) {
        const uint8_t* p = GlKitTest::pixel(pixels, x, y);
        return Rgb{p[0], p[1], p[2]};
    }

    // Window pixel of a world point.
    glm::ivec2 project(const glm::vec3& world) const {
        const glm::vec4 clip = projection_ * view_ * glm::vec4(world, 1.0f);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        return glm::ivec2(int((ndc.x + 1.0f) * 0.5f * kWidth), int((1.0f - ndc.y) * 0.5f * kHeight));
    }
    glm::vec2 normalised(const glm::vec3& world) const {
        const glm::ivec2 p = project(world);
        return glm::vec2((float(p.x) + 0.5f) / kWidth, (float(p.y) + 0.5f) / kHeight);
    }

    // Runs frames until the first read started from now on has come in (the GPU decides how many);
    // returns the id it picked.
    uint32_t awaitNextPick() {
        const halvo::MeshSelectableComponentManager& selectables = *pipeline_->selectables;
        const uint64_t wanted = selectables.pickReadsStarted() + 1;
        uint32_t picked = 0;
        for (int i = 0; i < kFramesForAPick && selectables.pickReadsCompleted() < wanted; ++i) picked = frame();
        EXPECT_GE(selectables.pickReadsCompleted(), wanted) << "the pick never came";
        return picked;
    }

    // Picks at `position`; returns the id.
    uint32_t pickAt(const glm::vec2& position) {
        pipeline_->selectables->setPickPosition(position.x, position.y);
        return awaitNextPick();
    }

    // Far more frames than an idle GPU needs to get through a picking pass.
    static constexpr int kFramesForAPick = 1000;

    WorkingDirectory workingDirectory_{HALVO_GAME_DIR};
    std::unique_ptr<testsupport::MeshPipeline> pipeline_;
    std::vector<Object> objects_;
    glm::mat4 view_{1.0f}, projection_{1.0f};
};

glm::mat4 at(float x, float y, float z) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)); }

}  // namespace

TEST_F(MeshDrawing, SoldiersAndATreeStandWhereTheyArePlaced) {
    const glm::vec3 soldiers[] = {{-1.2f, 0, 0}, {0, 0, 0}, {1.2f, 0, 0}};
    const glm::vec3 tree(3.5f, 0, 4.0f);
    for (const glm::vec3& p : soldiers) add("Soldier", at(p.x, p.y, p.z));
    add("CartoonTree1Blend", at(tree.x, tree.y, tree.z));
    const std::vector<uint8_t> pixels = frameAndReadBack();
    for (const glm::vec3& p : soldiers) {
        const glm::ivec2 chest = project(p + glm::vec3(0, 1.2f, 0));
        EXPECT_FALSE(isClearGrey(pixel(pixels, chest.x, chest.y))) << "soldier at x " << p.x;
    }
    const glm::ivec2 crown = project(tree + glm::vec3(0, 3.5f, 0));
    EXPECT_FALSE(isClearGrey(pixel(pixels, crown.x, crown.y))) << "tree";
    // Between the soldiers, above their heads: nothing.
    for (const glm::vec3& p : {glm::vec3(-0.6f, 1.0f, 0), glm::vec3(0, 2.2f, 0), glm::vec3(-2.5f, 1.0f, 0)}) {
        const glm::ivec2 q = project(p);
        EXPECT_TRUE(isClearGrey(pixel(pixels, q.x, q.y))) << p.x << "," << p.y;
    }
}

// The tree's parts are drawn in their materials' colours: its trunk brown, its crown green. Ratios of
// the channels, which the light does not change: bark's red is about 1.6 times its green, leaves'
// green about 1.6 times their red and 4 times their blue; the meshes' plain grey has channels within
// a tenth of each other.
bool isBarkBrown(Rgb c) { return c.r >= 30 && c.r * 10 >= c.g * 13 && c.g * 10 >= c.b * 14; }
bool isLeafGreen(Rgb c) { return c.g >= 45 && c.g * 10 >= c.r * 13 && c.g >= c.b * 3; }

TEST_F(MeshDrawing, ATreesTrunkIsBarkBrownAndItsCrownLeafGreen) {
    lookFrom(glm::vec3(0.0f, 2.5f, -9.0f), glm::vec3(0.0f, 2.5f, 0.0f));
    add("CartoonTree1Blend", at(0, 0, 0), false);
    // Materials load at once here; the mesh on the loader.
    for (int i = 0; i < 1000 && !pipeline_->renderers->everyGroupDrawable(); ++i) frame();
    ASSERT_TRUE(pipeline_->renderers->everyGroupDrawable());
    const std::vector<uint8_t> pixels = frameAndReadBack();
    for (float height : {0.4f, 0.8f, 1.2f}) {
        const glm::ivec2 p = project(glm::vec3(0, height, 0));
        const Rgb c = pixel(pixels, p.x, p.y);
        EXPECT_TRUE(isBarkBrown(c)) << "trunk at " << height << ": " << c.r << "," << c.g << "," << c.b;
    }
    for (float height : {3.2f, 3.8f, 4.4f}) {
        const glm::ivec2 p = project(glm::vec3(0, height, -1.0f));
        const Rgb c = pixel(pixels, p.x, p.y);
        EXPECT_TRUE(isLeafGreen(c)) << "crown at " << height << ": " << c.r << "," << c.g << "," << c.b;
    }
    // Every pixel of the tree is one or the other.
    int drawn = 0, neither = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c = pixel(pixels, x, y);
            if (isClearGrey(c)) continue;
            ++drawn;
            if (!isBarkBrown(c) && !isLeafGreen(c)) ++neither;
        }
    }
    EXPECT_GT(drawn, 2000);
    EXPECT_LT(neither, drawn / 50) << "pixels neither bark nor leaves, of " << drawn;
}

// A soldier turned by 45 degrees shows the camera one flank towards the light (its right, +x) and one
// away from it; drawn inside out, both would be the unlit inside of its back.
TEST_F(MeshDrawing, TheLitSideOfASoldierIsBrighterThanItsShadowedSide) {
    lookFrom(glm::vec3(0.0f, 1.0f, -3.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    add("Soldier", glm::rotate(glm::mat4(1.0f), glm::radians(45.0f), glm::vec3(0, 1, 0)));
    const std::vector<uint8_t> pixels = frameAndReadBack();
    // The torso's rows: split every row's covered span at its middle.
    long left = 0, right = 0, leftCount = 0, rightCount = 0;
    const int top = project(glm::vec3(0, 1.35f, 0)).y, bottom = project(glm::vec3(0, 0.95f, 0)).y;
    for (int y = top; y <= bottom; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < kWidth; ++x) {
            if (!isClearGrey(pixel(pixels, x, y))) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first < 0 || last - first < 8) continue;
        const int middle = (first + last) / 2;
        for (int x = first + 1; x < last; ++x) {
            const int l = pixel(pixels, x, y).luminance();
            if (x < middle) {
                left += l;
                ++leftCount;
            } else if (x > middle) {
                right += l;
                ++rightCount;
            }
        }
    }
    ASSERT_GT(leftCount, 50);
    ASSERT_GT(rightCount, 50);
    EXPECT_GT(right / rightCount, left / leftCount + 15)
        << "lit (right) " << right / rightCount << ", shadowed (left) " << left / leftCount;
}

TEST_F(MeshDrawing, PicksTheSoldierUnderTheCursorOnceTheReadBackHasArrived) {
    const Object left = add("Soldier", at(-1.0f, 0, 0));
    const Object right = add("Soldier", at(1.0f, 0, 0));
    add("CartoonTree1Blend", at(3.5f, 0, 4.0f), false);
    const EntityId leftId = left.entity->id, rightId = right.entity->id;

    // The first frame draws the pass and starts its read; the result comes with a later frame, once the
    // GPU has got there, and the frame never waits for it.
    pipeline_->selectables->setPickPosition(normalised(glm::vec3(-1.0f, 1.2f, 0)).x,
                                            normalised(glm::vec3(-1.0f, 1.2f, 0)).y);
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(pipeline_->selection->pendingFrame(), pipeline_->lastFrame) << "the frame just submitted reads";
    uint32_t picked = 0;
    for (int i = 0; i < kFramesForAPick && pipeline_->selectables->pickReadsCompleted() == 0; ++i) picked = frame();
    EXPECT_EQ(picked, leftId);

    struct Case {
        const char* what;
        glm::vec3 point;
        uint32_t expected;
    };
    const Case cases[] = {
        {"the right soldier's chest", {1.0f, 1.2f, 0}, rightId},
        {"the background between them", {0.0f, 1.0f, 0}, 0},
        {"the non-selectable tree's crown", {3.5f, 3.5f, 4.0f}, 0},
        {"the left soldier's legs", {-1.0f, 0.5f, 0}, leftId},
        {"above the heads", {0.0f, 2.5f, 0}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pickAt(normalised(c.point)), c.expected) << c.what;
    }
}

// Where a small soldier stands in front of a larger one, a pick on the small one's outline sees both;
// the one covering more of the picking target's texels wins.
TEST_F(MeshDrawing, OnTheBorderOfTwoSoldiersTheOneCoveringMoreWins) {
    const Object small = add("Soldier", at(0.0f, 0, -1.0f));
    const Object large = add("Soldier", glm::scale(at(0.3f, 0, 1.0f), glm::vec3(1.5f)));
    const std::set<uint32_t> ids = {small.entity->id, large.entity->id};
    int borders = 0;
    std::set<uint32_t> winners;
    for (float x = -0.2f; x <= 0.6f; x += 0.02f) {
        const uint32_t picked = pickAt(normalised(glm::vec3(x, 1.2f, -1.0f)));
        std::map<uint32_t, int> counts;
        for (uint32_t texel : pipeline_->selection->readBackData()) ++counts[texel];
        if (counts.count(small.entity->id) == 0 || counts.count(large.entity->id) == 0) continue;
        ++borders;
        const uint32_t more = counts[small.entity->id] > counts[large.entity->id] ? small.entity->id : large.entity->id;
        if (counts[small.entity->id] != counts[large.entity->id]) {
            EXPECT_EQ(picked, more) << "at x " << x << ": " << counts[small.entity->id] << " small, "
                                    << counts[large.entity->id] << " large";
        }
        winners.insert(picked);
    }
    EXPECT_GE(borders, 2) << "the sweep crossed the border";
    EXPECT_EQ(winners, ids) << "each side of the border wins where it covers more";
}

TEST_F(MeshDrawing, BoundsBoxesOnlyForFlaggedSoldiersInTheirTwoColours) {
    Object flagged = add("Soldier", glm::rotate(at(-1.0f, 0, 0), glm::radians(30.0f), glm::vec3(0, 1, 0)));
    add("Soldier", glm::rotate(at(1.0f, 0, 0), glm::radians(30.0f), glm::vec3(0, 1, 0)));
    flagged.renderer->setShowBounds(true);
    const std::vector<uint8_t> pixels = frameAndReadBack();
    auto near = [](Rgb c, int r, int g, int b) {
        return std::abs(c.r - r) < 40 && std::abs(c.g - g) < 40 && std::abs(c.b - b) < 40;
    };
    // ABGR colours: 0xffbe00be is magenta, 0xff00bebe yellow. Counts per screen half: the flagged soldier stands left,
    // the other one right.
    int worldBoxLeft = 0, orientedBoxLeft = 0, boxRight = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c = pixel(pixels, x, y);
            const bool world = near(c, 0xbe, 0x00, 0xbe), oriented = near(c, 0xbe, 0xbe, 0x00);
            if (x < kWidth / 2) {
                worldBoxLeft += world;
                orientedBoxLeft += oriented;
            } else {
                boxRight += world || oriented;
            }
        }
    }
    EXPECT_GT(worldBoxLeft, 50) << "the world-space box, in 0xffbe00be";
    EXPECT_GT(orientedBoxLeft, 50) << "the instance's own box, in 0xff00bebe";
    EXPECT_EQ(boxRight, 0) << "no box around the soldier without the flag";
}

// Random moves among a group larger than what is on screen: every frame's upload (tail ranges and
// positions swapped from deep inside) must leave both instance buffers matching the transforms, so
// each visible place shows, and picks, exactly the soldier standing there.
TEST_F(MeshDrawing, AfterManyMovesEverySoldierIsDrawnAndPickedWhereItStands) {
    lookFrom(glm::vec3(0.0f, 1.2f, -8.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    constexpr int kVisible = 7, kSoldiers = 60, kPlaces = kVisible + kSoldiers;
    auto placeMatrix = [](int place) {
        // Visible places in a row in front of the camera, the others out of sight behind it.
        return place < kVisible ? at(float(place - kVisible / 2), 0, 0) : at(float(place), 0, -50.0f);
    };
    std::vector<Object> soldiers;
    std::vector<int> occupant(kPlaces, -1), placeOf(kSoldiers);
    for (int i = 0; i < kSoldiers; ++i) {
        const int place = kVisible / 2 + i;  // half the row starts empty
        soldiers.push_back(add("Soldier", placeMatrix(place)));
        occupant[size_t(place)] = i;
        placeOf[size_t(i)] = place;
    }
    frame();
    std::mt19937 random(11);
    for (int round = 0; round < 25; ++round) {
        for (int move = 0; move < 3; ++move) {
            const int soldier = int(random() % kSoldiers);
            int place;
            do place = int(random() % kPlaces);
            while (occupant[size_t(place)] != -1);
            occupant[size_t(placeOf[size_t(soldier)])] = -1;
            occupant[size_t(place)] = soldier;
            placeOf[size_t(soldier)] = place;
            soldiers[size_t(soldier)].transform->setWorldMatrix(placeMatrix(place));
        }
        frame();
    }
    const std::vector<uint8_t> pixels = frameAndReadBack();
    int occupied = 0;
    for (int place = 0; place < kVisible; ++place) {
        const glm::vec3 chest = glm::vec3(placeMatrix(place)[3]) + glm::vec3(0, 1.2f, 0);
        const glm::ivec2 p = project(chest);
        const int soldier = occupant[size_t(place)];
        occupied += soldier >= 0;
        EXPECT_EQ(isClearGrey(pixel(pixels, p.x, p.y)), soldier < 0) << "drawn at place " << place;
        EXPECT_EQ(pickAt(normalised(chest)), soldier < 0 ? 0u : soldiers[size_t(soldier)].entity->id)
            << "picked at place " << place;
    }
    EXPECT_GT(occupied, 0);
    EXPECT_LT(occupied, kVisible);
}
