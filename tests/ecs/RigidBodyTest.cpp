// Rigid body components in the physics world: bodies fall, rest, move with the game, enter the world in
// batches and are skipped once destroyed.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "halvo/ecs/RigidBodyComponentManager.h"
#include "halvo/resources/CollisionShapeManager.h"
#include "orvel/physics/PhysicsWorld.h"
#include "support/PhysicsPipeline.h"

using namespace halvo;

namespace {
// The physics services with capsule bodies, stepped on the calling thread unless `threaded`.
struct Scene : testsupport::PhysicsPipeline {
    explicit Scene(bool threaded = false) : PhysicsPipeline(threaded ? 1 : 0) {}

    Object spawn(const glm::mat4& pose, float mass, glm::vec3 offset = glm::vec3(0.0f)) {
        return add(pose, shapes->getCapsule(0.25f, 1.2f), mass, offset);
    }
};

glm::mat4 at(float x, float y, float z) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)); }

}  // namespace

TEST(PhysicsWorld, BodyFallsWithGravityAtTheFixedStep) {
    for (bool threaded : {false, true}) {
        Scene scene(threaded);
        auto o = scene.spawn(at(0, 100, 0), 1.0f);
        scene.transforms->clearChanged();
        for (int i = 0; i < 30; ++i) {
            scene.frame(1.0f / 60.0f);
            EXPECT_TRUE(scene.transforms->changedEntities().contains(o.entity->id)) << "frame " << i;
            scene.transforms->clearChanged();
        }
        const float v = o.body->body()->getLinearVelocity().y();
        EXPECT_NEAR(v, -9.86f * 30.0f / 60.0f, 1e-3f) << "threaded " << threaded;
        // After n steps of the integrator (v += g dt, then y += v dt) from rest at 100 the body is at
        // 100 - g dt^2 n (n + 1) / 2. Bullet hands motion states the pose interpolated one fixed step
        // back (for smooth motion between steps), which is what the entity shows: step 29's.
        constexpr float dt = 1.0f / 60.0f;
        auto poseAfter = [&](float steps) { return 100.0f - 9.86f * dt * dt * steps * (steps + 1.0f) / 2.0f; };
        EXPECT_NEAR(o.body->body()->getWorldTransform().getOrigin().y(), poseAfter(30), 1e-3f);
        EXPECT_NEAR((*o.transform->getWorldMatrix())[3][1], poseAfter(29), 1e-3f) << "world matrix = simulated pose";
    }
}

TEST(PhysicsWorld, LongFrameAdvancesAtMostTwoSteps) {
    Scene scene;
    auto o = scene.spawn(at(0, 100, 0), 1.0f);
    scene.frame(0.1f);
    EXPECT_NEAR(o.body->body()->getLinearVelocity().y(), -9.86f * 2.0f / 60.0f, 1e-4f);
}

TEST(PhysicsWorld, StaticBodyNeverMoves) {
    Scene scene;
    auto o = scene.spawn(at(1, 2, 3), 0.0f);
    scene.transforms->clearChanged();
    for (int i = 0; i < 10; ++i) scene.frame(1.0f / 60.0f);
    EXPECT_TRUE(scene.bodies->movedEntities().empty());
    EXPECT_TRUE(scene.transforms->changedEntities().empty());
    EXPECT_EQ(*o.transform->getWorldMatrix(), at(1, 2, 3));
}

TEST(PhysicsWorld, GameMoveTeleportsTheBodyBeforeTheStep) {
    Scene scene;
    auto o = scene.spawn(at(0, 10, 0), 1.0f);
    scene.frame(1.0f / 60.0f);
    scene.transforms->clearChanged();
    o.transform->setWorldMatrix(at(50, 20, -5));
    scene.bodies->syncBeforeStep(scene.transforms->changedEntities());
    const btVector3 origin = o.body->body()->getWorldTransform().getOrigin();
    EXPECT_FLOAT_EQ(origin.x(), 50.0f);
    EXPECT_FLOAT_EQ(origin.y(), 20.0f);
    EXPECT_FLOAT_EQ(origin.z(), -5.0f);
    EXPECT_LT(o.body->body()->getLinearVelocity().y(), 0.0f) << "velocity is kept";
}

// A game-side move must hold even in a frame shorter than the fixed step, in which the world takes no
// step and hands back an interpolated pose.
TEST(PhysicsWorld, AGameMoveHoldsThroughAFrameWithoutAStep) {
    Scene scene;
    auto o = scene.spawn(at(0, 10, 0), 1.0f);
    scene.frame(1.0f / 60.0f);
    scene.transforms->clearChanged();
    o.transform->setWorldMatrix(at(7, 30, 2));
    scene.frame(1.0f / 240.0f);
    const glm::vec3 shown((*o.transform->getWorldMatrix())[3]);
    EXPECT_NEAR(shown.x, 7.0f, 1e-3f);
    EXPECT_NEAR(shown.y, 30.0f, 0.05f) << "the move was undone by the interpolated pose";
    EXPECT_NEAR(shown.z, 2.0f, 1e-3f);
}

// A body that has come to rest sleeps; a game-side move must still take effect and wake it.
TEST(PhysicsWorld, AMoveWakesABodyAtRestAndItFallsFromThere) {
    Scene scene;
    auto ground = scene.entities->createEntity();
    auto groundTransform = scene.transforms->create(ground.get(), glm::mat4(1.0f));
    CollisionShapeLoadData plane;
    plane.kind = int32_t(CollisionShapeKind::StaticPlane);
    plane.values = {0.0f, 1.0f, 0.0f, 0.0f};  // normal +Y through the origin
    auto groundBody = scene.bodies->create(ground.get(), scene.shapes->getShape(plane), 0.0f, glm::vec3(0.0f));
    auto o = scene.spawn(at(0, 1, 0), 1.0f);
    o.body->body()->setAngularFactor(btVector3(0, 1, 0));  // it stands, as soldiers do
    for (int i = 0; i < 900 && o.body->body()->isActive(); ++i) {
        scene.frame(1.0f / 60.0f);
        scene.transforms->clearChanged();  // as the frame loop does
    }
    ASSERT_FALSE(o.body->body()->isActive()) << "the body came to rest";
    scene.transforms->clearChanged();

    o.transform->setWorldMatrix(at(3, 20, 0));
    scene.frame(1.0f / 60.0f);
    EXPECT_TRUE(o.body->body()->isActive()) << "the move woke the body";
    for (int i = 0; i < 10; ++i) {
        scene.transforms->clearChanged();
        scene.frame(1.0f / 60.0f);
    }
    const glm::vec3 shown((*o.transform->getWorldMatrix())[3]);
    EXPECT_NEAR(shown.x, 3.0f, 1e-3f);
    EXPECT_LT(shown.y, 20.0f) << "it falls from where it was put";
    EXPECT_GT(shown.y, 18.0f);
}

TEST(PhysicsWorld, CentreOfMassOffsetKeepsTheEntityPose) {
    Scene scene;
    auto o = scene.spawn(glm::mat4(1.0f), 1.0f, glm::vec3(0, 1, 0));
    const btVector3 origin = o.body->body()->getWorldTransform().getOrigin();
    EXPECT_EQ(origin, btVector3(0, 1, 0));
    EXPECT_EQ(*o.transform->getWorldMatrix(), glm::mat4(1.0f));
    for (int i = 0; i < 5; ++i) {
        scene.frame(1.0f / 60.0f);
        scene.transforms->clearChanged();
    }
    const glm::mat4& world = *o.transform->getWorldMatrix();
    const btVector3 moved = scene.bodies->motionState(o.body->handle)->transform().getOrigin();
    EXPECT_NEAR(world[3][1], moved.y() - 1.0f, 1e-5f) << "entity origin = body origin - offset";
    EXPECT_LT(world[3][1], 0.0f);
}

TEST(PhysicsWorld, DestroyedBodiesAreSkippedAfterTheStep) {
    Scene scene;
    auto a = scene.spawn(at(0, 10, 0), 1.0f);
    auto b = scene.spawn(at(5, 10, 0), 1.0f);
    scene.bodies->syncBeforeStep(scene.transforms->changedEntities());
    scene.physics->step(1.0f / 60.0f);
    EXPECT_EQ(scene.physics->dynamicsWorld()->getNumCollisionObjects(), 2);
    const std::vector<EntityId> moved = scene.bodies->movedEntities();
    EXPECT_EQ(moved, (std::vector<EntityId>{a.entity->id, b.entity->id}));
    a.body.reset();
    EXPECT_EQ(scene.physics->dynamicsWorld()->getNumCollisionObjects(), 1) << "removed from the world";
    b.transform.reset();
    // A new body takes the freed handle; it has not moved.
    auto c = scene.spawn(at(20, 50, 0), 1.0f);
    EXPECT_EQ(c.body->handle, 0);
    scene.bodies->syncAfterStep();  // must skip both
    EXPECT_EQ(*a.transform->getWorldMatrix(), at(0, 10, 0)) << "no body writes a's transform any more";
    EXPECT_EQ(*c.transform->getWorldMatrix(), at(20, 50, 0));
    EXPECT_EQ(c.body->body()->getWorldTransform().getOrigin(), btVector3(20, 50, 0));
}

// A mission makes all its units at the origin and places them afterwards: inside an entry batch the
// bodies meet the world only where they were placed, or a few thousand of them pile up in the
// broadphase.
TEST(PhysicsWorld, BodiesOfAnEntryBatchEnterTheWorldWherePlaced) {
    Scene scene;
    constexpr int kSide = 8;
    constexpr float kSpacing = 2.0f;
    btDiscreteDynamicsWorld* world = scene.physics->dynamicsWorld();
    btOverlappingPairCache* pairs = world->getBroadphase()->getOverlappingPairCache();
    std::vector<Scene::Object> objects;
    {
        const RigidBodyComponentManager::WorldEntryBatch outer(scene.bodies);
        {
            const RigidBodyComponentManager::WorldEntryBatch inner(scene.bodies);
            for (int i = 0; i < kSide * kSide; ++i) objects.push_back(scene.spawn(glm::mat4(1.0f), 1.0f));
        }
        EXPECT_EQ(world->getNumCollisionObjects(), 0) << "the outer batch still holds them";
        for (int i = 0; i < kSide * kSide; ++i) {
            objects[size_t(i)].transform->setWorldMatrix(
                at(float(i % kSide) * kSpacing, 10, float(i / kSide) * kSpacing));
        }
    }
    EXPECT_EQ(world->getNumCollisionObjects(), kSide * kSide);
    EXPECT_EQ(pairs->getNumOverlappingPairs(), 0) << "no pairs from the spot they were made at";
    for (int i = 0; i < kSide * kSide; ++i) {
        const btVector3 origin = objects[size_t(i)].body->body()->getWorldTransform().getOrigin();
        EXPECT_EQ(origin, btVector3(float(i % kSide) * kSpacing, 10, float(i / kSide) * kSpacing));
    }
    scene.frame(1.0f / 60.0f);
    EXPECT_EQ(pairs->getNumOverlappingPairs(), 0);
    for (int i = 0; i < kSide * kSide; ++i) {
        const btVector3 origin = objects[size_t(i)].body->body()->getWorldTransform().getOrigin();
        EXPECT_FLOAT_EQ(origin.x(), float(i % kSide) * kSpacing);
        EXPECT_LT(origin.y(), 10.0f) << "it took part in the step";
        EXPECT_GT(origin.y(), 9.9f);
    }
}

// Bodies destroyed inside the batch never enter the world; a body made later on a freed handle enters
// once, at its own entity's pose.
TEST(PhysicsWorld, BodiesGoneBeforeTheirBatchClosesNeverEnterTheWorld) {
    Scene scene;
    btDiscreteDynamicsWorld* world = scene.physics->dynamicsWorld();
    Scene::Object a, b, c;
    {
        const RigidBodyComponentManager::WorldEntryBatch batch(scene.bodies);
        a = scene.spawn(at(0, 10, 0), 1.0f);
        b = scene.spawn(at(5, 10, 0), 1.0f);
        a.body.reset();
        c = scene.spawn(glm::mat4(1.0f), 1.0f);
        EXPECT_EQ(c.body->handle, 0) << "c reuses a's handle";
        c.transform->setWorldMatrix(at(10, 10, 0));
        b.body.reset();
    }
    ASSERT_EQ(world->getNumCollisionObjects(), 1);
    EXPECT_EQ(world->getCollisionObjectArray()[0], c.body->body());
    EXPECT_EQ(c.body->body()->getWorldTransform().getOrigin(), btVector3(10, 10, 0));
    c.body.reset();
    EXPECT_EQ(world->getNumCollisionObjects(), 0);
    scene.frame(1.0f / 60.0f);
}

TEST(PhysicsWorld, ShapeWithoutValueCreatesNoBody) {
    Scene scene;
    Entity e = scene.entities->createEntity();
    auto t = scene.transforms->create(e.get(), glm::mat4(1.0f));
    CollisionShapeLoadData request;
    request.kind = 16;
    auto body = scene.bodies->create(e.get(), scene.shapes->getShape(request), 1.0f, glm::vec3(0.0f));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->body(), nullptr);
    EXPECT_EQ(scene.physics->dynamicsWorld()->getNumCollisionObjects(), 0);
    scene.frame(1.0f / 60.0f);
}

TEST(PhysicsWorld, RayTest) {
    Scene scene;
    CollisionShapeLoadData plane;
    plane.kind = int32_t(CollisionShapeKind::StaticPlane);
    plane.values = {0, 1, 0, 0};
    auto ground = scene.shapes->getShape(plane);
    Entity e = scene.entities->createEntity();
    auto t = scene.transforms->create(e.get(), glm::mat4(1.0f));
    auto body = scene.bodies->create(e.get(), ground, 0.0f, glm::vec3(0.0f));

    auto hit = scene.physics->rayTest({3, 10, 4}, {3, -10, 4}, -1);
    EXPECT_TRUE(hit.hit);
    EXPECT_NEAR(hit.point.x, 3.0f, 1e-4f);
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);
    EXPECT_NEAR(hit.point.z, 4.0f, 1e-4f);
    auto miss = scene.physics->rayTest({3, 10, 4}, {3, 5, 4}, -1);
    EXPECT_FALSE(miss.hit);
    EXPECT_EQ(miss.point, glm::vec3(0.0f));
    EXPECT_FALSE(scene.physics->rayTest({3, 10, 4}, {3, -10, 4}, 2).hit) << "filtered out by the mask";
}
