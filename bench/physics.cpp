// 1,000 capsules dropped on a static plane: the engine's synchronisation against Bullet's step.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>
#include <thread>

#include "halvo/ecs/RigidBodyComponentManager.h"
#include "orvel/core/Timer.h"

using namespace halvo;

namespace {

struct CapsuleRain {
    std::shared_ptr<orvel::TaskScheduler> scheduler;
    std::shared_ptr<orvel::PhysicsWorld> physics;
    std::shared_ptr<EntityManager> entities = std::make_shared<EntityManager>();
    std::shared_ptr<TransformComponentManager> transforms = std::make_shared<TransformComponentManager>();
    std::shared_ptr<RigidBodyComponentManager> bodies;
    std::shared_ptr<CollisionShapeManager> shapes = std::make_shared<CollisionShapeManager>();
    std::vector<Entity> owners;
    std::vector<std::shared_ptr<TransformImpl>> transformComponents;
    std::vector<std::shared_ptr<RigidBodyImpl>> bodyComponents;

    CapsuleRain() {
        const unsigned hardware = std::thread::hardware_concurrency();
        scheduler = std::make_shared<orvel::TaskScheduler>(hardware > 1 ? hardware - 1 : 1);
        physics = std::make_shared<orvel::PhysicsWorld>(nullptr, scheduler);
        bodies = std::make_shared<RigidBodyComponentManager>(physics);
        entities->registerComponentManager(typeid(TransformComponentManager), transforms);
        entities->registerComponentManager(typeid(RigidBodyComponentManager), bodies);
        CollisionShapeLoadData plane;
        plane.kind = int32_t(CollisionShapeKind::StaticPlane);
        plane.values = {0, 1, 0, 0};
        add(glm::mat4(1.0f), shapes->getShape(plane), 0.0f);
        auto capsule = shapes->getCapsule(0.25f, 1.2f);
        for (int i = 0; i < 1000; ++i) {
            const float x = float(i % 32) * 0.8f, z = float(i / 32) * 0.8f, y = 2.0f + float(i % 7) * 0.5f;
            add(glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)), capsule, 70.0f);
        }
    }

    void add(const glm::mat4& pose, CollisionShapeResource shape, float mass) {
        owners.push_back(entities->createEntity());
        transformComponents.push_back(transforms->create(owners.back().get(), pose));
        bodyComponents.push_back(bodies->create(owners.back().get(), shape, mass, glm::vec3(0, 0.85f, 0)));
    }
};

}  // namespace

static void CapsulesOnAPlane(benchmark::State& state) {
    CapsuleRain rain;
    int64_t beforeTicks = 0, afterTicks = 0, stepTicks = 0;
    for (auto _ : state) {
        const int64_t t0 = orvel::hpCounter();
        rain.bodies->syncBeforeStep(rain.transforms->changedEntities());
        const int64_t t1 = orvel::hpCounter();
        rain.physics->step(1.0f / 60.0f);
        const int64_t t2 = orvel::hpCounter();
        rain.bodies->syncAfterStep();
        const int64_t t3 = orvel::hpCounter();
        rain.transforms->clearChanged();
        beforeTicks += t1 - t0;
        stepTicks += t2 - t1;
        afterTicks += t3 - t2;
    }
    const double frames = double(state.iterations());
    const double toUs = 1e6 / double(orvel::hpFrequency());
    state.counters["syncBefore_us"] = double(beforeTicks) * toUs / frames;
    state.counters["step_us"] = double(stepTicks) * toUs / frames;
    state.counters["syncAfter_us"] = double(afterTicks) * toUs / frames;
    state.counters["syncs_share_of_step"] = double(beforeTicks + afterTicks) / double(stepTicks);
}
BENCHMARK(CapsulesOnAPlane)->Unit(benchmark::kMillisecond)->Iterations(120);
