// Fights on the null backend: who fires at whom, with what result (range, sight over the terrain,
// orders), attack orders, death, and what missions see of it.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/vec2.hpp>
#include <limits>
#include <string>
#include <vector>

#include "halvo/script/ScriptManager.h"
#include "halvo/script/ScriptingModule.h"
#include "halvo/sim/Fights.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Terrain.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/MeshRendererComponentManager.h"
#include "halvo/view/MeshSelectableComponentManager.h"
#include "halvo/view/ObjectLooks.h"
#include "support/CapturedLog.h"
#include "support/GameOnNullKit.h"
#include "support/SoldiersMission.h"
#include "tests/assets/HeightFileBuilder.h"

using testsupport::GameOnNullKit;
using testsupport::PlacedSoldier;
using namespace halvo;

namespace {

// Fights are stepped by hand in steps of this length, without frames, so that shots fall on exact
// steps: with a weapon ready at first, 10 steps hold the shots of steps 1, 5 and 9.
constexpr float kStep = 0.25f;
constexpr int kThreeVolleys = 10;

// Places far out of each other's range, where the mission puts the soldiers before a test moves them.
const glm::vec3 kGoodStart(-20.0f, 1.0f, -20.0f), kBadStart(20.0f, 1.0f, 20.0f);

// A flat terrain at height 0 with a wall of the full height (2 units) along z through the middle.
void writeRidgeTerrain(const testsupport::GameSandbox& sandbox) {
    constexpr uint32_t kSide = Terrain::kSamplesPerSide;
    std::vector<uint8_t> samples(kSide * kSide, 0);
    for (uint32_t z = 0; z < kSide; ++z) {
        for (uint32_t x = 22; x <= 23; ++x) samples[z * kSide + x] = 255;
    }
    const std::vector<uint8_t> file = testsupport::hffFile(samples, kSide, kSide);
    std::ofstream(sandbox.gameDir() / GameContext::kDefaultTerrain, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

class Fighting : public testing::Test {
protected:
    void start(const std::vector<PlacedSoldier>& soldiers, const std::string& more = "", bool ridge = false) {
        game_ = std::make_unique<GameOnNullKit>(
            testsupport::soldiersMission(soldiers, more),
            ridge ? writeRidgeTerrain : std::function<void(const testsupport::GameSandbox&)>{});
        ASSERT_TRUE(game_->ok());
        game_->game().loadMission(GameContext::kDefaultMission);
        ASSERT_TRUE(game_->runUntil([&] { return world().objectCount() == soldiers.size(); }));
        units_ = game_->units();
        ASSERT_TRUE(game_->runUntil([&] { return units_[0]->navigationMeshLoaded(); }));
    }
    // Two soldiers, one of each side, far apart.
    void startDuel(const std::string& more = "", bool ridge = false) {
        start({{kGoodStart, "GoodGuys"}, {kBadStart, "BadGuys"}}, more, ridge);
    }

    GameWorld& world() { return game_->game().world(); }
    Unit& good() { return *units_[0]; }
    Unit& bad() { return *units_[1]; }

    // Moves the unit's feet onto the ground at (x, z), its body with it.
    void place(Unit& unit, float x, float z) {
        const glm::vec3 feet(x, world().terrain().heightAt(x, z), z);
        unit.transform()->setWorldMatrix(glm::translate(glm::mat4(1.0f), feet));
        if (btRigidBody* body = unit.rigidBody()->body()) {
            btTransform t = body->getWorldTransform();
            t.setOrigin(btVector3(feet.x, feet.y + Human::kCenterOfMassOffset.y, feet.z));
            body->setWorldTransform(t);
            body->setLinearVelocity(btVector3(0, 0, 0));
        }
    }
    void step(int steps) {
        for (int i = 0; i < steps; ++i) world().fights().update(kStep);
    }

    std::unique_ptr<GameOnNullKit> game_;
    std::vector<Unit*> units_;
};

enum class Order { None, GoodMoves, GoodAttacks };

struct Engagement {
    const char* name;
    bool ridge;
    float goodX, badX;  // both at z = 0
    Order order;
    int goodHealth, badHealth;
    uint64_t shots;
};

class Engagements : public Fighting, public testing::WithParamInterface<Engagement> {};

TEST_P(Engagements, ShotsAndHealthFollowRangeSightAndOrders) {
    const Engagement& e = GetParam();
    startDuel("", e.ridge);
    place(good(), e.goodX, 0.0f);
    place(bad(), e.badX, 0.0f);
    if (e.order == Order::GoodMoves) {
        good().moveTo(glm::vec3(e.goodX, 0.5f, 6.0f));
        ASSERT_TRUE(good().walk().walking());
    } else if (e.order == Order::GoodAttacks) {
        good().attack(&bad());
    }
    step(kThreeVolleys);
    EXPECT_EQ(good().health(), e.goodHealth);
    EXPECT_EQ(bad().health(), e.badHealth);
    EXPECT_EQ(world().fights().shotsFired(), e.shots);
    if (e.order == Order::GoodMoves) {
        EXPECT_TRUE(good().walk().walking()) << "fire does not stop a move order";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Engagements,
                         testing::Values(
                             // Both stand in range and see each other: each fires on steps 1, 5 and 9.
                             Engagement{"InRangeWithSight", false, -3.0f, 3.0f, Order::None, 70, 70, 6},
                             Engagement{"JustInRange", false, -4.9f, 4.9f, Order::None, 70, 70, 6},
                             Engagement{"OutOfRange", false, -5.6f, 5.6f, Order::None, 100, 100, 0},
                             // The wall between them rises above both chests.
                             Engagement{"TerrainInTheWay", true, -4.0f, 4.0f, Order::None, 100, 100, 0},
                             Engagement{"TerrainInTheWayOfAnAttack", true, -4.0f, 4.0f, Order::GoodAttacks, 100, 100,
                                        0},
                             // Walking on a plain order, the soldier does not fire; the one standing does.
                             Engagement{"MovingOnAPlainOrder", false, -3.0f, 3.0f, Order::GoodMoves, 70, 100, 3},
                             // An attack order on an enemy in range and sight: it stands and fires at once.
                             Engagement{"AttackInRange", false, -3.0f, 3.0f, Order::GoodAttacks, 70, 70, 6}),
                         [](const testing::TestParamInfo<Engagement>& param) { return std::string(param.param.name); });

// Standing soldiers fire at the weakest enemy they see in range, the nearest of equally weak ones: two
// soldiers of one side, each nearest to another enemy, both fire at the wounded one when both see it.
struct TargetChoice {
    const char* name;
    float secondGoodZ;  // the first GoodGuy stands at (-3, -2), the wounded BadGuy at (2, -2)
    int woundedHealth;
    int woundedAfter, otherAfter;  // after one volley
};

class TargetChoices : public Fighting, public testing::WithParamInterface<TargetChoice> {};

TEST_P(TargetChoices, StandingSoldiersFireAtTheWeakestEnemyTheySee) {
    const TargetChoice& c = GetParam();
    start({{kGoodStart, "GoodGuys"}, {kBadStart, "BadGuys"}, {kGoodStart, "GoodGuys"}, {kBadStart, "BadGuys"}});
    Unit& wounded = *units_[1];
    Unit& other = *units_[3];
    place(*units_[0], -3.0f, -2.0f);
    place(wounded, 2.0f, -2.0f);
    place(*units_[2], -3.0f, c.secondGoodZ);
    place(other, 2.0f, c.secondGoodZ);
    wounded.setHealth(c.woundedHealth);
    step(1);
    EXPECT_EQ(wounded.health(), c.woundedAfter);
    EXPECT_EQ(other.health(), c.otherAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, TargetChoices,
                         testing::Values(
                             // The second GoodGuy is nearer the other BadGuy, but sees the wounded one in range too.
                             TargetChoice{"BothFireAtTheWoundedOne", 4.0f, 50, 30, 100},
                             // Unwounded, each fires at the one nearest to it.
                             TargetChoice{"EquallyWeakTheNearest", 4.0f, 100, 90, 90},
                             // The wounded one is out of the second GoodGuy's range: it fires at the one in range.
                             TargetChoice{"TheWoundedOneOutOfRange", 8.0f, 50, 40, 90}),
                         [](const testing::TestParamInfo<TargetChoice>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(Fighting, LineOfSightIsCutOnlyByTerrainAboveTheLine) {
    startDuel("", true);
    const Terrain& terrain = world().terrain();
    EXPECT_FLOAT_EQ(terrain.heightAt(-5.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(terrain.heightAt(0.0f, 3.0f), kWorldTerrainMaxHeight) << "the wall's top";
    EXPECT_FALSE(lineOfSight(terrain, glm::vec3(-4, 1.4f, 0), glm::vec3(4, 1.4f, 0))) << "the wall cuts it";
    EXPECT_TRUE(lineOfSight(terrain, glm::vec3(-4, 2.5f, 0), glm::vec3(4, 2.5f, 0))) << "above the wall";
    EXPECT_TRUE(lineOfSight(terrain, glm::vec3(-9, 1.4f, 0), glm::vec3(-3, 1.4f, 5))) << "beside the wall";
    EXPECT_FALSE(lineOfSight(terrain, glm::vec3(-4, 1.4f, -8), glm::vec3(4, 1.4f, 8))) << "across it, slanting";
}

TEST_F(Fighting, AnAttackOrderWalksIntoRangeThenStandsAndFiresUntilTheTargetDies) {
    startDuel();
    place(good(), -8.0f, 0.0f);
    place(bad(), 6.0f, 0.0f);
    bad().setHealth(30);
    game_->frames(3);
    good().attack(&bad());
    // Frames until the first volley: the attacker walks and nobody fires while it is out of range.
    float closest = 1e9f;
    ASSERT_TRUE(game_->runUntil([&] {
        closest = std::min(closest, glm::distance(good().chest(), bad().chest()));
        return world().fights().shotsFired() > 0;
    }));
    EXPECT_LE(glm::distance(good().chest(), bad().chest()), kFireRange + 0.1f) << "first shots come in range";
    EXPECT_LT(bad().health(), 30) << "the attacker fired";
    EXPECT_FALSE(good().walk().walking()) << "it stands to fire";
    EXPECT_GT(glm::distance(good().chest(), bad().chest()), 5.0f) << "it stopped at range, not at the target";

    // Both fired in that frame (the target stands and fires back); by hand from here: two more
    // volleys, and the attacker's third shot kills the target before it fires its own third.
    EXPECT_EQ(world().fights().shotsFired(), 2u);
    step(9);
    EXPECT_FALSE(bad().alive());
    EXPECT_EQ(bad().health(), 0);
    EXPECT_EQ(good().health(), 80);
    EXPECT_EQ(good().fight().target, 0u) << "the order ends with the target's death";
    EXPECT_EQ(world().fights().shotsFired(), 5u);
}

TEST_F(Fighting, ADeadSoldierFallsLeavesSelectionAndPickingAndTheWorldTenSecondsLater) {
    startDuel();
    place(good(), -3.0f, 0.0f);
    place(bad(), 3.0f, 0.0f);
    game_->frames(3);
    // The player selects the enemy with a Shift drag around it: in the squad.
    const glm::mat4 viewProjection = game_->game().projectionMatrix() * game_->game().viewMatrix();
    auto pixelOf = [&](const glm::vec3& p) {
        const glm::vec4 clip = viewProjection * glm::vec4(p, 1.0f);
        return glm::ivec2(int((clip.x / clip.w + 1.0f) * 0.5f * float(GameOnNullKit::kWidth)),
                          int((1.0f - clip.y / clip.w) * 0.5f * float(GameOnNullKit::kHeight)));
    };
    orvel::AppState& input = game_->state();
    const glm::ivec2 at = pixelOf(bad().position());
    input.mouse->setPosition(at.x - 15, at.y - 15, 0, GameOnNullKit::kWidth, GameOnNullKit::kHeight);
    input.keyboard->update(orvel::Key::LeftShift, true, orvel::Modifier::LeftShift);
    game_->frame();
    input.mouse->setButton(orvel::MouseButton::Left, true);
    game_->frame();
    input.mouse->setPosition(at.x + 15, at.y + 15, 0, GameOnNullKit::kWidth, GameOnNullKit::kHeight);
    game_->frame();
    input.mouse->setButton(orvel::MouseButton::Left, false);
    game_->frame();
    input.keyboard->update(orvel::Key::LeftShift, false, 0);
    ASSERT_EQ(game_->game().squad(), std::vector<EntityId>{bad().entityId()});
    const EntityId badId = bad().entityId();
    MeshSelectableComponentManager& selectables = *game_->engine().meshSelectables();
    ASSERT_NE(selectables.handleOf(badId), orvel::kInvalidHandle);

    bad().setHealth(10);
    good().stop();
    bad().stop();
    const glm::vec3 before = bad().position();
    // They have been firing at each other since they stood there: the next shot, within a second.
    for (int i = 0; i < int(kShotInterval / kStep) + 1 && bad().alive(); ++i) world().fights().update(kStep);
    ASSERT_FALSE(bad().alive()) << "the shot took its last 10";
    // What the frame does before it draws.
    game_->game().objectLooks().update();
    EXPECT_EQ(selectables.handleOf(badId), orvel::kInvalidHandle) << "no longer pickable";
    EXPECT_EQ(world().countLivingUnits(BadGuys), 0);
    btRigidBody* body = bad().rigidBody()->body();
    ASSERT_NE(body, nullptr);
    EXPECT_GT(body->getLinearVelocity().x(), 0.5f) << "pushed away from the shot, which came from -x";
    EXPECT_EQ(body->getAngularFactor(), btVector3(1, 1, 1)) << "free to tip";
    bad().moveTo(glm::vec3(8.0f, 0.5f, 8.0f));
    bad().attack(&good());
    EXPECT_FALSE(bad().walk().walking());
    EXPECT_EQ(bad().fight().target, 0u) << "orders to the dead do nothing";

    game_->frame();
    EXPECT_TRUE(game_->game().squad().empty()) << "the dead leave the selection";
    // It falls over: its up axis tips well away from the vertical.
    ASSERT_TRUE(game_->runUntil([&] { return (*bad().transform()->getWorldMatrix())[1][1] < 0.5f; }))
        << "the body tips over";
    EXPECT_GT(glm::distance(bad().position(), before), 0.1f);
    EXPECT_EQ(world().find(badId), &bad());

    // Fights without frames: nothing fires at the dead, and the body leaves the world after 10 s.
    const uint64_t shots = world().fights().shotsFired();
    for (int i = 0; i < int(kCorpseSeconds / kStep) - 8; ++i) world().fights().update(kStep);
    EXPECT_NE(world().find(badId), nullptr) << "still there before ten seconds";
    EXPECT_EQ(world().fights().shotsFired(), shots) << "nobody fires at the dead";
    world().fights().update(8 * kStep);
    EXPECT_EQ(world().find(badId), nullptr) << "gone after ten seconds";
    EXPECT_EQ(world().objectCount(), 1);
}

// The mission's side: the fighting members, CountUnits, OnUnitKilled and EndMission. The script
// writes what it saw into `seen`; "Report" shows it as the mission's ending.
constexpr const char* kWatchingMission = R"(
Human@ good;
Human@ bad;
Human@ extra;
string seen;
void LoadMission()
{
    @good = Human(UnitFaction::GoodGuys);
    good.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -20, 1, -20, 1));
    @bad = Human(UnitFaction::BadGuys);
    bad.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 20, 1, 20, 1));
    @extra = Human(UnitFaction::BadGuys);
    extra.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 20, 1, -20, 1));
    seen += "start " + good.health + "/" + good.maxHealth + " " + CountUnits(UnitFaction::GoodGuys) + " " +
            CountUnits(UnitFaction::BadGuys) + ";";
    good.health = 150;
    seen += "clamped " + good.health + ";";
    good.health = 50;
    extra.health = -5;
    seen += "low " + extra.health + " " + extra.isAlive + " " + CountUnits(UnitFaction::BadGuys) + ";";
}
void OnUnitKilled(Unit@ victim, Unit@ killer)
{
    seen += "killed " + (victim is good ? "good" : (victim is extra ? "extra" : "?")) + " " + victim.health + " by " +
            (killer is null ? "nobody" : (killer is bad ? "bad" : "?")) + ";";
}
void Report()
{
    EndMission(seen + "alive " + good.isAlive + " " + bad.isAlive + " " + bad.health + ";");
}
void OrderTheDead()
{
    good.health = 70;
    good.attack(bad);
    good.stop();
    bad.attack(good);
    seen += "dead " + good.health + " " + good.maxHealth + " " + good.isAlive + " " + good.faction + ";";
}
)";

TEST_F(Fighting, ScriptsReadAndSetHealthHearOfDeathsAndEndTheMission) {
    testsupport::CapturedLog log;
    game_ = std::make_unique<GameOnNullKit>(kWatchingMission);
    ASSERT_TRUE(game_->ok());
    game_->game().loadMission(GameContext::kDefaultMission);
    ASSERT_TRUE(game_->runUntil([&] { return world().objectCount() == 3; }));
    units_ = game_->units();
    game_->frames(2);
    const std::shared_ptr<ScriptingModule> module =
        game_->engine().scriptManager()->get(GameContext::kDefaultMission)->value();
    ASSERT_NE(module, nullptr);

    // The BadGuys soldier kills the GoodGuys one, which has 50 left: five volleys, the GoodGuys soldier
    // (made first) firing first in each.
    place(good(), -3.0f, 0.0f);
    place(bad(), 3.0f, 0.0f);
    step(17);
    ASSERT_FALSE(good().alive());
    game_->frame();
    module->callFunction("Report");
    EXPECT_EQ(world().endMessage(),
              "start 100/100 1 2;clamped 100;low 0 false 1;killed extra 0 by nobody;"
              "killed good 0 by bad;alive false true 50;");

    // Ten seconds on, the dead soldier has left the world; its handle still reads, orders do nothing.
    step(int(kCorpseSeconds / kStep) + 1);
    ASSERT_EQ(world().objectCount(), 1);
    module->callFunction("OrderTheDead");
    module->callFunction("Report");
    const std::string& message = world().endMessage();
    EXPECT_NE(message.find("dead 0 100 false 0;alive false true 50;"), std::string::npos) << message;
    EXPECT_EQ(bad().fight().target, 0u) << "no attack on a unit that has gone";

    // "Reload mission" takes the ending away.
    game_->game().loadMission(GameContext::kDefaultMission);
    EXPECT_EQ(world().endMessage(), "");
    game_.reset();
    EXPECT_TRUE(log.linesWith({"rror"}).empty()) << log.text();
}

// A soldier out at the edge of what a float holds, or at a place that is not a number at all (a body
// whose simulation broke down), neither breaks the search for enemies nor fires; the two soldiers in
// range of each other still fight.
struct FarSoldier {
    const char* name;
    float x;
};

class FarSoldiers : public Fighting, public testing::WithParamInterface<FarSoldier> {};

TEST_P(FarSoldiers, NeitherBreakTheSearchNorFire) {
    start({{kGoodStart, "GoodGuys"}, {kBadStart, "BadGuys"}, {kGoodStart, "GoodGuys"}, {kBadStart, "BadGuys"}});
    place(good(), -3.0f, 0.0f);
    place(bad(), 3.0f, 0.0f);
    // One of each side out there, at both ends of the field.
    for (size_t i : {size_t(2), size_t(3)}) {
        const float x = i == 2 ? -GetParam().x : GetParam().x;
        units_[i]->transform()->setWorldMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(x, 0.0f, 0.0f)));
    }
    step(1);
    EXPECT_EQ(world().fights().shotsFired(), 2u) << "only the two in range fire, at each other";
    EXPECT_EQ(good().health(), 90);
    EXPECT_EQ(bad().health(), 90);
}

INSTANTIATE_TEST_SUITE_P(Cases, FarSoldiers,
                         testing::Values(FarSoldier{"FarthestFloat", std::numeric_limits<float>::max()},
                                         FarSoldier{"Infinite", std::numeric_limits<float>::infinity()},
                                         FarSoldier{"NotANumber", std::numeric_limits<float>::quiet_NaN()}),
                         [](const testing::TestParamInfo<FarSoldier>& param) { return std::string(param.param.name); });

// An attacker walks a new path when its target has moved away from where its path leads: by a unit near
// by, by a tenth of the way between them further off, so that an army that walks at a far enemy does
// not ask for a path across the map every few ticks.
struct TargetMove {
    const char* name;
    glm::vec2 attacker, target, movedTo;
    bool newPath;
};

class TargetMoves : public Fighting, public testing::WithParamInterface<TargetMove> {};

TEST_P(TargetMoves, MakeTheAttackerWalkANewPathOnlyWhenTheyChangeItsWay) {
    const TargetMove& move = GetParam();
    startDuel();
    place(good(), move.attacker.x, move.attacker.y);
    place(bad(), move.target.x, move.target.y);
    good().attack(&bad());
    step(1);
    ASSERT_TRUE(good().walk().walking()) << "it walks at its target";
    const glm::vec3 first = good().walk().target();
    place(bad(), move.movedTo.x, move.movedTo.y);
    step(1);
    ASSERT_TRUE(good().walk().walking());
    const glm::vec3 now = good().walk().target();
    const glm::vec3 expected = move.newPath ? bad().position() : first;
    EXPECT_NEAR(now.x, expected.x, 1e-4f);
    EXPECT_NEAR(now.z, expected.z, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, TargetMoves,
                         testing::Values(TargetMove{"NearByAUnitAndAHalf", {-12, 0}, {0, 0}, {0, 1.5f}, true},
                                         TargetMove{"NearByHalfAUnit", {-12, 0}, {0, 0}, {0, 0.5f}, false},
                                         TargetMove{"FarByTwoUnits", {-20, -20}, {20, 20}, {20, 18}, false},
                                         TargetMove{"FarByAFifthOfTheWay", {-20, -20}, {20, 20}, {20, 9}, true}),
                         [](const testing::TestParamInfo<TargetMove>& param) { return std::string(param.param.name); });

}  // namespace
