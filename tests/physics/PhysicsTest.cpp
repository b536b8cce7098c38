#include <gtest/gtest.h>

#include <LinearMath/btSerializer.h>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <mutex>
#include <set>

#include "halvo/ecs/RigidBodyComponentManager.h"
#include "halvo/resources/CollisionShapeManager.h"
#include "orvel/core/Hash.h"
#include "orvel/physics/BulletDebugDraw.h"
#include "orvel/physics/BulletShapeFile.h"
#include "orvel/physics/BulletTaskScheduler.h"
#include "orvel/physics/PhysicsWorld.h"
#include "support/PhysicsPipeline.h"

using namespace halvo;
namespace fs = std::filesystem;

namespace {

// Records what reaches the GPU instead of drawing it.
class RecordingLines : public orvel::DebugLineRenderer {
public:
    RecordingLines() : DebugLineRenderer(3) {}
    std::vector<std::vector<Vertex>> batches;

protected:
    bool submitBatch(const Vertex* vertices, uint16_t vertexCount, const uint16_t* indices,
                     uint16_t indexCount) override {
        std::vector<Vertex> segments;
        for (uint16_t i = 0; i < indexCount; ++i) segments.push_back(vertices[indices[i]]);
        batches.push_back(segments);
        return true;
    }
};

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

TEST(BulletTaskScheduler, ChunksLoopsAndSumsInRecordOrder) {
    auto scheduler = std::make_shared<orvel::TaskScheduler>(3);
    orvel::BulletTaskScheduler bullet(scheduler);
    EXPECT_EQ(bullet.getNumThreads(), 3);
    EXPECT_EQ(bullet.getMaxNumThreads(), 4);
    EXPECT_STREQ(bullet.getName(), "orvelTaskScheduler");

    struct Recorder : btIParallelForBody {
        mutable std::mutex mutex;
        mutable std::set<std::pair<int, int>> ranges;
        void forLoop(int begin, int end) const override {
            std::lock_guard lock(mutex);
            ranges.insert({begin, end});
        }
    };
    struct Case {
        int grain;
        std::set<std::pair<int, int>> ranges;
    };
    for (const Case& c : {Case{40, {{0, 40}, {40, 80}, {80, 100}}}, Case{100, {{0, 100}}}, Case{500, {{0, 100}}}}) {
        Recorder recorder;
        bullet.parallelFor(0, 100, c.grain, recorder);
        EXPECT_EQ(recorder.ranges, c.ranges) << "grain " << c.grain;
    }

    // Sums of tiny and huge chunks: adding in record order gives a defined result.
    struct Summer : btIParallelSumBody {
        btScalar sumLoop(int begin, int end) const override { return begin == 0 ? 1e8f : 1.0f; }
    };
    Summer summer;
    EXPECT_EQ(bullet.parallelSum(0, 100, 40, summer), (1e8f + 1.0f) + 1.0f);
}

TEST(BulletDebugDraw, ForwardsLinesInAbgr) {
    EXPECT_EQ(orvel::toAbgr(btVector3(1, 0.5f, 0)), 0xFF007FFFu);
    EXPECT_EQ(orvel::toAbgr(btVector3(0, 0, 1)), 0xFFFF0000u);
    auto lines = std::make_shared<RecordingLines>();
    orvel::BulletDebugDraw draw(lines);
    lines->begin();
    draw.drawLine(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(1, 0, 0));
    draw.drawLine(btVector3(0, 0, 0), btVector3(0, 1, 0), btVector3(1, 0, 0), btVector3(0, 1, 0));
    draw.drawTriangle(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(0, 1, 0), btVector3(0, 0, 1), 0.5f);
    lines->end();
    ASSERT_EQ(lines->batches.size(), 1u);
    const auto& s = lines->batches[0];
    ASSERT_EQ(s.size(), 2u + 2u + 6u);
    EXPECT_EQ(s[0].abgr, 0xFF0000FFu);
    EXPECT_EQ(s[2].abgr, 0xFF0000FFu) << "two-colour line starts red";
    EXPECT_EQ(s[3].abgr, 0xFF00FF00u) << "and ends green";
    EXPECT_EQ(s[9].y, 0.0f) << "the triangle closes at its first corner";
}

TEST(PhysicsWorld, DebugDrawRestoresTheColour) {
    auto lines = std::make_shared<RecordingLines>();
    orvel::PhysicsWorld physics(lines, nullptr);
    physics.dynamicsWorld()->getDebugDrawer()->setDebugMode(btIDebugDraw::DBG_DrawWireframe);
    btSphereShape sphere(1.0f);
    btRigidBody body(0.0f, nullptr, &sphere);
    physics.dynamicsWorld()->addRigidBody(&body);
    lines->setColor(0x12345678);
    lines->begin();
    physics.debugDraw();
    lines->end();
    physics.dynamicsWorld()->removeRigidBody(&body);
    EXPECT_EQ(lines->getColor(), 0x12345678u);
    ASSERT_FALSE(lines->batches.empty());
    EXPECT_GT(lines->batches[0].size(), 20u);
}

TEST(CollisionShapes, CapsulesAreSharedByParameters) {
    auto shapes = std::make_shared<CollisionShapeManager>();
    auto a = shapes->getCapsule(0.25f, 1.2f);
    auto b = shapes->getCapsule(0.25f, 1.2f);
    auto c = shapes->getCapsule(1.2f, 0.25f);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    auto capsule = std::dynamic_pointer_cast<btCapsuleShape>(a->value());
    ASSERT_NE(capsule, nullptr);
    EXPECT_EQ(capsule->getUpAxis(), 1);
    EXPECT_FLOAT_EQ(capsule->getRadius(), 0.25f);
    EXPECT_FLOAT_EQ(capsule->getHalfHeight() * 2.0f, 1.2f);
    const float params[2] = {0.25f, 1.2f};
    CollisionShapeLoadData request;
    request.kind = 3;
    request.values = {0.25f, 1.2f, 0, 0};
    EXPECT_EQ(CollisionShapeManager::keyOf(request), 0x0300000000000000ull + orvel::murmurHash2A(params, 8));

    auto before = a->value();
    shapes->reloadAll();
    EXPECT_EQ(a->value(), before) << "a capsule has nothing to reload";
}

TEST(CollisionShapes, KindsBuildTheirShapes) {
    auto shapes = std::make_shared<CollisionShapeManager>();
    struct Case {
        int32_t kind;
        int shapeType;  // -1: no shape
    };
    const Case cases[] = {{0, -1},
                          {1, BOX_SHAPE_PROXYTYPE},
                          {2, CAPSULE_SHAPE_PROXYTYPE},
                          {4, CAPSULE_SHAPE_PROXYTYPE},
                          {5, CONE_SHAPE_PROXYTYPE},
                          {6, CONE_SHAPE_PROXYTYPE},
                          {7, CONE_SHAPE_PROXYTYPE},
                          {8, -1},
                          {9, CYLINDER_SHAPE_PROXYTYPE},
                          {10, CYLINDER_SHAPE_PROXYTYPE},
                          {11, CYLINDER_SHAPE_PROXYTYPE},
                          {12, -1},
                          {13, STATIC_PLANE_PROXYTYPE},
                          {14, SPHERE_SHAPE_PROXYTYPE},
                          {15, -1},
                          {16, -1}};
    for (const Case& c : cases) {
        CollisionShapeLoadData request;
        request.kind = c.kind;
        request.values = {0.5f, 1.0f, 0.5f, 0.0f};
        request.path = "/nonexistent/shape.bullet";
        auto value = shapes->getShape(request)->value();
        if (c.shapeType < 0) {
            EXPECT_EQ(value, nullptr) << c.kind;
        } else {
            ASSERT_NE(value, nullptr) << c.kind;
            EXPECT_EQ(value->getShapeType(), c.shapeType) << c.kind;
        }
    }
    const btVector3 centres[2] = {btVector3(0, 0, 0), btVector3(0, 1, 0)};
    const btScalar radii[2] = {0.5f, 0.25f};
    CollisionShapeLoadData spheres;
    spheres.kind = 12;
    spheres.sphereCentres = centres;
    spheres.sphereRadii = radii;
    spheres.sphereCount = 2;
    auto multi = shapes->getShape(spheres)->value();
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->getShapeType(), MULTI_SPHERE_SHAPE_PROXYTYPE);
}

namespace {

std::vector<char> serialise(btCollisionShape& shape) {
    btDefaultSerializer serializer;
    serializer.startSerialization();
    shape.serializeSingleShape(&serializer);
    serializer.finishSerialization();
    const auto* data = reinterpret_cast<const char*>(serializer.getBufferPointer());
    return std::vector<char>(data, data + serializer.getCurrentBufferSize());
}

}  // namespace

TEST(CollisionShapes, BulletFilesReadBackAsTheSameShape) {
    const fs::path dir = fs::temp_directory_path() / ("halvo_shapes_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    btCapsuleShapeZ capsule(0.3f, 2.0f);
    btBoxShape box(btVector3(1, 2, 3));
    const btScalar points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    btConvexHullShape hull(points, 4, 3 * sizeof(btScalar));

    auto write = [&](const char* name, const std::vector<char>& bytes) {
        std::ofstream(dir / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return (dir / name).string();
    };
    const std::string capsulePath = write("capsule.bullet", serialise(capsule));
    const std::string boxPath = write("box.bullet", serialise(box));
    const std::string hullPath = write("hull.bullet", serialise(hull));

    auto shapes = std::make_shared<CollisionShapeManager>();
    CollisionShapeLoadData request;
    request.kind = 15;
    request.path = capsulePath;
    std::shared_ptr<btCollisionShape> read = shapes->getShape(request)->value();
    auto readCapsule = std::dynamic_pointer_cast<btCapsuleShape>(read);
    ASSERT_NE(readCapsule, nullptr);
    EXPECT_EQ(readCapsule->getUpAxis(), 2);
    EXPECT_NEAR(readCapsule->getRadius(), 0.3f, 1e-6f);
    EXPECT_NEAR(readCapsule->getHalfHeight(), 1.0f, 1e-6f);

    auto readBox = std::dynamic_pointer_cast<btBoxShape>(orvel::readBulletShapeFile(boxPath));
    ASSERT_NE(readBox, nullptr);
    const btVector3 half = readBox->getHalfExtentsWithMargin();
    EXPECT_NEAR(half.x(), 1.0f, 1e-5f);
    EXPECT_NEAR(half.z(), 3.0f, 1e-5f);
    auto readHull = std::dynamic_pointer_cast<btConvexHullShape>(orvel::readBulletShapeFile(hullPath));
    ASSERT_NE(readHull, nullptr);
    EXPECT_EQ(readHull->getNumPoints(), 4);

    // Reload replaces the shape from the changed file; a broken file keeps it.
    fs::copy_file(boxPath, capsulePath, fs::copy_options::overwrite_existing);
    auto resource = shapes->getShape(request);
    shapes->reloadAll();
    EXPECT_EQ(resource->value()->getShapeType(), BOX_SHAPE_PROXYTYPE);
    std::ofstream(capsulePath, std::ios::binary | std::ios::trunc) << "BULLETf_v281 garbage";
    shapes->reloadAll();
    EXPECT_EQ(resource->value()->getShapeType(), BOX_SHAPE_PROXYTYPE);

    // A body built on the file's shape keeps it through a reload that replaces the resource's shape.
    {
        fs::copy_file(hullPath, capsulePath, fs::copy_options::overwrite_existing);
        shapes->reloadAll();
        ASSERT_EQ(resource->value()->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
        auto physics = std::make_shared<orvel::PhysicsWorld>(nullptr, nullptr);
        auto entities = std::make_shared<EntityManager>();
        auto transforms = std::make_shared<TransformComponentManager>();
        auto bodies = std::make_shared<RigidBodyComponentManager>(physics);
        entities->registerComponentManager(typeid(TransformComponentManager), transforms);
        entities->registerComponentManager(typeid(RigidBodyComponentManager), bodies);
        Entity e = entities->createEntity();
        auto t = transforms->create(e.get(), glm::mat4(1.0f));
        auto body = bodies->create(e.get(), resource, 1.0f, glm::vec3(0.0f));
        ASSERT_NE(body->body(), nullptr);
        fs::copy_file(boxPath, capsulePath, fs::copy_options::overwrite_existing);
        shapes->reloadAll();
        ASSERT_EQ(resource->value()->getShapeType(), BOX_SHAPE_PROXYTYPE);
        EXPECT_EQ(body->body()->getCollisionShape()->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
        physics->step(1.0f / 60.0f);
        bodies->syncAfterStep();
    }

    // Missing, truncated and foreign files give no shape.
    const auto capsuleBytes = serialise(capsule);
    for (size_t size : {size_t(0), size_t(11), size_t(12), capsuleBytes.size() / 2, capsuleBytes.size() - 1}) {
        EXPECT_EQ(orvel::readBulletShape(capsuleBytes.data(), size), nullptr) << size;
    }
    EXPECT_EQ(orvel::readBulletShapeFile(dir / "missing.bullet"), nullptr);
    fs::remove_all(dir);
}
