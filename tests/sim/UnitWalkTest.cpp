// Units walking their paths on the default terrain: arriving in the time the path allows, upright and
// facing the way they walk; a squad spreading over a formation; a blocked unit asking for new paths and
// giving up; orders from missions, also before the navigation mesh has loaded.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <glm/geometric.hpp>
#include <sstream>
#include <vector>

#include "halvo/resources/CollisionShapeManager.h"
#include "halvo/sim/Formation.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Mission.h"
#include "halvo/sim/NavigationRebuild.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/Squad.h"
#include "halvo/sim/Terrain.h"
#include "halvo/sim/Unit.h"
#include "halvo/sim/UnitWalk.h"
#include "navigation/HeightGridSoup.h"
#include "orvel/physics/PhysicsWorld.h"
#include "support/GameOnNullKit.h"
#include "support/SoldierOverlap.h"
#include "support/SoldiersMission.h"

using testsupport::GameOnNullKit;
using testsupport::soldiersMission;
using namespace halvo;

namespace {

// A soldier's up axis stays within about 5 degrees of the vertical.
constexpr float kUprightCosine = 0.996f;

// The time physics simulates in a frame: it takes at most its sub-steps of fixed length.
float simulatedSeconds(float frameSeconds) {
    return std::min(frameSeconds, float(orvel::PhysicsWorld::kMaxSubSteps) * orvel::PhysicsWorld::kFixedTimeStep);
}

float horizontalDistance(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

glm::vec3 positionOf(const Unit& unit) { return glm::vec3((*unit.transform()->getWorldMatrix())[3]); }

float pathLength(const orvel::NavigationPath& path) {
    float length = 0.0f;
    for (int i = 1; i < path.pointCount; ++i)
        length += glm::distance(path.points[size_t(i - 1)], path.points[size_t(i)]);
    return length;
}

glm::vec3 horizontalVelocity(const Unit& unit) {
    const btVector3 v = unit.rigidBody()->body()->getLinearVelocity();
    return glm::vec3(v.x(), 0.0f, v.z());
}

class Walking : public testing::Test {
protected:
    void start(const std::vector<glm::vec3>& soldiers,
               const std::function<void(const testsupport::GameSandbox&)>& prepare = {}) {
        game_ = std::make_unique<GameOnNullKit>(soldiersMission(soldiers), prepare);
        ASSERT_TRUE(game_->ok());
        game_->game().loadMission(GameContext::kDefaultMission);
        ASSERT_TRUE(game_->runUntil([&] { return world().objectCount() == soldiers.size(); }));
        for (uint16_t i = 0; i < world().objectCount(); ++i) {
            units_.push_back(dynamic_cast<Unit*>(world().objectAt(world().denseSlots()[i])));
            ASSERT_NE(units_.back(), nullptr);
            ASSERT_NE(units_.back()->rigidBody()->body(), nullptr);
        }
    }
    // Runs until the navigation mesh has loaded and the soldiers have stood on the ground a while.
    void settle() {
        ASSERT_TRUE(game_->runUntil([&] { return units_[0]->navigationMeshLoaded(); }));
        runFor(1.0f, [] { return false; });
    }
    // Runs frames until `done` holds or `seconds` of simulated time have passed; the time taken.
    template <class Done>
    float runFor(float seconds, Done done, const std::function<void()>& eachFrame = {}) {
        float elapsed = 0.0f;
        while (elapsed < seconds && !done()) {
            game_->frame();
            elapsed += simulatedSeconds(game_->engine().frameTimer().frameSeconds());
            if (eachFrame) eachFrame();
        }
        return elapsed;
    }
    GameWorld& world() { return game_->game().world(); }

    std::unique_ptr<GameOnNullKit> game_;
    std::vector<Unit*> units_;
};

TEST_F(Walking, ASoldierArrivesInTheTimeItsPathAllowsUprightAndFacingTheWayItWalks) {
    const glm::vec3 from(-7.7f, 0.55f, -4.3f), target(7.0f, 0.45f, -3.0f);
    start({from});
    settle();
    Unit& soldier = *units_[0];
    soldier.moveTo(target);
    ASSERT_TRUE(soldier.walk().walking());
    const float length = pathLength(soldier.path());
    ASSERT_GT(length, 14.0f) << "the path crosses the field";
    const float allowed = length / kWalkSpeed * 1.15f + 1.0f;

    float lowestUp = 1.0f, elapsed = 0.0f;
    int walkingFrames = 0, facingFrames = 0;
    const float taken = runFor(
        allowed + 5.0f, [&] { return !soldier.walk().walking(); },
        [&] {
            elapsed += simulatedSeconds(game_->engine().frameTimer().frameSeconds());
            const glm::mat4& m = *soldier.transform()->getWorldMatrix();
            lowestUp = std::min(lowestUp, glm::normalize(glm::vec3(m[1])).y);
            const glm::vec3 velocity = horizontalVelocity(soldier);
            if (elapsed > 0.75f && glm::length(velocity) > 1.5f) {
                ++walkingFrames;
                // The soldier's front is its -Z.
                const glm::vec3 front = -glm::normalize(glm::vec3(m[2].x, 0.0f, m[2].z));
                facingFrames += glm::dot(front, glm::normalize(velocity)) > 0.9f ? 1 : 0;
            }
        });

    EXPECT_EQ(soldier.walk().state(), WalkState::Idle) << "it arrived rather than gave up";
    EXPECT_LE(taken, allowed) << "a path of " << length << " units at " << kWalkSpeed << " units per second";
    EXPECT_GT(taken, length / kWalkSpeed * 0.8f) << "it walks, it does not fly";
    EXPECT_LE(horizontalDistance(positionOf(soldier), target), 0.5f);
    EXPECT_GE(lowestUp, kUprightCosine) << "it stands upright all the way";
    ASSERT_GT(walkingFrames, 30);
    EXPECT_GE(facingFrames, walkingFrames * 9 / 10) << "it faces where it walks";

    runFor(0.5f, [] { return false; });
    EXPECT_LT(glm::length(horizontalVelocity(soldier)), 0.1f) << "at the end it stops";
    EXPECT_LE(horizontalDistance(positionOf(soldier), target), 0.5f) << "and stays there";
}

// A living soldier's body is carried along the terrain's surface rather than standing or sliding on it
// under gravity: its feet stay on the ground as it walks and once it stands, out of the terrain's contacts
// (most of what physics costs); a push moves a standing one aside, and it stops once the push ends; one
// that dies on the way lies on the terrain under gravity.
TEST_F(Walking, ALivingSoldierIsCarriedOnTheGroundWalkingAndStandingAndADeadOneFallsUnderGravity) {
    const glm::vec3 target(7.0f, 0.45f, -3.0f);
    start({{-7.7f, 0.55f, -4.3f}, {-7.7f, 0.55f, -6.3f}});
    settle();
    Unit& walker = *units_[0];
    Unit& doomed = *units_[1];
    Terrain& terrain = world().terrain();
    auto aboveGround = [&](const Unit& unit) {
        const glm::vec3 at = positionOf(unit);
        return at.y - terrain.heightAt(at.x, at.z);
    };
    float highest = -1e9f, lowest = 1e9f;
    auto track = [&] {
        highest = std::max(highest, aboveGround(walker));
        lowest = std::min(lowest, aboveGround(walker));
    };
    walker.moveTo(target);
    doomed.moveTo(target + glm::vec3(0.0f, 0.0f, -2.0f));
    ASSERT_TRUE(walker.walk().walking() && doomed.walk().walking());
    runFor(
        1.5f, [] { return false; }, track);
    ASSERT_TRUE(walker.walk().walking() && doomed.walk().walking());
    doomed.setHealth(0);
    runFor(
        12.0f, [&] { return !walker.walk().walking(); }, track);
    EXPECT_EQ(walker.walk().state(), WalkState::Idle) << "it arrived";
    runFor(
        1.0f, [] { return false; }, track);
    EXPECT_LT(highest, 0.1f) << "its feet never left the ground";
    EXPECT_GT(lowest, -0.1f) << "nor sank into it";

    btRigidBody& standing = *walker.rigidBody()->body();
    EXPECT_TRUE(walker.walk().carried()) << "it stands carried";
    EXPECT_EQ(standing.getGravity().y(), 0.0f);
    EXPECT_EQ(standing.getBroadphaseHandle()->m_collisionFilterMask & Terrain::kCollisionGroup, 0)
        << "out of the terrain's contacts";
    const glm::vec3 before = positionOf(walker);
    standing.setLinearVelocity(btVector3(2.0f, 0.0f, 0.0f));
    standing.activate(true);
    runFor(
        1.0f, [] { return false; }, track);
    const glm::vec3 after = positionOf(walker);
    EXPECT_GT(after.x - before.x, 0.01f) << "the push moved it";
    EXPECT_LT(after.x - before.x, 0.5f) << "and it stopped";
    EXPECT_LT(glm::length(horizontalVelocity(walker)), 1e-3f);
    EXPECT_LT(highest, 0.1f) << "its feet stayed on the ground";
    EXPECT_GT(lowest, -0.1f);

    btRigidBody& fallen = *doomed.rigidBody()->body();
    EXPECT_FALSE(doomed.walk().carried());
    EXPECT_FLOAT_EQ(fallen.getGravity().y(), orvel::PhysicsWorld::kGravityY) << "it falls like any body";
    EXPECT_LT(std::abs(fallen.getLinearVelocity().y()), 0.1f) << "and has come to rest";
    const btVector3 centre = fallen.getWorldTransform().getOrigin();
    const float ground = terrain.heightAt(centre.x(), centre.z());
    EXPECT_GT(centre.y(), ground) << "on the terrain, not through it";
    EXPECT_LT(centre.y(), ground + Human::kCenterOfMassOffset.y + 0.1f) << "not above it";
}

TEST_F(Walking, ANewOrderReplacesTheOldPath) {
    const glm::vec3 from(-7.7f, 0.55f, -4.3f), first(7.0f, 0.45f, -3.0f), second(-7.0f, 0.5f, -12.0f);
    start({from});
    settle();
    Unit& soldier = *units_[0];
    soldier.moveTo(first);
    runFor(1.0f, [] { return false; });
    soldier.moveTo(second);
    ASSERT_TRUE(soldier.walk().walking());
    const float allowed = pathLength(soldier.path()) / kWalkSpeed * 1.15f + 1.0f;
    runFor(allowed, [&] { return !soldier.walk().walking(); });
    EXPECT_LE(horizontalDistance(positionOf(soldier), second), 0.5f);
}

// The crowd steps inside the tick, after the tick's orders: an order turns the body towards its next
// corner from the tick it is given on, as fast as the crowd lets an agent change its velocity, from
// standing and from walking the other way; it does not walk on (or stand) a tick longer.
TEST_F(Walking, AnOrderTurnsTheSoldiersBodyTowardsItsNextCornerFromTheTickItIsGiven) {
    const glm::vec3 from(-7.7f, 0.55f, -4.3f), first(7.0f, 0.45f, -3.0f), second(-7.0f, 0.5f, -12.0f);
    start({from});
    settle();
    Unit& soldier = *units_[0];
    const float gainPerTick = kUnitAgentShape.maxAcceleration * Simulation::kTickSeconds;
    // From walking the other way at full speed to full speed the new way, and a tick to spare.
    const int turnTicks = int(std::ceil(2.0f * kWalkSpeed / gainPerTick)) + 1;
    for (const glm::vec3& target : {first, second}) {
        SCOPED_TRACE(target.x);
        soldier.moveTo(target);
        ASSERT_TRUE(soldier.walk().walking());
        const glm::vec3 before = horizontalVelocity(soldier);
        game_->frame();
        // The corner the soldier walks to once the tick has passed those behind it.
        const auto way = [&] {
            const glm::vec3 corner = soldier.path().points[size_t(soldier.walk().nextPoint())];
            return glm::normalize(glm::vec3(corner.x, 0.0f, corner.z) -
                                  glm::vec3(positionOf(soldier).x, 0.0f, positionOf(soldier).z));
        };
        const auto along = [&] { return glm::dot(horizontalVelocity(soldier), way()); };
        EXPECT_GT(along(), glm::dot(before, way()) + 0.5f * gainPerTick) << "it turns in the order's own tick";
        int ticks = 1;
        while (ticks < turnTicks && along() < 0.8f * kWalkSpeed) {
            game_->frame();
            ++ticks;
        }
        EXPECT_GE(along(), 0.8f * kWalkSpeed) << "it walks towards its next corner after " << ticks << " ticks";
        runFor(1.0f, [] { return false; });
    }
}

TEST_F(Walking, TwoSoldiersOrderedToOnePointSpreadOverTheFormation) {
    const glm::vec3 target(0.0f, 0.4f, -8.0f);
    start({{-7.7f, 0.55f, -4.3f}, {-6.57f, 0.55f, -5.43f}});
    settle();
    const std::vector<EntityId> squad{units_[0]->entityId(), units_[1]->entityId()};
    orderSquad(world(), squad, target);
    ASSERT_TRUE(units_[0]->walk().walking() && units_[1]->walk().walking());
    runFor(12.0f, [&] { return !units_[0]->walk().walking() && !units_[1]->walk().walking(); });
    for (Unit* unit : units_) {
        EXPECT_EQ(unit->walk().state(), WalkState::Idle);
        EXPECT_LE(horizontalDistance(positionOf(*unit), target), 1.25f) << "each stands at its slot by the point";
    }
    EXPECT_GE(horizontalDistance(positionOf(*units_[0]), positionOf(*units_[1])), 0.5f);
}

TEST_F(Walking, ABlockedSoldierAsksForNewPathsThenGivesUpAndStops) {
    const glm::vec3 at(-7.7f, 0.55f, -4.3f);
    start({at});
    settle();
    Unit& soldier = *units_[0];
    // A closed ring of fixed capsules around the soldier: the navigation mesh knows nothing of them.
    halvo::EngineContext& engine = game_->engine();
    const auto capsule = engine.collisionShapeManager()->getCapsule(Human::kCapsuleRadius, Human::kCapsuleHeight);
    const glm::vec3 centre = positionOf(soldier);
    struct Post {
        Entity entity;
        std::shared_ptr<TransformImpl> transform;
        std::shared_ptr<RigidBodyImpl> body;
    };
    std::vector<Post> ring;
    constexpr int kPosts = 14;
    for (int i = 0; i < kPosts; ++i) {
        const float angle = 2.0f * 3.14159265f * float(i) / kPosts;
        glm::mat4 matrix(1.0f);
        matrix[3] = glm::vec4(centre + glm::vec3(0.8f * std::cos(angle), 0.85f, 0.8f * std::sin(angle)), 1.0f);
        Post post{engine.entityManager()->createEntity(), nullptr, nullptr};
        post.transform = engine.transforms()->create(post.entity.get(), matrix);
        post.body = engine.rigidBodies()->create(post.entity.get(), capsule, 0.0f, glm::vec3(0.0f));
        ASSERT_NE(post.body->body(), nullptr);
        ring.push_back(std::move(post));
    }
    game_->frame();

    soldier.moveTo(glm::vec3(7.0f, 0.45f, -3.0f));
    ASSERT_TRUE(soldier.walk().walking());
    int mostRepaths = 0;
    // The stall clock runs on the frame time (physics may simulate less in a long frame).
    float frameTime = 0.0f;
    runFor(
        20.0f, [&] { return !soldier.walk().walking(); },
        [&] {
            mostRepaths = std::max(mostRepaths, soldier.walk().repaths());
            frameTime += game_->engine().frameTimer().frameSeconds();
        });
    EXPECT_EQ(soldier.walk().state(), WalkState::GaveUp);
    EXPECT_EQ(mostRepaths, kMaxRepaths);
    EXPECT_GE(frameTime, kStallSeconds * float(kMaxRepaths + 1) * 0.9f) << "each try waited for the stall time";
    EXPECT_LE(frameTime, 12.0f) << "and then it gave up";
    EXPECT_LE(horizontalDistance(positionOf(soldier), centre), 0.8f) << "it stayed inside the ring";
    runFor(0.5f, [] { return false; });
    EXPECT_LT(glm::length(horizontalVelocity(soldier)), 0.1f) << "having given up it stands still";
}

TEST_F(Walking, ASoldierWalkingPastAStandingOneGoesRoundItWithoutStopping) {
    const glm::vec3 from(-7.7f, 0.55f, -4.3f), target(7.0f, 0.45f, -3.0f);
    // Halfway along the straight line between the two.
    start({from, glm::vec3(-0.35f, 0.8f, -3.65f)});
    settle();
    Unit& walker = *units_[0];
    const Unit& stander = *units_[1];
    const glm::vec3 stood = positionOf(stander);
    walker.moveTo(target);
    ASSERT_TRUE(walker.walk().walking());
    float nearest = 1e9f, slowest = 1e9f, elapsed = 0.0f;
    runFor(
        12.0f, [&] { return !walker.walk().walking(); },
        [&] {
            elapsed += simulatedSeconds(game_->engine().frameTimer().frameSeconds());
            nearest = std::min(nearest, horizontalDistance(positionOf(walker), positionOf(stander)));
            if (elapsed > 0.75f && horizontalDistance(positionOf(walker), target) > 1.5f)
                slowest = std::min(slowest, glm::length(horizontalVelocity(walker)));
        });
    EXPECT_EQ(walker.walk().state(), WalkState::Idle) << "it arrived";
    EXPECT_LE(horizontalDistance(positionOf(walker), target), 0.5f);
    EXPECT_GT(nearest, 2.0f * Human::kCapsuleRadius + 0.05f) << "it went round the standing soldier, not into it";
    EXPECT_LT(horizontalDistance(positionOf(stander), stood), 0.1f) << "which was not pushed aside";
    EXPECT_GT(slowest, kWalkSpeed * 0.5f) << "and it did not stop on the way";
}

TEST_F(Walking, TwoSquadsOrderedThroughEachOtherAllReachTheirPlacesWithoutPilingUp) {
    constexpr int kSide = 4;
    const glm::vec3 west(-6.5f, 0.55f, -4.5f), east(6.5f, 0.45f, -4.5f);
    std::vector<glm::vec3> soldiers;
    for (const glm::vec3& centre : {west, east}) {
        for (int i = 0; i < kSide * kSide; ++i) {
            soldiers.push_back(centre + glm::vec3(float(i % kSide) - 1.5f, 0.3f, float(i / kSide) - 1.5f));
        }
    }
    start(soldiers);
    settle();
    const size_t half = soldiers.size() / 2;
    std::vector<EntityId> westSquad, eastSquad;
    for (size_t i = 0; i < units_.size(); ++i) (i < half ? westSquad : eastSquad).push_back(units_[i]->entityId());
    orderSquad(world(), westSquad, east);
    orderSquad(world(), eastSquad, west);

    // How long each pair of soldiers has overlapped by more than the allowance, without a break.
    constexpr float kOverlapAllowance = 0.1f, kLongestOverlapSeconds = 0.5f;
    std::vector<float> overlapping(units_.size() * units_.size(), 0.0f);
    float longestOverlap = 0.0f;
    int gaveUp = 0;
    auto anyWalking = [&] {
        return std::any_of(units_.begin(), units_.end(), [](const Unit* u) { return u->walk().walking(); });
    };
    runFor(
        30.0f, [&] { return !anyWalking(); },
        [&] {
            const float seconds = simulatedSeconds(game_->engine().frameTimer().frameSeconds());
            for (size_t a = 0; a < units_.size(); ++a) {
                for (size_t b = a + 1; b < units_.size(); ++b) {
                    const float apart = horizontalDistance(positionOf(*units_[a]), positionOf(*units_[b]));
                    float& time = overlapping[a * units_.size() + b];
                    time = apart < 2.0f * Human::kCapsuleRadius - kOverlapAllowance ? time + seconds : 0.0f;
                    longestOverlap = std::max(longestOverlap, time);
                }
            }
        });
    for (size_t i = 0; i < units_.size(); ++i) {
        SCOPED_TRACE(i);
        gaveUp += units_[i]->walk().state() == WalkState::GaveUp ? 1 : 0;
        EXPECT_EQ(units_[i]->walk().state(), WalkState::Idle);
        // Its slot, or at most one place beyond the formation's corner where those who came first held it.
        EXPECT_LE(horizontalDistance(positionOf(*units_[i]), i < half ? east : west),
                  (float(kSide - 1) * 0.5f * std::sqrt(2.0f) + 1.0f) * kFormationSpacing)
            << "it stands in its squad's formation";
    }
    EXPECT_EQ(gaveUp, 0);
    EXPECT_LE(longestOverlap, kLongestOverlapSeconds) << "no two soldiers pressed into each other for long";
}

// Living soldiers are out of each other's contacts in physics (pairs of soldiers touching soldiers were
// most of a battle's physics); the crowd and the push of BodySeparation keep them apart instead. A squad
// ordered to one point, every soldier to the same point, and soldiers a mission made on one spot, end
// up standing with no two inside each other, and physics holds no contact between two of them.
struct CrowdedCase {
    const char* name;
    // The soldiers all on one spot as made, rather than in a block ordered to one point.
    bool madeOnOneSpot;
};

class Crowded : public Walking, public testing::WithParamInterface<CrowdedCase> {};

TEST_P(Crowded, SoldiersStandWithNoTwoInsideEachOther) {
    constexpr int kColumns = 4, kRows = 3;
    const glm::vec3 block(-6.5f, 0.85f, -4.5f), point(2.0f, 0.5f, -4.0f);
    std::vector<glm::vec3> soldiers;
    for (int i = 0; i < kColumns * kRows; ++i) {
        soldiers.push_back(GetParam().madeOnOneSpot
                               ? point + glm::vec3(0.0f, 0.4f, 0.0f)
                               : block + glm::vec3(float(i % kColumns), 0.0f, float(i / kColumns)));
    }
    start(soldiers);
    settle();
    if (!GetParam().madeOnOneSpot) {
        for (Unit* unit : units_) unit->moveTo(point);
        ASSERT_TRUE(std::all_of(units_.begin(), units_.end(), [](const Unit* u) { return u->walk().walking(); }));
        // Until all have arrived (some may step aside and back for those who come after them).
        runFor(20.0f, [&] {
            return std::none_of(units_.begin(), units_.end(), [](const Unit* u) { return u->walk().walking(); });
        });
    }
    runFor(1.5f, [] { return false; });

    for (const Unit* unit : units_) {
        ASSERT_TRUE(unit->walk().carried());
        EXPECT_LE(horizontalDistance(positionOf(*unit), point), 3.0f) << "it stands round the point";
    }
    EXPECT_EQ(testsupport::overlappingSoldiers(units_), 0) << "no two soldiers stand inside each other";
    btDispatcher& dispatcher = *game_->engine().physicsWorld()->dynamicsWorld()->getDispatcher();
    int soldierContacts = 0;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
        const btPersistentManifold& manifold = *dispatcher.getManifoldByIndexInternal(i);
        const bool bothSoldiers =
            manifold.getBody0()->getBroadphaseHandle()->m_collisionFilterGroup == UnitWalk::kCarriedGroup &&
            manifold.getBody1()->getBroadphaseHandle()->m_collisionFilterGroup == UnitWalk::kCarriedGroup;
        soldierContacts += bothSoldiers && manifold.getNumContacts() > 0 ? 1 : 0;
    }
    EXPECT_EQ(soldierContacts, 0) << "no contact between two soldiers in physics";
}

INSTANTIATE_TEST_SUITE_P(Cases, Crowded,
                         testing::Values(CrowdedCase{"OrderedToOnePoint", false}, CrowdedCase{"MadeOnOneSpot", true}),
                         [](const testing::TestParamInfo<CrowdedCase>& crowded) {
                             return std::string(crowded.param.name);
                         });

// A wall across the field along x = 0 with a gap 3 units wide: fixed boxes that physics knows, and the
// same boxes cut out of a navigation mesh built again from the terrain's triangles. The squad goes
// through the gap in single file where it must; a lone soldier's trip through it sets the time.
TEST_F(Walking, ASquadOrderedThroughAGapThreeUnitsWideAllArriveWithinTwiceALoneSoldiersTimeAndThreeSeconds) {
    constexpr int kSide = 4;
    constexpr float kGapWidth = 3.0f, kWallHalfThickness = 0.25f, kWallAboveGround = 3.0f;
    const glm::vec3 west(-6.5f, 0.55f, -4.5f), east(6.5f, 0.45f, -4.5f);
    struct WallPiece {
        Entity entity;
        std::shared_ptr<TransformImpl> transform;
        std::shared_ptr<RigidBodyImpl> body;
    };
    std::vector<WallPiece> wall;
    auto walledField = [&](const std::vector<glm::vec3>& soldiers) {
        wall.clear();
        units_.clear();
        game_.reset();
        start(soldiers);
        settle();
        const Terrain& terrain = world().terrain();
        const std::array<float, 6> bounds = terrain.bounds();
        const float bottom = bounds[1] - 1.0f, top = bounds[4] + kWallAboveGround;
        const float gapNear = west.z - kGapWidth * 0.5f, gapFar = west.z + kGapWidth * 0.5f;
        const orvel::NavigationObstacleBox boxes[] = {
            {{-kWallHalfThickness, bottom, bounds[2]}, {kWallHalfThickness, top, gapNear}},
            {{-kWallHalfThickness, bottom, gapFar}, {kWallHalfThickness, top, bounds[5]}},
        };
        halvo::EngineContext& engine = game_->engine();
        for (const orvel::NavigationObstacleBox& box : boxes) {
            const glm::vec3 half = (box.max - box.min) * 0.5f;
            CollisionShapeLoadData shape;
            shape.kind = int32_t(CollisionShapeKind::Box);
            shape.values = {half.x, half.y, half.z, 0.0f};
            glm::mat4 matrix(1.0f);
            matrix[3] = glm::vec4(box.min + half, 1.0f);
            WallPiece piece{engine.entityManager()->createEntity(), nullptr, nullptr};
            piece.transform = engine.transforms()->create(piece.entity.get(), matrix);
            piece.body = engine.rigidBodies()->create(
                piece.entity.get(), engine.collisionShapeManager()->getShape(shape), 0.0f, glm::vec3(0.0f));
            ASSERT_NE(piece.body->body(), nullptr);
            wall.push_back(std::move(piece));
        }
        const TerrainNavigationGeometry soup = terrain.navigationGeometry();
        ASSERT_TRUE(world().navigationMesh()->value()->build(kHumanNavigationParameters, bounds.data(), soup.vertices,
                                                             soup.vertexCount, soup.indices, soup.indexCount, boxes));
        game_->frame();
    };
    auto walkingCount = [&] {
        return std::count_if(units_.begin(), units_.end(), [](const Unit* u) { return u->walk().walking(); });
    };

    walledField({west + glm::vec3(0.0f, 0.3f, 0.0f)});
    units_[0]->moveTo(east);
    ASSERT_TRUE(units_[0]->walk().walking());
    const float lone = runFor(30.0f, [&] { return walkingCount() == 0; });
    ASSERT_EQ(units_[0]->walk().state(), WalkState::Idle) << "a lone soldier goes through the gap";
    ASSERT_LE(horizontalDistance(positionOf(*units_[0]), east), 0.5f);

    std::vector<glm::vec3> squad;
    for (int i = 0; i < kSide * kSide; ++i) {
        squad.push_back(west + glm::vec3(float(i % kSide) - 1.5f, 0.3f, float(i / kSide) - 1.5f));
    }
    walledField(squad);
    std::vector<EntityId> members;
    for (const Unit* unit : units_) members.push_back(unit->entityId());
    orderSquad(world(), members, east);
    const float allowed = 2.0f * lone + 3.0f;
    const float taken = runFor(allowed + 20.0f, [&] { return walkingCount() == 0; });
    int gaveUp = 0;
    for (size_t i = 0; i < units_.size(); ++i) {
        SCOPED_TRACE(i);
        gaveUp += units_[i]->walk().state() == WalkState::GaveUp ? 1 : 0;
        EXPECT_EQ(units_[i]->walk().state(), WalkState::Idle);
        EXPECT_GT(positionOf(*units_[i]).x, kWallHalfThickness) << "it went through the gap";
        EXPECT_LE(horizontalDistance(positionOf(*units_[i]), east),
                  (float(kSide - 1) * 0.5f * std::sqrt(2.0f) + 1.0f) * kFormationSpacing)
            << "it stands in its squad's formation";
    }
    EXPECT_EQ(gaveUp, 0);
    EXPECT_LE(taken, allowed) << "a lone soldier took " << lone << " s";
    wall.clear();
}

TEST_F(Walking, AUnitWhoseAgentWentWithTheNavigationMeshWalksOnOrStopsCleanly) {
    const glm::vec3 from(-7.7f, 0.55f, -4.3f), target(7.0f, 0.45f, -3.0f);
    // A flat square away from the field, built in place of the terrain's mesh: it leaves no
    // polygon under the soldier.
    testsupport::TriangleSoup square = testsupport::heightGridSoup(11, [](float, float) { return 0.4f; });
    constexpr float kAway = 30.0f;
    for (size_t i = 0; i < square.vertices.size(); i += 3) {
        square.vertices[i] += kAway;
        square.vertices[i + 2] += kAway;
    }
    for (int corner : {0, 2, 3, 5}) square.bounds[corner] += kAway;
    struct Case {
        const char* name;
        std::function<bool(GameWorld&)> replaceMesh;
        WalkState ends;
    };
    const Case cases[] = {
        {"Rebuild navigation mesh", [](GameWorld& w) { return w.rebuildNavigationMesh(); }, WalkState::Idle},
        {"a mesh with no polygon under the soldier",
         [&](GameWorld& w) {
             return w.navigationMesh()->value()->build(kHumanNavigationParameters, square.bounds,
                                                       square.vertices.data(), square.vertexCount(),
                                                       square.indices.data(), square.indexCount());
         },
         WalkState::GaveUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        units_.clear();
        game_.reset();
        start({from});
        settle();
        Unit& soldier = *units_[0];
        soldier.moveTo(target);
        runFor(1.0f, [] { return false; });
        const orvel::NavigationAgent before = soldier.walk().agent();
        ASSERT_TRUE(world().crowd().alive(before));
        ASSERT_TRUE(c.replaceMesh(world()));
        // A rebuild builds on the loader's thread; its mesh comes in at the next tick once built.
        game_->settle();
        runFor(12.0f, [&] { return !soldier.walk().walking(); });
        EXPECT_FALSE(world().crowd().alive(before)) << "the old agent went with the old mesh";
        EXPECT_EQ(soldier.walk().state(), c.ends);
        if (c.ends == WalkState::Idle) {
            EXPECT_TRUE(world().crowd().alive(soldier.walk().agent())) << "it joined the crowd again";
            EXPECT_LE(horizontalDistance(positionOf(soldier), target), 0.5f) << "and walked on to the target";
        }
        runFor(0.5f, [] { return false; });
        EXPECT_LT(glm::length(horizontalVelocity(soldier)), 0.1f) << "at the end it stands still";
    }
}

TEST_F(Walking, UnitsLeaveTheCrowdWhenTheyLeaveTheWorld) {
    start({{-7.7f, 0.55f, -4.3f}, {-6.57f, 0.55f, -5.43f}});
    settle();
    EXPECT_EQ(world().crowd().agentCount(), 2) << "standing units are in the crowd for walkers to avoid";
    units_[0]->moveTo(glm::vec3(7.0f, 0.45f, -3.0f));
    game_->frame();
    GameObject::destroy(units_[0]);
    EXPECT_EQ(world().crowd().agentCount(), 1);
    game_->frames(3);
    EXPECT_EQ(world().crowd().agentCount(), 1);
    world().clear();
    EXPECT_EQ(world().crowd().agentCount(), 0);
}

// Enough soldiers for the crowd to step on its own thread beside the game's frames, while the game gives
// orders, stops units, rebuilds the navigation mesh and removes units meanwhile. Under ThreadSanitizer a
// race between the crowd's step and the frame fails the test.
TEST_F(Walking, ConcurrentCrowdStepsBesideOrdersStopsARebuildAndRemovals) {
    constexpr int kColumns = 9, kRows = 8;
    static_assert(kColumns * kRows >= orvel::NavigationCrowd::kOwnThreadAgents);
    std::vector<glm::vec3> soldiers;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            soldiers.emplace_back(-6.0f + 1.5f * float(column), 0.8f, -11.0f + 1.5f * float(row));
        }
    }
    start(soldiers);
    settle();
    std::vector<glm::vec3> starts;
    for (Unit* unit : units_) starts.push_back(positionOf(*unit));
    for (size_t i = 0; i < units_.size(); ++i) units_[i]->moveTo(glm::vec3(-starts[i].x, 0.5f, starts[i].z + 4.0f));

    // What the game does meanwhile, by the world's time.
    constexpr size_t kRemoved = 4;
    int done = 0;
    runFor(
        3.0f, [] { return false; },
        [&, elapsed = 0.0f]() mutable {
            elapsed += simulatedSeconds(game_->engine().frameTimer().frameSeconds());
            if (done == 0 && elapsed >= 0.5f) {
                for (size_t i = 0; i < units_.size(); i += 2) units_[i]->moveTo(glm::vec3(starts[i].x, 0.5f, -2.0f));
                ++done;
            } else if (done == 1 && elapsed >= 1.0f) {
                for (size_t i = 1; i < units_.size(); i += 9) units_[i]->stop();
                ++done;
            } else if (done == 2 && elapsed >= 1.5f) {
                ASSERT_TRUE(world().rebuildNavigationMesh());
                ++done;
            } else if (done == 3 && elapsed >= 2.0f) {
                for (size_t i = 0; i < kRemoved; ++i) GameObject::destroy(units_[units_.size() - 1 - i]);
                units_.resize(units_.size() - kRemoved);
                ++done;
            }
        });
    ASSERT_EQ(done, 4);
    int moved = 0;
    for (size_t i = 0; i < units_.size(); ++i) moved += horizontalDistance(positionOf(*units_[i]), starts[i]) > 1.0f;
    EXPECT_GT(moved, int(units_.size()) / 2) << "the soldiers walked";
    EXPECT_EQ(world().crowd().agentCount(), int(units_.size())) << "the removed ones left the crowd";
}

TEST(MissionOrders, UpdateMissionRunsEveryTickAfterLoadMissionWithTheTicksSeconds) {
    // A tree's x counts the calls, its z sums their seconds.
    GameOnNullKit game(
        "Animal@ counter;\n"
        "int calls = 0; float total = 0;\n"
        "void LoadMission() { @counter = Animal(); }\n"
        "void UpdateMission(float seconds) {\n"
        "    ++calls; total += seconds;\n"
        "    counter.setWorldPosition(fvec3(float(calls), 0, total));\n"
        "}\n");
    ASSERT_TRUE(game.ok());
    GameContext& context = game.game();
    context.loadMission(GameContext::kDefaultMission);
    ASSERT_TRUE(game.runUntil([&] { return context.mission()->state() == Mission::State::Loaded; }));
    GameObject* counter = context.world().objectAt(context.world().denseSlots()[0]);
    EXPECT_EQ((*counter->transform()->getWorldMatrix())[3].x, 0.0f) << "not in LoadMission's own tick";
    // Frames of a quarter, one and two and a half ticks: the mission hears of ticks, not of frames.
    const uint64_t first = context.simulation().tick();
    for (const double ticks : {0.25, 1.0, 2.5, 0.25}) {
        game.setFrameSeconds(ticks * Simulation::kTickSeconds);
        game.frame();
    }
    const uint64_t ticks = context.simulation().tick() - first;
    EXPECT_EQ(ticks, 4u);
    const glm::vec4 counted = (*counter->transform()->getWorldMatrix())[3];
    EXPECT_EQ(counted.x, float(ticks)) << "once a tick";
    EXPECT_NEAR(counted.z, float(ticks) * Simulation::kTickSeconds, 1e-6f) << "with the tick's seconds";
    EXPECT_NEAR(context.mission()->seconds(), double(context.simulation().tick()) * Simulation::kTickSeconds, 1e-9)
        << "the mission's clock counts game time from LoadMission's tick on";
}

// The game ticks only once the navigation mesh has loaded: "LoadMission" waits for it, and its orders
// walk at once.
TEST(MissionOrders, TheGameTicksOnlyOnceTheNavigationMeshHasLoadedAndLoadMissionsOrderWalksThen) {
    const glm::vec3 target(-3.0f, 0.45f, -9.0f);
    std::ostringstream mission;
    mission << "void LoadMission() {\n"
            << "    Human@ h = Human();\n"
            << "    h.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0.55, -3, 1));\n"
            << "    h.moveTo(fvec3(" << target.x << ", " << target.y << ", " << target.z << "));\n"
            << "}\n";
    const std::filesystem::path navigationMesh = std::filesystem::path("terrains") / "default" / "humans.navmesh";
    std::filesystem::path aside;
    GameOnNullKit game(mission.str(), [&](const testsupport::GameSandbox& sandbox) {
        aside = sandbox.gameDir() / "humans.navmesh.aside";
        std::filesystem::rename(sandbox.gameDir() / navigationMesh, aside);
    });
    ASSERT_TRUE(game.ok());
    GameContext& context = game.game();
    context.loadMission(GameContext::kDefaultMission);
    ASSERT_TRUE(game.runUntil([&] { return context.mission()->module() != nullptr; }));
    game.settle();
    game.frames(10);
    EXPECT_EQ(context.simulation().tick(), 0u) << "no tick without the navigation mesh";
    EXPECT_EQ(context.world().objectCount(), 0u) << "LoadMission waits";

    std::filesystem::rename(aside, game.sandbox().gameDir() / navigationMesh);
    game.engine().navigationMeshManager()->reloadAll();
    ASSERT_TRUE(game.runUntil([&] { return context.world().objectCount() == 1; }));
    auto* soldier = dynamic_cast<Unit*>(context.world().objectAt(context.world().denseSlots()[0]));
    ASSERT_NE(soldier, nullptr);
    EXPECT_FALSE(soldier->walk().hasKeptOrder());
    EXPECT_TRUE(soldier->walk().walking()) << "the order walks from LoadMission's tick";
    ASSERT_TRUE(game.runUntil([&] { return !soldier->walk().walking(); }, std::chrono::seconds(60)));
    EXPECT_LE(horizontalDistance(positionOf(*soldier), target), 0.5f);
}

}  // namespace
