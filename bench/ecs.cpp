// Entity, component and logic costs on the application thread.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>
#include <thread>

#include "halvo/ecs/LogicComponentManager.h"
#include "halvo/ecs/TransformComponentManager.h"

using namespace halvo;

// The handle goes out of scope at the end of each pass, so creating an entity and letting it go
// are both timed. Reading the id through DoNotOptimize keeps the compiler from dropping the work.
static void EntityCreateDestroyPairs(benchmark::State& state) {
    auto manager = std::make_shared<EntityManager>();
    for (auto _ : state) {
        Entity e = manager->createEntity();
        benchmark::DoNotOptimize(e->id);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EntityCreateDestroyPairs);

namespace {

// Members are destroyed in reverse order: components, then their owners, then the two managers.
// owners[i] is the entity of components[i].
struct Population {
    std::shared_ptr<EntityManager> entities = std::make_shared<EntityManager>();
    std::shared_ptr<TransformComponentManager> transforms = std::make_shared<TransformComponentManager>();
    std::vector<Entity> owners;
    std::vector<std::shared_ptr<TransformImpl>> components;

    explicit Population(int count) {
        owners.reserve(count);
        components.reserve(count);
        for (int i = 0; i < count; ++i) {
            owners.push_back(entities->createEntity());
            components.push_back(transforms->create(owners.back().get(), glm::mat4(1.0f)));
        }
        // Starts the benchmarks with an empty changed set, whatever creation put there.
        transforms->clearChanged();
    }
};

}  // namespace

// Destroys all 10,000 transforms of a manager holding 10,000; the time is for the whole batch.
static void DestroyTenThousandTransforms(benchmark::State& state) {
    for (auto _ : state) {
        // Building the population costs far more than one measured step should include, so the
        // timer is stopped around it.
        state.PauseTiming();
        Population population(10000);
        state.ResumeTiming();
        population.components.clear();
        benchmark::ClobberMemory();
        state.PauseTiming();
        // The entities are released with the timer stopped, which keeps their cost out of the
        // transforms' figure.
        population.owners.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(DestroyTenThousandTransforms)->Unit(benchmark::kMillisecond);

// setLocalMatrix on every entity, then a walk of the changed set; reported per entity.
static void SetLocalMatrixAndWalkChanged(benchmark::State& state) {
    Population population(10000);
    const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
    for (auto _ : state) {
        for (auto& c : population.components) c->setLocalMatrix(m);
        // Summing the ids gives the walk a result the compiler must keep.
        uint64_t sum = 0;
        for (EntityId id : population.transforms->changedEntities()) sum += id;
        benchmark::DoNotOptimize(sum);
        // Part of the timed work; it also makes each pass begin with nothing marked as changed.
        population.transforms->clearChanged();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    // kIsRate divides the count by the elapsed time and kInvert turns that into time per entity:
    // 1,000,000 entities in 5 ms come to 5 ns each.
    state.counters["ns_per_entity"] = benchmark::Counter(double(state.iterations()) * 10000,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SetLocalMatrixAndWalkChanged);

// A logic run over 10,000 callbacks with the frame loop's grain of 32 on the main scheduler.
static void LogicRunTenThousand(benchmark::State& state) {
    const unsigned hardware = std::thread::hardware_concurrency();
    // One hardware thread is left for the caller: 8 give 7 workers. hardware_concurrency may
    // return 0 when the count is unknown, and then one worker is used.
    auto scheduler = std::make_shared<orvel::TaskScheduler>(hardware > 1 ? hardware - 1 : 1);
    auto entities = std::make_shared<EntityManager>();
    auto logic = std::make_shared<PrePhysicsLogicComponentManager>(scheduler);
    std::vector<Entity> owners;
    std::vector<std::shared_ptr<LogicImpl<PrePhysicsLogicComponentManager>>> components;
    // Sized once and never grown, because the callbacks keep pointers to its elements. Each
    // callback has its own float, so callbacks running in parallel do not write to the same one.
    std::vector<float> values(10000, 0.0f);
    for (int i = 0; i < 10000; ++i) {
        owners.push_back(entities->createEntity());
        float* value = &values[i];
        components.push_back(logic->create(owners.back().get(), [value] { *value += 1.0f; }));
    }
    for (auto _ : state) {
        logic->run(static_cast<uint16_t>(state.range(0)));
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    state.counters["ns_per_callback"] = benchmark::Counter(double(state.iterations()) * 10000,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The argument is the grain passed to run. 65534 still fits uint16_t and exceeds the 10,000
// callbacks, as a contrast to splitting them by 32. Real time is used because the calling thread's
// CPU time would miss work done on the scheduler's threads.
BENCHMARK(LogicRunTenThousand)->Arg(32)->Arg(65534)->UseRealTime();
