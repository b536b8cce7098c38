// The engine's physics world on its own: Bullet's task scheduler adapter and debug drawing.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "orvel/physics/BulletDebugDraw.h"
#include "orvel/physics/BulletTaskScheduler.h"
#include "orvel/physics/PhysicsWorld.h"
#include "orvel/render/DebugLineRenderer.h"

namespace {

// Records what reaches the GPU instead of drawing it.
class RecordingLines : public orvel::DebugLineRenderer {
public:
    RecordingLines() : DebugLineRenderer(3) {}
    std::vector<std::vector<Vertex>> batches;

protected:
    // Resolves the indices into a copy that outlives the call, so entries 2k and 2k + 1 of a batch
    // are the two ends of one segment.
    bool submitBatch(const Vertex* vertices, uint16_t vertexCount, const uint16_t* indices,
                     uint16_t indexCount) override {
        std::vector<Vertex> segments;
        for (uint16_t i = 0; i < indexCount; ++i) segments.push_back(vertices[indices[i]]);
        batches.push_back(segments);
        return true;
    }
};

}  // namespace

TEST(BulletTaskScheduler, ChunksLoopsAndSumsInRecordOrder) {
    auto scheduler = std::make_shared<orvel::TaskScheduler>(3);
    orvel::BulletTaskScheduler bullet(scheduler);
    EXPECT_EQ(bullet.getNumThreads(), 3);
    EXPECT_EQ(bullet.getMaxNumThreads(), 4);
    EXPECT_STREQ(bullet.getName(), "orvelTaskScheduler");

    // Chunks may run on several threads at once, so the mutex guards the set; both are mutable
    // because Bullet's forLoop is const. A set compares the ranges whatever order they finish in.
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
    // Chunks start at multiples of the grain and the last takes what is left: 80 to 100 with grain
    // 40. A grain at or above the range length gives a single chunk.
    for (const Case& c : {Case{40, {{0, 40}, {40, 80}, {80, 100}}}, Case{100, {{0, 100}}}, Case{500, {{0, 100}}}}) {
        Recorder recorder;
        bullet.parallelFor(0, 100, c.grain, recorder);
        EXPECT_EQ(recorder.ranges, c.ranges) << "grain " << c.grain;
    }

    // Sums of tiny and huge chunks: adding in record order gives a defined result.
    struct Summer : btIParallelSumBody {
        // With grain 40 the chunks start at 0, 40 and 80 and return 1e8, 1 and 1.
        btScalar sumLoop(int begin, int end) const override { return begin == 0 ? 1e8f : 1.0f; }
    };
    Summer summer;
    EXPECT_EQ(bullet.parallelSum(0, 100, 40, summer), (1e8f + 1.0f) + 1.0f);
}

TEST(BulletDebugDraw, ForwardsLinesInAbgr) {
    // Red sits in the lowest byte and alpha is full. 0.5 * 255 = 127.5 becomes 0x7F, so channels
    // are cut, not rounded.
    EXPECT_EQ(orvel::toAbgr(btVector3(1, 0.5f, 0)), 0xFF007FFFu);
    EXPECT_EQ(orvel::toAbgr(btVector3(0, 0, 1)), 0xFFFF0000u);
    auto lines = std::make_shared<RecordingLines>();
    orvel::BulletDebugDraw draw(lines);
    lines->begin();
    draw.drawLine(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(1, 0, 0));
    draw.drawLine(btVector3(0, 0, 0), btVector3(0, 1, 0), btVector3(1, 0, 0), btVector3(0, 1, 0));
    // A triangle comes out as three segments, s[4] to s[9]. The last vertex has y 0 when the
    // outline returns to the first corner; the third corner has y 1.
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
    // Declared after the world, the body is destroyed before it, so it must leave the world first.
    physics.dynamicsWorld()->removeRigidBody(&body);
    EXPECT_EQ(lines->getColor(), 0x12345678u);
    ASSERT_FALSE(lines->batches.empty());
    // More than ten segments show that the sphere was drawn; the colour check alone would also
    // pass if nothing had been.
    EXPECT_GT(lines->batches[0].size(), 20u);
}

// A falling ball whose motion state records the poses Bullet hands it.
struct FallingBall {
    struct Recorder : btMotionState {
        btTransform pose = btTransform::getIdentity();
        void getWorldTransform(btTransform& out) const override { out = pose; }
        void setWorldTransform(const btTransform& in) override { pose = in; }
    };
    // The shape and the motion state are declared before the body, whose construction takes their
    // addresses, and so they also outlive it. Zero inertia keeps the ball from turning.
    btSphereShape sphere{0.5f};
    Recorder motion;
    btRigidBody body{btRigidBody::btRigidBodyConstructionInfo(1.0f, &motion, &sphere, btVector3(0.0f, 0.0f, 0.0f))};
};

TEST(PhysicsWorld, AFixedStepCallTakesExactlyItsStepsAndHandsOverTheirPoses) {
    // Between the calls, time the old frame step would have carried over: the fixed one carries none.
    for (const int steps : {1, 2, 3}) {
        orvel::PhysicsWorld physics(nullptr, nullptr);
        FallingBall ball;
        ball.body.setActivationState(DISABLE_DEACTIVATION);
        physics.dynamicsWorld()->addRigidBody(&ball.body);
        physics.stepFixed(steps);
        physics.stepFixed(steps);
        // Each step adds gravity times the time step to the velocity, so two calls of 3 steps must
        // show six steps' worth, no more and no less.
        const float seconds = float(2 * steps) * orvel::PhysicsWorld::kFixedTimeStep;
        EXPECT_NEAR(ball.body.getLinearVelocity().y(), orvel::PhysicsWorld::kGravityY * seconds, 1e-4f)
            << steps << " steps a call";
        EXPECT_EQ(ball.motion.pose.getOrigin(), ball.body.getWorldTransform().getOrigin())
            << "the motion state has the pose of the last step, not one interpolated past it";
        physics.dynamicsWorld()->removeRigidBody(&ball.body);
    }
}

TEST(PhysicsWorld, ABodyThatFallsAsleepInAFixedStepCallStillHandsOverWhereItStopped) {
    // The calls' steps before the last hand over no poses: the body falls asleep in the last step or in
    // one before it, as the call starts one step later or not.
    for (const int offset : {0, 1}) {
        orvel::PhysicsWorld physics(nullptr, nullptr);
        FallingBall ball;
        physics.dynamicsWorld()->addRigidBody(&ball.body);
        // Adding a body gives it the world's gravity, so this must come after addRigidBody.
        ball.body.setGravity(btVector3(0.0f, 0.0f, 0.0f));
        // Slow enough to fall asleep after Bullet's two seconds below its threshold.
        ball.body.setLinearVelocity(btVector3(0.05f, 0.0f, 0.0f));
        // Shifts how the steps pair up: with offset 0 the calls below cover steps 1-2, 3-4 and so
        // on, with offset 1 steps 2-3, 4-5. The step in which the ball falls asleep is thus the
        // last of a call in one case and the first in the other.
        physics.stepFixed(offset);
        constexpr int kCalls = 300;
        int call = 0;
        // Activity is looked at only between calls, so the poses are also compared after the call
        // in which the ball falls asleep. The limit ends the loop if it never does.
        for (; call < kCalls && ball.body.isActive(); ++call) {
            physics.stepFixed(2);
            ASSERT_EQ(ball.motion.pose.getOrigin(), ball.body.getWorldTransform().getOrigin())
                << "offset " << offset << ", call " << call;
        }
        EXPECT_LT(call, kCalls) << "the ball never fell asleep";
        physics.dynamicsWorld()->removeRigidBody(&ball.body);
    }
}
