// The game world's bookkeeping and ray queries, with the whole game on the null backend.
#include <gtest/gtest.h>

#include "halvo/sim/Animal.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"
#include "orvel/physics/PhysicsWorld.h"
#include "support/GameOnNullKit.h"

using testsupport::GameOnNullKit;
using namespace halvo;

namespace {

// Its LoadMission makes nothing, so the object counts below come only from what each test creates.
constexpr const char* kEmptyMission = "void LoadMission() {}\n";

TEST(GameWorld, ObjectArrayGrowsBy512AndAClearEmptiesItWithoutShrinking) {
    GameOnNullKit game(kEmptyMission);
    ASSERT_TRUE(game.ok());
    GameWorld& world = game.game().world();
    std::vector<EntityId> ids;
    // Ids are kept rather than pointers, because they can still be looked up after the clear has
    // retired the objects.
    for (int i = 0; i < 600; ++i) ids.push_back(GameObject::create<Animal>(&world)->entityId());
    // The 600 objects outgrow one step of 512, so the array takes a second: 2 × 512 = 1024.
    EXPECT_EQ(world.objectArraySize(), 1024u);
    EXPECT_EQ(world.objectCount(), 600u);
    EXPECT_NE(world.find(ids[599]), nullptr);

    world.clear();
    EXPECT_EQ(world.objectArraySize(), 1024u);
    EXPECT_EQ(world.objectCount(), 0u);
    for (uint16_t slot = 0; slot < 1024; ++slot) ASSERT_EQ(world.objectAt(slot), nullptr) << slot;
    for (EntityId id : ids) ASSERT_EQ(world.find(id), nullptr);
    EXPECT_EQ(game.engine().entityManager()->findEntity(ids[0]), nullptr) << "the entities went with the objects";
}

TEST(GameWorld, TheFirstObjectAfterAClearReusesTheSlotFreedLast) {
    GameOnNullKit game(kEmptyMission);
    GameWorld& world = game.game().world();
    for (int i = 0; i < 3; ++i) GameObject::create<Animal>(&world);
    // This has to be read before the clear, which brings objectCount() to 0. The clear is expected
    // to free the last dense entry last, and the next object to take that slot first.
    const uint16_t lastFreed = world.denseSlots()[world.objectCount() - 1];
    world.clear();
    auto* next = GameObject::create<Animal>(&world);
    EXPECT_EQ(next->slot(), lastFreed);
}

// Runs frames until the unit's body has come to rest.
void letSettle(GameOnNullKit& game, Unit& unit) {
    // A unit without a body yet counts as still moving. Bullet makes a body inactive once it has
    // stayed nearly still for a while.
    ASSERT_TRUE(game.runUntil([&] {
        const btRigidBody* body = unit.rigidBody()->body();
        return body != nullptr && !body->isActive();
    })) << "the soldier never came to rest";
}

TEST(GameWorld, ARayFromAboveHitsTheTerrainUnderAStandingSoldierNotTheSoldier) {
    GameOnNullKit game(kEmptyMission);
    GameWorld& world = game.game().world();
    auto* soldier = GameObject::create<Human>(&world, GoodGuys);
    const glm::vec3 at(3.0f, 0.0f, -2.0f);
    // The soldier has not been placed yet; this ray only finds the ground height at the chosen
    // spot.
    const RaycastHit ground = world.raycast(at + glm::vec3(0, 50, 0), at - glm::vec3(0, 50, 0));
    ASSERT_TRUE(ground.hit);
    glm::mat4 pose(1.0f);
    pose[3] = glm::vec4(at.x, ground.point.y + 0.1f, at.z, 1.0f);
    soldier->transform()->setWorldMatrix(pose);
    letSettle(game, *soldier);
    // The second ray starts from the settled position, since the soldier may have shifted while
    // coming to rest.
    const glm::vec3 feet((*soldier->transform()->getWorldMatrix())[3]);
    EXPECT_NEAR(feet.y, ground.point.y, 0.1f) << "the soldier stands on the ground";

    const RaycastHit hit = world.raycast(feet + glm::vec3(0, 50, 0), feet - glm::vec3(0, 50, 0));
    ASSERT_TRUE(hit.hit);
    // A hit on the capsule's top would lie far more than 1e-3 above the ground.
    EXPECT_NEAR(hit.point.y, ground.point.y, 1e-3f) << "the ray passes through the soldier's capsule";
}

TEST(GameWorld, ARayIntoTheSkyMisses) {
    GameOnNullKit game(kEmptyMission);
    const RaycastHit hit = game.game().world().raycast(glm::vec3(0, 5, 0), glm::vec3(0, 500, 0));
    EXPECT_FALSE(hit.hit);
    // A miss reports the origin, which could also be a real hit point, so callers must test `hit`
    // first.
    EXPECT_EQ(hit.point, glm::vec3(0.0f));
}

TEST(GameWorld, SoldiersOnASlopeStayUpright) {
    GameOnNullKit game(kEmptyMission);
    GameWorld& world = game.game().world();
    // The steepest part of the default terrain's hills.
    auto* soldier = GameObject::create<Human>(&world, BadGuys);
    const glm::vec3 at(-12.0f, 0.0f, -14.0f);
    const RaycastHit ground = world.raycast(at + glm::vec3(0, 50, 0), at - glm::vec3(0, 50, 0));
    ASSERT_TRUE(ground.hit);
    glm::mat4 pose(1.0f);
    pose[3] = glm::vec4(at.x, ground.point.y + 0.5f, at.z, 1.0f);
    soldier->transform()->setWorldMatrix(pose);
    letSettle(game, *soldier);
    // Column 1 of the matrix is the soldier's own up axis in world space.
    const glm::vec3 up((*soldier->transform()->getWorldMatrix())[1]);
    // For a unit axis, 0.999 allows a lean of about 2.6 degrees.
    EXPECT_GT(up.y, 0.999f) << "the soldier toppled: up = " << up.x << "," << up.y << "," << up.z;
}

}  // namespace
