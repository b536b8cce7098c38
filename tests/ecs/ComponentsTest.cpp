/*
 * Checks the component managers for transforms, logic callbacks and render cameras. A manager
 * keeps its components in packed arrays addressed by 16-bit handles, and creating one for an
 * entity returns a shared pointer whose release frees the slot. Many tests therefore drop such a
 * pointer and then look at the manager's state: counts, handle lookup, reset slots, the set of
 * changed entities. The order of creation matters throughout, because handles are given out from 0
 * upwards and a freed one is reused first. The logic tests also count scheduler tasks through the
 * profiler.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <glm/gtc/matrix_transform.hpp>
#include <set>
#include <thread>

#include "halvo/ecs/LogicComponentManager.h"
#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/view/RenderCameraComponentManager.h"
#include "orvel/core/Profiler.h"

using namespace halvo;

namespace {

// An entity manager with a transform manager registered under its type, which is what getComponent
// looks it up by. The camera manager is left out, and one test relies on that.
struct World {
    std::shared_ptr<EntityManager> entities = std::make_shared<EntityManager>();
    std::shared_ptr<TransformComponentManager> transforms = std::make_shared<TransformComponentManager>();

    World() { entities->registerComponentManager(typeid(TransformComponentManager), transforms); }
};

glm::mat4 translation(float x, float y, float z) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)); }

}  // namespace

TEST(ComponentManager, HandlesAreReusedAfterSwapRemove) {
    World w;
    Entity e0 = w.entities->createEntity(), e1 = w.entities->createEntity(), e2 = w.entities->createEntity();
    auto c0 = w.transforms->create(e0.get(), glm::mat4(1.0f));
    auto c1 = w.transforms->create(e1.get(), glm::mat4(1.0f));
    EXPECT_EQ(c0->handle, 0);
    EXPECT_EQ(c1->handle, 1);
    // Dropping the only pointer destroys the component. The last one, handle 1, moves into
    // position 0 but keeps its handle, and handle 0 becomes free.
    c0.reset();
    ASSERT_EQ(w.transforms->count(), 1);
    EXPECT_EQ(w.transforms->handleAt(0), 1);
    EXPECT_EQ(w.transforms->handleOf(e0->id), orvel::kInvalidHandle);
    auto c2 = w.transforms->create(e2.get(), glm::mat4(1.0f));
    // The new component takes the freed handle 0, not a fresh 2, while e1 keeps the handle it had.
    EXPECT_EQ(c2->handle, 0);
    EXPECT_EQ(w.transforms->handleOf(e2->id), 0);
    EXPECT_EQ(w.transforms->handleOf(e1->id), 1);
}

TEST(ComponentManager, SecondComponentForAnEntityFailsWithoutSideEffects) {
    World w;
    Entity e = w.entities->createEntity();
    auto first = w.transforms->create(e.get(), translation(1, 2, 3));
    // Empties the set that the first create filled, so anything found in it later would come from
    // the refused one.
    w.transforms->clearChanged();
    auto second = w.transforms->create(e.get(), translation(4, 5, 6));
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(w.transforms->count(), 1);
    // Column 3 of a glm matrix holds the translation, so this shows that the first component's
    // matrix was not overwritten by (4, 5, 6).
    EXPECT_EQ((*first->getWorldMatrix())[3], glm::vec4(1, 2, 3, 1));
    EXPECT_TRUE(w.transforms->changedEntities().empty());
    EXPECT_EQ(w.transforms->handleOf(e->id), first->handle);
}

TEST(ComponentManager, FullManagerFailsWithoutTouchingOthers) {
    auto entities = std::make_shared<EntityManager>();
    auto cameras = std::make_shared<RenderCameraComponentManager>();
    std::vector<Entity> owners;
    std::vector<std::shared_ptr<RenderCameraImpl>> alive;
    // 65534 components are the most a manager takes; the create after them has to return null.
    for (int i = 0; i < 65534; ++i) {
        owners.push_back(entities->createEntity());
        alive.push_back(cameras->create(owners.back().get(), 60.0f, 1.0f, 0.1f, 100.0f));
        ASSERT_NE(alive.back(), nullptr) << i;
    }
    // A recognisable matrix in one slot, and the array size noted below, show whether the refused
    // create wrote or grew anything.
    alive[7]->setViewMatrix(translation(7, 7, 7));
    const size_t size = cameras->arraySize();
    Entity extra = entities->createEntity();
    EXPECT_EQ(cameras->create(extra.get(), 60.0f, 1.0f, 0.1f, 100.0f), nullptr);
    EXPECT_EQ(cameras->count(), 65534);
    EXPECT_EQ(cameras->arraySize(), size);
    EXPECT_EQ((*alive[7]->getViewMatrix())[3], glm::vec4(7, 7, 7, 1));
    EXPECT_EQ(cameras->handleOf(extra->id), orvel::kInvalidHandle);
}

TEST(ComponentManager, ManagerOutlivesItsOwnerWhileComponentsLive) {
    World w;
    Entity e = w.entities->createEntity();
    auto c = w.transforms->create(e.get(), glm::mat4(1.0f));
    std::weak_ptr<TransformComponentManager> weak = w.transforms;
    // Registering null drops the registry's reference and the next line drops the test's own,
    // which leaves the component as the one thing that keeps the manager alive.
    w.entities->registerComponentManager(typeid(TransformComponentManager), nullptr);
    w.transforms.reset();
    EXPECT_FALSE(weak.expired());
    // A write after the owner has let go must still reach valid arrays, since the component works
    // through its manager.
    c->setLocalMatrix(translation(1, 0, 0));
    // This was the last reference, so the manager goes together with the component.
    c.reset();
    EXPECT_TRUE(weak.expired());
}

// A game object may release its entity and its components together, in either order.
TEST(ComponentManager, AComponentMayOutliveItsEntity) {
    World w;
    Entity e = w.entities->createEntity();
    // Copied now, because the entity is gone by the time the id is looked up.
    const EntityId id = e->id;
    auto c = w.transforms->create(e.get(), glm::mat4(1.0f));
    // The entity goes first, so releasing the component afterwards must clear its id from the map
    // without touching the dead entity.
    e.reset();
    c.reset();
    EXPECT_EQ(w.transforms->count(), 0);
    EXPECT_EQ(w.transforms->handleOf(id), orvel::kInvalidHandle);
    // The freed handle goes to a new owner; the dead entity's id does not map to it.
    Entity next = w.entities->createEntity();
    auto reused = w.transforms->create(next.get(), glm::mat4(1.0f));
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(w.transforms->handleOf(next->id), reused->handle);
    EXPECT_EQ(w.transforms->handleOf(id), orvel::kInvalidHandle);
}

TEST(ComponentManager, GetComponentThroughTheRegistry) {
    World w;
    Entity e = w.entities->createEntity();
    Entity other = w.entities->createEntity();
    auto c = w.transforms->create(e.get(), glm::mat4(1.0f));
    EXPECT_EQ(TransformComponentManager::getComponent<TransformComponentManager>(e.get()), c);
    // Null stands for both kinds of absence: the entity has no such component, or, as below, no
    // manager of that type is registered.
    EXPECT_EQ(TransformComponentManager::getComponent<TransformComponentManager>(other.get()), nullptr);
    EXPECT_EQ(TransformComponentManager::getComponent<RenderCameraComponentManager>(e.get()), nullptr)
        << "not registered";
}

TEST(Transform, WorldLocalAndTheChangedSet) {
    World w;
    Entity a = w.entities->createEntity(), b = w.entities->createEntity();
    auto ta = w.transforms->create(a.get(), translation(1, 0, 0));
    // A created transform starts with its local and world matrices equal, and counts as changed.
    EXPECT_EQ(*ta->getWorldMatrix(), *ta->getLocalMatrix());
    EXPECT_TRUE(w.transforms->changedEntities().contains(a->id));
    w.transforms->clearChanged();
    EXPECT_TRUE(w.transforms->changedEntities().empty());

    auto tb = w.transforms->create(b.get(), glm::mat4(1.0f));
    // Writing the world matrix leaves the local one alone, but writing the local matrix further
    // down replaces the world one.
    ta->setWorldMatrix(translation(5, 0, 0));
    EXPECT_EQ(*ta->getLocalMatrix(), translation(1, 0, 0)) << "world writes leave the local matrix";
    ta->setLocalMatrix(translation(2, 0, 0));
    EXPECT_EQ(*ta->getWorldMatrix(), translation(2, 0, 0));
    ta->setWorldMatrix(translation(3, 0, 0));
    const auto& changed = w.transforms->changedEntities();
    // Entity a was written three times and b merely created, yet each id appears once, the lower
    // id first.
    EXPECT_EQ(std::vector<EntityId>(changed.begin(), changed.end()), (std::vector<EntityId>{a->id, b->id}))
        << "unique and ascending";
}

TEST(Transform, DestroyedHandleReusedInTheSameFrameTracksTheNewOwner) {
    World w;
    Entity a = w.entities->createEntity(), b = w.entities->createEntity();
    auto ta = w.transforms->create(a.get(), glm::mat4(1.0f));
    w.transforms->clearChanged();
    // Marks a as changed and then destroys its transform in the same frame, so that b takes over
    // handle 0. The set has to hold both entities, which a record kept by handle alone could not
    // tell apart.
    ta->setLocalMatrix(translation(1, 0, 0));
    ta.reset();
    auto tb = w.transforms->create(b.get(), glm::mat4(1.0f));
    ASSERT_EQ(tb->handle, 0);
    tb->setLocalMatrix(translation(2, 0, 0));
    const auto& changed = w.transforms->changedEntities();
    EXPECT_EQ(std::vector<EntityId>(changed.begin(), changed.end()), (std::vector<EntityId>{a->id, b->id}));
    w.transforms->clearChanged();
    // After a clear, the reused handle must report its new owner b and nothing of a.
    tb->setLocalMatrix(translation(3, 0, 0));
    EXPECT_EQ(w.transforms->changedEntities().size(), 1u);
}

TEST(Transform, The513thTransformGrowsArraysTo1024) {
    World w;
    std::vector<Entity> entities;
    std::vector<std::shared_ptr<TransformImpl>> transforms;
    for (int i = 0; i < 513; ++i) {
        entities.push_back(w.entities->createEntity());
        transforms.push_back(w.transforms->create(entities.back().get(), glm::mat4(1.0f)));
        // The arrays start with 512 slots, and the 513th component (i = 512) doubles them.
        EXPECT_EQ(w.transforms->arraySize(), i < 512 ? 512u : 1024u);
    }
    // Handles were given out in order, so transforms[3] has handle 3, which the two checks below
    // look at directly.
    transforms[3].reset();
    EXPECT_EQ(*w.transforms->worldMatrix(3), glm::mat4(0.0f)) << "destroyed slot is zeroed";
    EXPECT_EQ(w.transforms->parentOf(3), orvel::kInvalidHandle);
}

namespace {

// A logic manager with the scheduler it hands its chunks to. Entities serve here just as owners of
// components, so the manager is not registered with them.
struct LogicWorld {
    std::shared_ptr<orvel::TaskScheduler> scheduler = std::make_shared<orvel::TaskScheduler>(2);
    std::shared_ptr<EntityManager> entities = std::make_shared<EntityManager>();
    std::shared_ptr<PrePhysicsLogicComponentManager> logic =
        std::make_shared<PrePhysicsLogicComponentManager>(scheduler);
};

// Counts tasks that reach the scheduler by wrapping it: the number of submits equals the number of
// times the pending count rose, seen through the profiler's task samples.
}  // namespace

TEST(Logic, RunCallsEveryCallbackOnceAndChunksByGrain) {
    struct Case {
        int components;
        uint16_t grain;
        bool inlineOnly;
    };
    // Up to one grain of components runs on the calling thread without any task: 0 and 32 at grain
    // 32. Beyond that each chunk is a task: 33 at grain 32 gives 2, 100 at grain 32 gives 4, and
    // 1000 at grain 7 gives 143.
    const Case cases[] = {{0, 32, true}, {32, 32, true}, {33, 32, false}, {100, 32, false}, {1000, 7, false}};
    for (const Case& c : cases) {
        LogicWorld w;
        std::vector<Entity> owners;
        std::vector<std::shared_ptr<LogicImpl<PrePhysicsLogicComponentManager>>> components;
        // Sized once and not resized, since atomics cannot be moved and the callbacks hold
        // references to both vectors. Each callback writes its own element of threads, so that
        // vector needs no lock.
        std::vector<std::atomic<int>> calls(c.components);
        std::vector<std::thread::id> threads(c.components);
        for (int i = 0; i < c.components; ++i) {
            calls[i] = 0;
            owners.push_back(w.entities->createEntity());
            components.push_back(w.logic->create(owners.back().get(), [&calls, &threads, i] {
                ++calls[i];
                threads[i] = std::this_thread::get_id();
            }));
        }
        // The profiler exists just around the run, so the sample count belongs to this case alone.
        // It is destroyed before the assertions, because a failed ASSERT leaves the test at once.
        orvel::profiler::create();
        w.logic->run(c.grain);
        const uint64_t tasks = orvel::profiler::sampleCount("orvel_process_task");
        orvel::profiler::destroy();
        for (int i = 0; i < c.components; ++i) ASSERT_EQ(calls[i].load(), 1) << c.components << " / " << i;
        // Division rounded up: (33 + 32 - 1) / 32 = 2.
        const uint64_t expectedTasks = c.inlineOnly ? 0 : (c.components + c.grain - 1) / c.grain;
        EXPECT_EQ(tasks, expectedTasks) << c.components << " components, grain " << c.grain;
        if (c.inlineOnly) {
            for (int i = 0; i < c.components; ++i) EXPECT_EQ(threads[i], std::this_thread::get_id());
        }
    }
}

TEST(Logic, AComponentWithoutACallbackIsRefused) {
    LogicWorld w;
    Entity e = w.entities->createEntity();
    EXPECT_EQ(w.logic->create(e.get(), LogicCallback()), nullptr);
    // The general creator interface has no way to pass a callback, so a create through it has to
    // be refused as well.
    EXPECT_EQ(static_cast<ComponentCreator<LogicImpl<PrePhysicsLogicComponentManager>>&>(*w.logic).create(e.get()),
              nullptr);
    EXPECT_EQ(w.logic->count(), 0);
    // Enough components for the run to go through the scheduler.
    std::vector<Entity> owners;
    std::vector<std::shared_ptr<LogicImpl<PrePhysicsLogicComponentManager>>> components;
    std::atomic<int> calls{0};
    for (int i = 0; i < 8; ++i) {
        owners.push_back(w.entities->createEntity());
        components.push_back(w.logic->create(owners.back().get(), [&calls] { ++calls; }));
    }
    // A grain of 1 puts each of the eight components in a chunk of its own. Eight calls show that
    // the two refused creates left nothing behind for the run to pick up.
    w.logic->run(1);
    EXPECT_EQ(calls.load(), 8);
}

TEST(Logic, DestroyedCallbackIsReleasedAtOnceAndNotCalled) {
    LogicWorld w;
    Entity e = w.entities->createEntity();
    // The callback captures a copy of the token. Once the local pointer is reset, the stored
    // callback is its sole holder, so the weak pointer tells when the callback itself is
    // destroyed.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> weak = token;
    int calls = 0;
    auto component = w.logic->create(e.get(), [token, &calls] { ++calls; });
    token.reset();
    // One component is within the grain of 32 and runs on this thread, so a plain int is enough
    // for the count.
    w.logic->run(32);
    EXPECT_EQ(calls, 1);
    component.reset();
    EXPECT_TRUE(weak.expired());
    // A run with no components left must do nothing.
    w.logic->run(32);
    EXPECT_EQ(calls, 1);
}

// At a grain of 65533 the run has two chunks, 65533 components and then 1. A 16-bit chunk start
// would step from 65533 to 131066, which wraps to 65530, still below the count of 65534, and the
// loop would go on. The test ends, with the right number of calls, only if the step does not wrap
// that way.
TEST(Logic, RunNearCapacityEndsItsChunkLoop) {
    LogicWorld w;
    std::vector<Entity> owners;
    std::vector<std::shared_ptr<LogicImpl<PrePhysicsLogicComponentManager>>> components;
    std::atomic<int> calls{0};
    for (int i = 0; i < 65534; ++i) {
        owners.push_back(w.entities->createEntity());
        components.push_back(w.logic->create(owners.back().get(), [&calls] { ++calls; }));
    }
    w.logic->run(65533);
    EXPECT_EQ(calls.load(), 65534);
}

TEST(RenderCamera, ProjectionMatrices) {
    auto entities = std::make_shared<EntityManager>();
    auto cameras = std::make_shared<RenderCameraComponentManager>();
    Entity e1 = entities->createEntity(), e2 = entities->createEntity();
    // A 90 degree view at aspect 1 gives a scale of 1 / tan(45) = 1. With near 1 and far 3 the
    // depth terms are (3 + 1) / (3 - 1) = 2 and -2 * 3 * 1 / (3 - 1) = -3. So z = 1 maps to (2 -
    // 3) / 1 = -1 and z = 3 to (6 - 3) / 3 = 1: depth runs from -1 to 1, with the camera looking
    // along +z.
    auto perspective = cameras->create(e1.get(), 90.0f, 1.0f, 1.0f, 3.0f);
    const glm::mat4& p = *perspective->getProjectionMatrix();
    EXPECT_FLOAT_EQ(p[0][0], 1.0f);
    EXPECT_FLOAT_EQ(p[1][1], 1.0f);
    EXPECT_FLOAT_EQ(p[2][2], 2.0f);
    EXPECT_FLOAT_EQ(p[3][2], -3.0f);
    EXPECT_FLOAT_EQ(p[2][3], 1.0f);
    EXPECT_FLOAT_EQ(p[3][3], 0.0f);

    // The overload with six numbers makes an orthographic camera. Depth 0 to 1 becomes -1 to 1,
    // hence scale 2 and offset -1, and x and y stay as they are.
    auto ortho = cameras->create(e2.get(), -1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f);
    glm::mat4 expected(1.0f);
    expected[2][2] = 2.0f;
    expected[3][2] = -1.0f;
    EXPECT_EQ(*ortho->getProjectionMatrix(), expected);

    EXPECT_FALSE(cameras->isProjectionDirty(perspective->handle));
    // Setting a parameter just marks the projection dirty. The next read computes it, here 1 / 2 =
    // 0.5 for the doubled aspect ratio, and clears the mark.
    perspective->setAspectRatio(2.0f);
    EXPECT_TRUE(cameras->isProjectionDirty(perspective->handle));
    EXPECT_FLOAT_EQ((*perspective->getProjectionMatrix())[0][0], 0.5f);
    EXPECT_FALSE(cameras->isProjectionDirty(perspective->handle));
}

TEST(RenderCamera, ScreenRayThroughTheCentreFollowsTheViewDirection) {
    auto entities = std::make_shared<EntityManager>();
    auto cameras = std::make_shared<RenderCameraComponentManager>();
    Entity e = entities->createEntity();
    auto camera = cameras->create(e.get(), 60.0f, 16.0f / 9.0f, 0.1f, 1000.0f);
    struct Case {
        float length;
        float expected;
    };
    // A length of zero or less is replaced by 1, so the ray keeps a direction.
    for (Case c : {Case{1000.0f, 1000.0f}, Case{0.0f, 1.0f}, Case{-5.0f, 1.0f}}) {
        Ray ray = camera->screenRay({0.5f, 0.5f}, c.length);
        EXPECT_NEAR(ray.start.x, 0.0f, 1e-5f);
        EXPECT_NEAR(ray.start.y, 0.0f, 1e-5f);
        // The start is the point at depth 0 of the clip range: 2nf / (f + n) in front of the eye.
        EXPECT_NEAR(ray.start.z, 2.0f * 0.1f * 1000.0f / 1000.1f, 1e-4f);
        // The tolerance grows with the length: 1 for a ray of 1000, a thousandth for a ray of 1.
        EXPECT_NEAR(glm::length(ray.end - ray.start), c.expected, 1e-3f * c.expected);
        EXPECT_NEAR(ray.end.x, 0.0f, 1e-3f);
        EXPECT_GT(ray.end.z, ray.start.z) << "looks along +z";
    }
    // Top-left of the window points up and to the left.
    Ray corner = camera->screenRay({0.0f, 0.0f}, 10.0f);
    EXPECT_LT(corner.end.x, 0.0f);
    EXPECT_GT(corner.end.y, 0.0f);
    // A camera moved to x = 5 casts from there.
    camera->setViewMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(-5, 0, 0)));
    // The view matrix takes world to camera space, so a translation by -5 in it means a camera at
    // +5.
    EXPECT_NEAR(camera->screenRay({0.5f, 0.5f}, 1.0f).start.x, 5.0f, 1e-4f);
}

TEST(RenderCamera, NinthCameraGrowsArraysTo16AndDestroyResets) {
    auto entities = std::make_shared<EntityManager>();
    auto cameras = std::make_shared<RenderCameraComponentManager>();
    std::vector<Entity> owners;
    std::vector<std::shared_ptr<RenderCameraImpl>> alive;
    for (int i = 0; i < 9; ++i) {
        owners.push_back(entities->createEntity());
        alive.push_back(cameras->create(owners.back().get(), 60.0f, 1.0f, 0.1f, 10.0f));
        // Camera arrays start at 8 slots and double, so the ninth camera (i = 8) brings them to
        // 16.
        EXPECT_EQ(cameras->arraySize(), i < 8 ? 8u : 16u);
    }
    alive[2]->setViewMatrix(glm::mat4(2.0f));
    // Computes the projection to clear its dirty mark, so the mark found after the release must
    // come from the reset of the slot.
    alive[2]->getProjectionMatrix();
    // Noted before the release, as the component that knows its handle is gone afterwards.
    const uint16_t handle = alive[2]->handle;
    alive[2].reset();
    // A released camera slot returns to an identity view, a dirty projection and zeroed
    // parameters, where a released transform slot has its world matrix zeroed.
    EXPECT_EQ(*cameras->viewMatrix(handle), glm::mat4(1.0f));
    EXPECT_TRUE(cameras->isProjectionDirty(handle));
    EXPECT_EQ(cameras->params(handle).farPlane, 0.0f);
}
