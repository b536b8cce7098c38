// Vector arithmetic in a script: the compound assignments work in place, while the two-operand
// operators allocate a new vector per operation. Each iteration of the script loops does four vector
// operations; the reported rate counts vector operations.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "halvo/script/MathBindings.h"
#include "halvo/script/ScriptEngine.h"
#include "halvo/script/ScriptingModule.h"

namespace {

// Has to equal `iterations` in the script text below: nothing ties the two together, and a
// difference would only show as a wrong rate.
constexpr int kIterations = 10000;
// The number of vector statements in each script loop body; adding or removing one there means
// changing this too.
constexpr int kOperationsPerIteration = 4;

// Compound and Allocating do the same arithmetic step for step, so their times differ only by the
// kind of operator. Velocity is halved after gravity is added, so it settles at gravity instead of
// growing: its y goes from 0.25 to (0.25 - 9.8) * 0.5 = -4.775, then on towards -9.8. Each loop
// leaves its result in the global `sink`.
const char* kScript = R"(
    int iterations = 10000;
    float sink = 0;
    void Compound() {
        fvec3 position(1, 2, 3); fvec3 velocity(0.5f, 0.25f, 0.125f); fvec3 gravity(0, -9.8f, 0);
        for (int i = 0; i < iterations; ++i) {
            velocity += gravity;
            velocity *= 0.5f;
            position += velocity;
            position -= 0.001f;
        }
        sink = position.x;
    }
    void Allocating() {
        fvec3 position(1, 2, 3); fvec3 velocity(0.5f, 0.25f, 0.125f); fvec3 gravity(0, -9.8f, 0);
        for (int i = 0; i < iterations; ++i) {
            velocity = velocity + gravity;
            velocity = velocity * 0.5f;
            position = position + velocity;
            position = position - 0.001f;
        }
        sink = position.x;
    }
    void MatrixTimesVector() {
        fmat4x4 m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.1f, 0.2f, 0.3f, 1);
        fvec3 p(1, 2, 3);
        for (int i = 0; i < iterations; ++i) {
            p = m * p;
            p = m * p;
            p = m * p;
            p = m * p;
        }
        sink = p.x;
    }
)";

struct Setup {
    Setup() : engine(std::make_shared<halvo::ScriptEngine>()) {
        // The math types must be registered before the module is built, since the script names
        // fvec3 and fmat4x4 and would not compile without them.
        engine->registerTypes(halvo::registerMathTypes);
        module = std::make_shared<halvo::ScriptingModule>(engine, "bench.as");
        module->addSection("bench.as", kScript);
        // A failed build is kept as a flag instead of thrown, so that run can report it as a
        // skipped benchmark.
        built = module->build();
    }
    std::shared_ptr<halvo::ScriptEngine> engine;
    std::shared_ptr<halvo::ScriptingModule> module;
    bool built = false;
};

// Engine and module are made once, before the loop, so compiling the script is not timed;
// `function` must be the name of a function in kScript that takes no arguments.
void run(benchmark::State& state, const char* function) {
    Setup setup;
    if (!setup.built) {
        state.SkipWithError("the benchmark script does not build");
        return;
    }
    for (auto _ : state) {
        setup.module->callFunction(function);
    }
    // One call counts as 10,000 * 4 = 40,000 items, so 100 calls report 4,000,000.
    state.SetItemsProcessed(state.iterations() * kIterations * kOperationsPerIteration);
}

void BM_ScriptVectorCompoundAssignments(benchmark::State& state) { run(state, "Compound"); }
void BM_ScriptVectorAllocatingOperators(benchmark::State& state) { run(state, "Allocating"); }
void BM_ScriptMatrixTimesVector(benchmark::State& state) { run(state, "MatrixTimesVector"); }

BENCHMARK(BM_ScriptVectorCompoundAssignments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptVectorAllocatingOperators)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptMatrixTimesVector)->Unit(benchmark::kMicrosecond);

}  // namespace
