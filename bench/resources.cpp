// Resource lookups: a live key costs one probe run and no allocation.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "halvo/resources/ResourceManager.h"

namespace {

std::atomic<uint64_t> gAllocations{0};

struct NameLoadData {
    std::string name;
};

extern const char NameResourceName[] = "Name";

class NameManager
    : public halvo::ResourceManager<NameManager, std::shared_ptr<std::string>, NameLoadData, NameResourceName, 4096> {
public:
    using ResourceManager::ResourceManager;
    std::shared_ptr<std::string> load(const NameLoadData& request) override {
        return std::make_shared<std::string>(request.name);
    }
    bool reload(std::shared_ptr<std::string>&, const NameLoadData&) override { return true; }
};

}  // namespace

// All out of line: where the optimiser sees either side's body inlined into the standard allocator, it
// pairs the malloc of one with the operator (or the free) of the other and reports a mismatched
// deallocation in a Release build, though both use malloc's heap.
[[gnu::noinline]] void* operator new(size_t size) {
    ++gAllocations;
    if (void* p = std::malloc(size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }

static void FindOrCreateLiveKey(benchmark::State& state) {
    auto manager = std::make_shared<NameManager>(nullptr);
    std::vector<NameManager::ResourcePtr> alive;
    for (int i = 0; i < 3000; ++i) {
        alive.push_back(manager->findOrCreate(halvo::resourceKey("name" + std::to_string(i)), {}));
    }
    const uint64_t key = halvo::resourceKey("name1234");
    NameLoadData request;
    const uint64_t before = gAllocations.load();
    for (auto _ : state) {
        auto resource = manager->findOrCreate(key, request);
        benchmark::DoNotOptimize(resource.get());
    }
    state.counters["allocations_per_lookup"] = double(gAllocations.load() - before) / double(state.iterations());
}
BENCHMARK(FindOrCreateLiveKey);
