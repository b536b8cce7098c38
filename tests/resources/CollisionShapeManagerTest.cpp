// The collision shape manager: shared capsules, every kind of shape, Bullet files read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <LinearMath/btSerializer.h>
#include <filesystem>
#include <fstream>
#include <vector>

#include <btBulletCollisionCommon.h>

#include "halvo/ecs/RigidBodyComponentManager.h"
#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/resources/CollisionShapeManager.h"
#include "orvel/core/Hash.h"
#include "orvel/physics/BulletShapeFile.h"
#include "orvel/physics/PhysicsWorld.h"

using namespace halvo;
namespace fs = std::filesystem;

TEST(CollisionShapes, CapsulesAreSharedByParameters) {
    auto shapes = std::make_shared<CollisionShapeManager>();
    // The arguments are radius, then height, so a and c hold the same two numbers in swapped roles
    // and must not share a key.
    auto a = shapes->getCapsule(0.25f, 1.2f);
    auto b = shapes->getCapsule(0.25f, 1.2f);
    auto c = shapes->getCapsule(1.2f, 0.25f);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    auto capsule = std::dynamic_pointer_cast<btCapsuleShape>(a->value());
    ASSERT_NE(capsule, nullptr);
    // Axis 1 is y: capsules made by the manager stand upright, unlike the z-aligned one read from
    // a file further down.
    EXPECT_EQ(capsule->getUpAxis(), 1);
    EXPECT_FLOAT_EQ(capsule->getRadius(), 0.25f);
    // Bullet's half height covers only the cylinder between the two caps, so doubling it gives
    // back the 1.2 passed in.
    EXPECT_FLOAT_EQ(capsule->getHalfHeight() * 2.0f, 1.2f);
    const float params[2] = {0.25f, 1.2f};
    CollisionShapeLoadData request;
    request.kind = 3;
    request.values = {0.25f, 1.2f, 0, 0};
    // The kind sits in the top byte of the key (3 gives 0x03 followed by 14 hex zeros) and the
    // hash of the parameters is added to it. Only the 8 bytes of radius and height are hashed, not
    // the two unused values of the request.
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
    // Kind 3 is absent because the capsule test covers it. Kind 12 yields nothing here because the
    // request carries no spheres, and kind 15 because its path names no file; both are built
    // successfully with proper input elsewhere in these tests.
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
        // One request serves all kinds: each gets the same values and the same unreadable path, so
        // only the kind decides the outcome.
        request.values = {0.5f, 1.0f, 0.5f, 0.0f};
        request.path = "/nonexistent/shape.bullet";
        auto value = shapes->getShape(request)->value();
        // Even a kind without a shape gets a resource, which is why value() can be called before
        // the null check.
        if (c.shapeType < 0) {
            EXPECT_EQ(value, nullptr) << c.kind;
        } else {
            ASSERT_NE(value, nullptr) << c.kind;
            EXPECT_EQ(value->getShapeType(), c.shapeType) << c.kind;
        }
    }
    // Kind 12 takes its input from the parallel centre and radius arrays plus a count, not from
    // values: here a sphere of radius 0.5 at the origin and one of 0.25 a unit above it.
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

// Produces the bytes of a Bullet file holding just this shape. The serializer owns its buffer and
// frees it when it is destroyed, so the bytes are copied out before returning.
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
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("halvo_shapes_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    btCapsuleShapeZ capsule(0.3f, 2.0f);
    btBoxShape box(btVector3(1, 2, 3));
    const btScalar points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Four corners of a tetrahedron, packed as three scalars each. The stride must be given
    // because Bullet otherwise assumes points the size of a btVector3, which has a fourth scalar.
    btConvexHullShape hull(points, 4, 3 * sizeof(btScalar));

    auto write = [&](const char* name, const std::vector<char>& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is handed to a reader.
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
    // The axis has to survive the round trip: 2 is z, as btCapsuleShapeZ was built. Its height of
    // 2.0 comes back as a half height of 1.0.
    EXPECT_EQ(readCapsule->getUpAxis(), 2);
    EXPECT_NEAR(readCapsule->getRadius(), 0.3f, 1e-6f);
    EXPECT_NEAR(readCapsule->getHalfHeight(), 1.0f, 1e-6f);

    auto readBox = std::dynamic_pointer_cast<btBoxShape>(orvel::readBulletShapeFile(boxPath));
    ASSERT_NE(readBox, nullptr);
    // Bullet stores a box's dimensions with the collision margin taken off; this getter adds it
    // back, so the result compares with the 1, 2, 3 given to the constructor.
    const btVector3 half = readBox->getHalfExtentsWithMargin();
    EXPECT_NEAR(half.x(), 1.0f, 1e-5f);
    EXPECT_NEAR(half.z(), 3.0f, 1e-5f);
    auto readHull = std::dynamic_pointer_cast<btConvexHullShape>(orvel::readBulletShapeFile(hullPath));
    ASSERT_NE(readHull, nullptr);
    EXPECT_EQ(readHull->getNumPoints(), 4);

    // Reload replaces the shape from the changed file; a broken file keeps it.
    fs::copy_file(boxPath, capsulePath, fs::copy_options::overwrite_existing);
    // The request still names capsule.bullet, which by now holds the box.
    auto resource = shapes->getShape(request);
    shapes->reloadAll();
    EXPECT_EQ(resource->value()->getShapeType(), BOX_SHAPE_PROXYTYPE);
    // The text opens with a plausible 12-byte Bullet header, so the reader has to reject what
    // follows it and not merely the first bytes.
    std::ofstream(capsulePath, std::ios::binary | std::ios::trunc) << "BULLETf_v281 garbage";
    shapes->reloadAll();
    EXPECT_EQ(resource->value()->getShapeType(), BOX_SHAPE_PROXYTYPE);

    // A body built on the file's shape keeps it through a reload that replaces the resource's shape.
    {
        // The resource must hold a hull before the body is made, so that the later change to a box
        // can tell the body's shape from the resource's.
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
        // Bullet's rigid body refers to its shape by a plain pointer, so something must keep the
        // hull alive after the resource lets go of it. The step below then runs with that shape in
        // use.
        EXPECT_EQ(body->body()->getCollisionShape()->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
        physics->step(1.0f / 60.0f);
        bodies->syncAfterStep();
    }

    // Missing, truncated and foreign files give no shape.
    const auto capsuleBytes = serialise(capsule);
    // The sizes cover an empty input, one byte short of the 12-byte header, the header alone, a
    // cut in the middle, and a file lacking just its last byte.
    for (size_t size : {size_t(0), size_t(11), size_t(12), capsuleBytes.size() / 2, capsuleBytes.size() - 1}) {
        EXPECT_EQ(orvel::readBulletShape(capsuleBytes.data(), size), nullptr) << size;
    }
    EXPECT_EQ(orvel::readBulletShapeFile(dir / "missing.bullet"), nullptr);
    fs::remove_all(dir);
}
