#include "orvel/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btCollisionDispatcherMt.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolverMt.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorldMt.h>
#include <LinearMath/btTransformUtil.h>

#include <vector>

#include "orvel/physics/BulletDebugDraw.h"
#include "orvel/physics/BulletTaskScheduler.h"

namespace orvel {

namespace {

// A world that can hold back the poses of the steps before a call's last: only the last step's reach the
// game, and thousands of walking bodies would otherwise each have a pose worked out and handed over on
// every step. A body awake in a held step that falls asleep before the last one still gets its pose then
// (Bullet hands poses to awake bodies only), so that its entity stands where its body does.
template <class World>
class HeldPosesWorld final : public World {
public:
    using World::World;

    void holdPoses(bool held) { held_ = held; }

    void synchronizeMotionStates() override {
        if (held_) {
            if (this->m_synchronizeAllMotionStates) return;
            for (int i = 0; i < this->m_nonStaticRigidBodies.size(); ++i) {
                btRigidBody* body = this->m_nonStaticRigidBodies[i];
                if (body->isActive()) awakeWhileHeld_.push_back(body);
            }
            return;
        }
        World::synchronizeMotionStates();
        for (btRigidBody* body : awakeWhileHeld_) {
            if (body->isActive() || body->getMotionState() == nullptr) continue;
            // Its pose as the held step would have handed it over: a body that falls asleep stays where
            // that step left it, and the step's zero latency hands over the body's own transform, taken
            // through Bullet's integration (its rotation round a quaternion) by no time.
            btTransform pose;
            btTransformUtil::integrateTransform(body->getWorldTransform(), btVector3(0, 0, 0), btVector3(0, 0, 0), 0,
                                                pose);
            body->getMotionState()->setWorldTransform(pose);
        }
        awakeWhileHeld_.clear();
    }

private:
    bool held_ = false;
    std::vector<btRigidBody*> awakeWhileHeld_;
};

}  // namespace

bool PhysicsWorld::posesOfLastStepOnly_ = true;

PhysicsWorld::PhysicsWorld(std::shared_ptr<DebugLineRenderer> lines, std::shared_ptr<TaskScheduler> scheduler)
    : lines_(std::move(lines)) {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 4096;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
    info.m_customCollisionAlgorithmMaxElementSize = 0;
    info.m_useEpaPenetrationAlgorithm = 1;
    configuration_ = std::make_unique<btDefaultCollisionConfiguration>(info);

    if (scheduler) {
        bulletScheduler_ = std::make_unique<BulletTaskScheduler>(std::move(scheduler));
        btSetTaskScheduler(bulletScheduler_.get());
        dispatcher_ = std::make_unique<btCollisionDispatcherMt>(configuration_.get(), kDispatcherGrain);
    } else {
        dispatcher_ = std::make_unique<btCollisionDispatcher>(configuration_.get());
    }
    auto broadphase = std::make_unique<btDbvtBroadphase>();
    broadphase->setVelocityPrediction(kBroadphaseVelocityPrediction);
    broadphase_ = std::move(broadphase);
    if (bulletScheduler_) {
        // One sequential-impulse solver per thread that may run solver jobs.
        solverPool_ = std::make_unique<btConstraintSolverPoolMt>(bulletScheduler_->getMaxNumThreads());
        solver_ = std::make_unique<btSequentialImpulseConstraintSolverMt>();
        auto world = std::make_unique<HeldPosesWorld<btDiscreteDynamicsWorldMt>>(
            dispatcher_.get(), broadphase_.get(), solverPool_.get(), solver_.get(), configuration_.get());
        holdPoses_ = [world = world.get()](bool held) { world->holdPoses(held); };
        world_ = std::move(world);
    } else {
        solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
        auto world = std::make_unique<HeldPosesWorld<btDiscreteDynamicsWorld>>(dispatcher_.get(), broadphase_.get(),
                                                                               solver_.get(), configuration_.get());
        holdPoses_ = [world = world.get()](bool held) { world->holdPoses(held); };
        world_ = std::move(world);
    }
    world_->setGravity(btVector3(0, kGravityY, 0));
    // Only what can move gets its bounds updated each step: a sleeping or static object's stay as they
    // were (an object moved from outside is woken, see RigidBodyComponentManager::syncBeforeStep), and
    // thousands of standing soldiers asleep would otherwise cost a bounds update each.
    world_->setForceUpdateAllAabbs(false);
    if (lines_) {
        debugDraw_ = std::make_unique<BulletDebugDraw>(lines_);
        world_->setDebugDrawer(debugDraw_.get());
        debugDraw_->setDebugMode(0);
    }
}

PhysicsWorld::~PhysicsWorld() {
    world_->setDebugDrawer(nullptr);
    // Another world may have registered its own scheduler since, and that one must stay in place.
    if (bulletScheduler_ && btGetTaskScheduler() == bulletScheduler_.get()) {
        btSetTaskScheduler(nullptr);
    }
    // The world goes first because it holds raw pointers to the parts below and uses the
    // broadphase and dispatcher while being destroyed. Collision objects still in it must be alive
    // here, since Bullet visits them to release their proxies.
    world_.reset();
    solver_.reset();
    solverPool_.reset();
    broadphase_.reset();
    dispatcher_.reset();
    bulletScheduler_.reset();
    debugDraw_.reset();
    configuration_.reset();
    lines_.reset();
}

// At most two steps of 1/60 s run per call, and further whole steps are dropped. Starting with no
// carried time, 0.06 s holds three steps: two run, one is lost, and the remaining 0.01 s carries
// over.
void PhysicsWorld::step(float seconds) { world_->stepSimulation(seconds, kMaxSubSteps, kFixedTimeStep); }

void PhysicsWorld::stepFixed(int steps) {
    // No sub-steps asked for: Bullet then takes the time given as one step, keeps no remainder and,
    // its motion state latency on, reports the step's own poses.
    for (int i = 0; i < steps; ++i) {
        holdPoses_(posesOfLastStepOnly_ && i + 1 < steps);
        world_->stepSimulation(kFixedTimeStep, 0, kFixedTimeStep);
    }
    holdPoses_(false);
}

RayHit PhysicsWorld::rayTest(const glm::vec3& from, const glm::vec3& to, int16_t mask) const {
    const btVector3 btFrom(from.x, from.y, from.z);
    const btVector3 btTo(to.x, to.y, to.z);
    btCollisionWorld::ClosestRayResultCallback callback(btFrom, btTo);
    callback.m_collisionFilterGroup = 1;
    // Sign extension turns a mask of -1 into all 32 bits, so it matches any group. The object's
    // own mask must still include group 1.
    callback.m_collisionFilterMask = static_cast<int>(mask);
    world_->rayTest(btFrom, btTo, callback);
    if (!callback.hasHit()) {
        // On a miss the point is the origin, so callers must check hit first.
        return {};
    }
    // The fraction runs from 0 at the start to 1 at the end of the ray.
    const btVector3 point = btFrom.lerp(btTo, callback.m_closestHitFraction);
    return RayHit{glm::vec3(point.x(), point.y(), point.z()), true};
}

void PhysicsWorld::restart() {
    struct Entry {
        btCollisionObject* object;
        int group;
        int mask;
    };
    std::vector<Entry> entries;
    btCollisionObjectArray& objects = world_->getCollisionObjectArray();
    entries.reserve(size_t(objects.size()));
    for (int i = 0; i < objects.size(); ++i) {
        const btBroadphaseProxy* proxy = objects[i]->getBroadphaseHandle();
        entries.push_back({objects[i], proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask});
    }
    // From the back: each removal then takes the last of the world's array, and moves nothing.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (btRigidBody* body = btRigidBody::upcast(entry->object)) {
            world_->removeRigidBody(body);
        } else {
            world_->removeCollisionObject(entry->object);
        }
    }
    broadphase_->resetPool(dispatcher_.get());
    for (const Entry& entry : entries) {
        entry.object->setActivationState(ACTIVE_TAG);
        entry.object->setDeactivationTime(0.0f);
        if (btRigidBody* body = btRigidBody::upcast(entry.object)) {
            world_->addRigidBody(body, entry.group, entry.mask);
        } else {
            world_->addCollisionObject(entry.object, entry.group, entry.mask);
        }
    }
}

void PhysicsWorld::debugDraw() {
    if (!debugDraw_) {
        return;
    }
    // Bullet's draw calls overwrite the shared renderer's colour, so it is saved here and put back
    // afterwards.
    const uint32_t color = lines_->getColor();
    world_->debugDrawWorld();
    lines_->setColor(color);
}

bool PhysicsWorld::bodiesAtRest() const {
    for (int i = 0; i < world_->getNumCollisionObjects(); ++i) {
        const btCollisionObject* object = world_->getCollisionObjectArray()[i];
        // Only objects flagged static are skipped, so an awake kinematic object also counts as
        // movement. An empty world is at rest.
        if (!object->isStaticObject() && object->isActive()) return false;
    }
    return true;
}

}  // namespace orvel
