// Game objects' lifetime: an object enters the world only once fully built, and a retirement on the
// application thread never races a script handle let go on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "halvo/ecs/EntityManager.h"
#include "halvo/ecs/RigidBodyComponentManager.h"
#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/game/EngineContext.h"
#include "halvo/resources/CollisionShapeManager.h"
#include "halvo/script/ScriptingModule.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"
#include "support/GameOnNullKit.h"

using testsupport::GameOnNullKit;
using namespace halvo;

namespace {

constexpr const char* kEmptyMission = "void LoadMission() {}\n";

// A kind of unit whose constructor fails once the unit's own parts (entity, transform, body) exist.
class UnitThatFailsToBuild final : public Unit {
public:
    explicit UnitThatFailsToBuild(GameWorld* world)
        : Unit(world, world->services().collisionShapes->getCapsule(Human::kCapsuleRadius, Human::kCapsuleHeight),
               nullptr, Human::kCenterOfMassOffset, GoodGuys) {
        throw std::runtime_error("the unit could not be built");
    }
};

TEST(GameObject, AnObjectWhoseConstructorThrowsLeavesNothingInTheWorld) {
    GameOnNullKit game(kEmptyMission);
    GameWorld& world = game.game().world();
    EngineContext& engine = game.engine();
    const uint32_t transforms = engine.transforms()->count();
    const uint32_t bodies = engine.rigidBodies()->count();
    EXPECT_THROW(GameObject::create<UnitThatFailsToBuild>(&world), std::runtime_error);
    EXPECT_EQ(world.objectCount(), 0u);
    EXPECT_EQ(engine.transforms()->count(), transforms) << "the parts went with the object";
    EXPECT_EQ(engine.rigidBodies()->count(), bodies);
    world.clear();  // walks the world's objects: a dangling one is a use after free
    game.frames(2);
}

// Trees held by a module's global array; the array is let go on another thread while the application
// thread clears the world, as a script rebuild on the loader thread lets go of the old globals while
// "Reload mission" retires the same objects. Each object is freed exactly once, by whoever lets go
// last, and never while it is being retired (ThreadSanitizer and AddressSanitizer see it otherwise).
TEST(GameObjectConcurrent, HandlesLetGoOnAnotherThreadDuringAClearFreeEachObjectOnce) {
    constexpr int kRounds = 8;
    constexpr int kTrees = 400;
    GameOnNullKit game(kEmptyMission);
    GameWorld& world = game.game().world();
    ScriptingModule module(game.engine().scriptEngine(), "held");
    module.addSection("held",
                      "array<Animal@> held;\n"
                      "void make() { for (int i = 0; i < " +
                          std::to_string(kTrees) +
                          "; ++i) held.insertLast(Animal()); }\n"
                          "void drop() { held.resize(0); }\n");
    ASSERT_TRUE(module.build());
    for (int round = 0; round < kRounds; ++round) {
        module.callFunction("make");
        ASSERT_EQ(world.objectCount(), kTrees);
        std::atomic<bool> go{false};
        std::thread other([&] {
            while (!go.load()) std::this_thread::yield();
            module.callFunction("drop");
        });
        go.store(true);
        world.clear();
        other.join();
        EXPECT_EQ(world.objectCount(), 0u);
    }
    game.frames(2);
}

}  // namespace
