// The physics world steps the same every time: a heap of capsules in contact on a height field ends
// bit for bit where it ended before, run after run, on the calling thread alone or on any number of
// workers. The simulation stands on this.
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "orvel/core/TaskScheduler.h"
#include "orvel/physics/PhysicsWorld.h"

namespace {

constexpr int kFieldSide = 64;  // height samples a side, one unit apart
constexpr float kHillHeight = 2.0f;
constexpr int kCapsules = 500;
constexpr int kCapsulesPerRow = 25;
// Closer than a capsule's width: neighbours start in contact and push each other apart.
constexpr float kCapsuleSpacing = 0.45f;
constexpr float kCapsuleRadius = 0.25f;
constexpr float kCapsuleHeight = 1.2f;
constexpr int kSteps = 180;

// Every body's pose and velocities, as bits.
using Snapshot = std::vector<uint32_t>;

// A field and its capsules in a world of their own, built the same way each time so that heaps
// differ only in their worker count. World, bodies and height field shape hold raw pointers to
// what the members here own, which fixes the order of construction and teardown.
class CapsuleHeap {
public:
    explicit CapsuleHeap(size_t workers) {
        // Zero workers leave the scheduler null, and the world is then given none.
        if (workers > 0) scheduler_ = std::make_shared<orvel::TaskScheduler>(uint32_t(workers));
        physics_ = std::make_unique<orvel::PhysicsWorld>(nullptr, scheduler_);
        for (int z = 0; z < kFieldSide; ++z) {
            for (int x = 0; x < kFieldSide; ++x) {
                heights_.push_back(kHillHeight * std::sin(float(x) * 0.3f) * std::cos(float(z) * 0.2f));
            }
        }
        // Bullet's height field keeps the pointer and does not copy the samples, so heights_ must
        // be full before this and must not grow afterwards. Limits symmetric about zero keep the
        // shape's centre at height 0, so the samples sit at their own heights.
        field_ = std::make_unique<btHeightfieldTerrainShape>(kFieldSide, kFieldSide, heights_.data(), 1.0f,
                                                             -kHillHeight, kHillHeight, 1, PHY_FLOAT, false);
        add(*field_, 0.0f, btVector3(0, 0, 0));
        capsule_ = std::make_unique<btCapsuleShape>(kCapsuleRadius, kCapsuleHeight);
        for (int i = 0; i < kCapsules; ++i) {
            // kCapsulesPerRow / 2 is integer division, 12, so columns run from -12 to 12 and x
            // from -5.4 to 5.4.
            const float x = (float(i % kCapsulesPerRow) - kCapsulesPerRow / 2) * kCapsuleSpacing;
            // Rows run from -10 to 9. As 25 is odd, the layers alternate along x and along z:
            // direct neighbours are 0.45 apart sideways and 1.3 in height, which leaves 0.46
            // between their axes, less than the 0.5 of two radii.
            const float z = (float(i / kCapsulesPerRow) - float(kCapsules / kCapsulesPerRow) / 2) * kCapsuleSpacing;
            // Two layers, so that capsules also land on each other.
            add(*capsule_, 1.0f, btVector3(x, kHillHeight + 1.5f + float(i % 2) * 1.3f, z));
        }
    }

    ~CapsuleHeap() {
        btDiscreteDynamicsWorld& world = *physics_->dynamicsWorld();
        // The world points to the bodies and the bodies to their motion states, so the bodies
        // leave the world, then die, then their motion states. The world goes before the shapes
        // and samples, which are destroyed with the other members.
        for (auto& body : bodies_) world.removeRigidBody(body.get());
        bodies_.clear();
        motions_.clear();
        physics_.reset();
    }

    Snapshot run(int steps) {
        for (int i = 0; i < steps; ++i) physics_->step(orvel::PhysicsWorld::kFixedTimeStep);
        Snapshot bits;
        for (const auto& body : bodies_) {
            // The simulated pose is read from the body, not from the motion state, which Bullet
            // may fill with an interpolated one.
            const btTransform& pose = body->getWorldTransform();
            const btQuaternion rotation = pose.getRotation();
            const btScalar values[] = {pose.getOrigin().x(),
                                       pose.getOrigin().y(),
                                       pose.getOrigin().z(),
                                       rotation.x(),
                                       rotation.y(),
                                       rotation.z(),
                                       rotation.w(),
                                       body->getLinearVelocity().x(),
                                       body->getLinearVelocity().y(),
                                       body->getLinearVelocity().z(),
                                       body->getAngularVelocity().x(),
                                       body->getAngularVelocity().y(),
                                       body->getAngularVelocity().z()};
            for (btScalar value : values) {
                uint32_t word = 0;
                // Bits also tell 0.0 from -0.0 and let identical NaNs match. Four bytes are the
                // whole value with single-precision btScalar.
                std::memcpy(&word, &value, sizeof(word));
                bits.push_back(word);
            }
        }
        return bits;
    }

private:
    void add(btCollisionShape& shape, float mass, const btVector3& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f) shape.calculateLocalInertia(mass, inertia);
        motions_.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
        bodies_.push_back(std::make_unique<btRigidBody>(mass, motions_.back().get(), &shape, inertia));
        physics_->dynamicsWorld()->addRigidBody(bodies_.back().get());
    }

    std::shared_ptr<orvel::TaskScheduler> scheduler_;
    std::unique_ptr<orvel::PhysicsWorld> physics_;
    std::vector<float> heights_;
    std::unique_ptr<btHeightfieldTerrainShape> field_;
    std::unique_ptr<btCapsuleShape> capsule_;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions_;
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
};

// How many values of two snapshots differ.
size_t differences(const Snapshot& a, const Snapshot& b) {
    size_t count = 0;
    // Walks the length of a, so b must be at least as long.
    for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
    return count;
}

TEST(PhysicsDeterminism, AHeapOfCapsulesEndsBitForBitTheSameOnAnyNumberOfWorkers) {
    const Snapshot reference = CapsuleHeap(1).run(kSteps);
    // The field is a body too: 501 bodies of 13 values make 6513.
    ASSERT_EQ(reference.size(), size_t(kCapsules + 1) * 13);
    struct Case {
        const char* name;
        size_t workers;
    };
    // Repeating one and four workers tells a difference between runs from one caused by the worker
    // count.
    for (const Case c : {Case{"one worker again", 1}, Case{"two workers", 2}, Case{"four workers", 4},
                         Case{"four workers again", 4}, Case{"seven workers", 7}}) {
        EXPECT_EQ(differences(CapsuleHeap(c.workers).run(kSteps), reference), 0u) << c.name;
    }
}

}  // namespace
