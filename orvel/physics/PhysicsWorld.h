#pragma once

#include <btBulletDynamicsCommon.h>
#include <functional>
#include <glm/vec3.hpp>
#include <memory>

#include "orvel/core/TaskScheduler.h"
#include "orvel/render/DebugLineRenderer.h"

class btConstraintSolverPoolMt;

namespace orvel {

class BulletDebugDraw;
class BulletTaskScheduler;

struct RayHit {
    glm::vec3 point{0.0f};
    bool hit = false;
};

// The Bullet dynamics world. With a task scheduler it uses Bullet's multi-threaded classes on top of
// the engine's workers; without one, the plain ones.
class PhysicsWorld {
public:
    static constexpr float kFixedTimeStep = 1.0f / 60.0f;
    static constexpr int kMaxSubSteps = 2;
    static constexpr int kDispatcherGrain = 40;
    static constexpr float kGravityY = -9.86f;
    // How far ahead a moving body's bounds in the broadphase reach the way it moves, in halves of its
    // last step's move: a walking soldier's bounds then hold it for several steps instead of being moved
    // (and looked up in the broadphase's trees again, among thousands of close neighbours) every few
    // steps. Two steps' move ahead saves more than one did (bench/large_battle.cpp); more saves no more.
    static constexpr float kBroadphaseVelocityPrediction = 4.0f;

    PhysicsWorld(std::shared_ptr<DebugLineRenderer> lines, std::shared_ptr<TaskScheduler> scheduler);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    btDiscreteDynamicsWorld* dynamicsWorld() const { return world_.get(); }
    BulletTaskScheduler* taskScheduler() const { return bulletScheduler_.get(); }

    // Advances by `seconds` in fixed sub-steps of kFixedTimeStep (at most kMaxSubSteps; Bullet keeps the
    // remainder for the next call and hands the motion states poses interpolated by it).
    void step(float seconds);
    // Exactly `steps` steps of kFixedTimeStep, with nothing carried from one call to the next, and the
    // motion states given the poses the last step reached (only those: the steps before it hand over
    // none): the same calls always simulate the same.
    void stepFixed(int steps);
    // Off: every one of stepFixed's steps hands its poses over, as before (for the comparison in one
    // process). Application thread only.
    static void setPosesOfLastStepOnly(bool on) { posesOfLastStepOnly_ = on; }
    // Closest hit with filter group 1 and the given mask (sign-extended).
    RayHit rayTest(const glm::vec3& from, const glm::vec3& to, int16_t mask) const;
    // Takes every collision object out of the world and puts it back, in the order the world holds them
    // and with its own collision filter, into a broadphase started over: what the world kept from its
    // past (the pairs and their order, the contact manifolds and their warm starting, the broadphase's
    // tree and its ids, the bodies' sleeping timers) goes, so that two worlds that held the same objects
    // in the same order simulate the same from here on.
    void restart();
    // Whether no body that can move is awake: the world has settled.
    bool bodiesAtRest() const;
    void debugDraw();

private:
    std::shared_ptr<DebugLineRenderer> lines_;
    std::unique_ptr<btDefaultCollisionConfiguration> configuration_;
    std::unique_ptr<BulletDebugDraw> debugDraw_;
    std::unique_ptr<BulletTaskScheduler> bulletScheduler_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btConstraintSolverPoolMt> solverPool_;
    std::unique_ptr<btConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    std::function<void(bool)> holdPoses_;
    static bool posesOfLastStepOnly_;
};

}  // namespace orvel
