// 1,000 capsules dropped on a static plane: the engine's synchronisation against Bullet's step.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>
#include <thread>

#include "halvo/ecs/RigidBodyComponentManager.h"
#include "orvel/core/Timer.h"
#include "support/PhysicsPipeline.h"

using namespace halvo;

namespace {

// The constructor builds the whole scene, so the timed loop steps the same bodies from start to
// end; the plane goes in first and the capsules drop towards it.
struct CapsuleRain : testsupport::PhysicsPipeline {
    // The capsule's radius plus half its straight part, 0.25 + 1.2 / 2 = 0.85; change it together
    // with the numbers given to getCapsule.
    static constexpr glm::vec3 kCentreOfMass{0.0f, 0.85f, 0.0f};
    std::vector<Object> objects;

    CapsuleRain() : PhysicsPipeline(workerCount()) {
        CollisionShapeLoadData plane;
        plane.kind = int32_t(CollisionShapeKind::StaticPlane);
        plane.values = {0, 1, 0, 0};
        objects.push_back(add(glm::mat4(1.0f), shapes->getShape(plane), 0.0f, kCentreOfMass));
        auto capsule = shapes->getCapsule(0.25f, 1.2f);
        for (int i = 0; i < 1000; ++i) {
            // Rows of 32, 0.8 apart, leave gaps between capsules 0.5 wide, so none overlap at the
            // start; i = 100 lands at x 3.2, z 2.4, y 3.0.
            const float x = float(i % 32) * 0.8f, z = float(i / 32) * 0.8f, y = 2.0f + float(i % 7) * 0.5f;
            objects.push_back(add(glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)), capsule, 70.0f, kCentreOfMass));
        }
    }

    // hardware_concurrency may return 0 when the count is unknown, so 0 and 1 both give one
    // worker; 8 gives 7.
    static size_t workerCount() {
        const unsigned hardware = std::thread::hardware_concurrency();
        return hardware > 1 ? hardware - 1 : 1;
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
        // Cleared after t3, so this cost is in none of the three sums, though the benchmark's own
        // time includes it.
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
// The fixed count makes every run cover the same two simulated seconds, 120 steps of 1/60 s; a
// count chosen by the library would change the mix of falling and resting capsules.
BENCHMARK(CapsulesOnAPlane)->Unit(benchmark::kMillisecond)->Iterations(120);
