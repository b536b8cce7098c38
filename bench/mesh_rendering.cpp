// Instanced mesh drawing and picking on the kit's null backend: the per-frame instance refresh of the
// mesh renderer, a frame drawing one large group, and the selection pass.
#include <benchmark/benchmark.h>

#include <chrono>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <random>

#include "assets/MeshFileBuilder.h"
#include "kit/KitTestSupport.h"
#include "kit/Recording.h"
#include "support/MeshPipeline.h"
#include "support/TempDir.h"

using namespace halvo;

namespace {

constexpr int kMovedPerFrame = 100;

// A null-backend kit, a working directory with a box mesh and a program, and every service the two
// mesh managers need, with `count` entities drawn as one group.
struct Population {
    testsupport::NullKit nullKit;
    testsupport::TempDir dir{true};
    testsupport::MeshPipeline pipeline{1280, 720, dir.path(), 1};
    std::shared_ptr<TransformComponentManager>& transforms = pipeline.transforms;
    std::shared_ptr<MeshRendererComponentManager>& renderers = pipeline.renderers;
    std::shared_ptr<MeshSelectableComponentManager>& selectables = pipeline.selectables;
    std::vector<Entity> owners;
    std::vector<std::shared_ptr<TransformImpl>> transformComponents;
    std::vector<std::shared_ptr<MeshRendererImpl>> rendererComponents;
    std::vector<std::shared_ptr<MeshSelectableImpl>> selectableComponents;

    Population(int count, bool withRenderers, bool withSelectables) {
        testsupport::writeShaderFile("vs_box.bin", kit::ShaderStage::Vertex);
        testsupport::writeShaderFile("fs_box.bin", kit::ShaderStage::Fragment);
        std::vector<testsupport::Vertex> vertices;
        for (int i = 0; i < 8; ++i) {
            vertices.push_back(
                {{(i & 1) ? 0.5f : -0.5f, (i & 2) ? 1.0f : 0.0f, (i & 4) ? 0.5f : -0.5f}, {0, 1, 0}, {0, 0}});
        }
        testsupport::MeshFileBuilder()
            .vertices(vertices)
            .indices({0, 1, 2, 1, 3, 2})
            .primitives("box", {})
            .save(dir.path() / "Box.bin");
        const MeshResource mesh = pipeline.meshes->get("Box");
        const ShaderProgramResource program = pipeline.programs->get("vs_box", "fs_box");
        for (int i = 0; i < count; ++i) {
            owners.push_back(pipeline.entities->createEntity());
            EntityImpl* entity = owners.back().get();
            transformComponents.push_back(transforms->create(
                entity, glm::translate(glm::mat4(1.0f), glm::vec3(float(i % 250), 0, float(i / 250)))));
            if (withRenderers) rendererComponents.push_back(renderers->create(entity, mesh, program));
            if (withSelectables) selectableComponents.push_back(selectables->create(entity, mesh, true));
        }
        frame();
    }

    uint32_t frame() { return pipeline.frame(); }

    void move(const std::vector<int>& which, float height) {
        for (int i : which) {
            transformComponents[size_t(i)]->setWorldMatrix(
                glm::translate(glm::mat4(1.0f), glm::vec3(float(i), height, 0)));
        }
    }
};

// The mesh renderer's `update` and the upload of the meshes pass, for 100 moved entities among
// range(0) instances of one group, timed without the transform writes and the kit's frame. "steady":
// the same 100 move every frame (moving units stay at their group's tail); "fresh": another random
// 100 every frame, each swapped to the tail from wherever it was.
void updateAndUpload(benchmark::State& state, bool fresh) {
    const int count = int(state.range(0));
    Population population(count, true, false);
    std::mt19937 random(7);
    std::vector<std::vector<int>> sets(fresh ? 64 : 1);
    for (auto& set : sets) {
        std::uniform_int_distribution<int> pick(0, count - 1);
        while (set.size() < size_t(kMovedPerFrame)) set.push_back(pick(random));
        std::sort(set.begin(), set.end());
        set.erase(std::unique(set.begin(), set.end()), set.end());
        while (set.size() < size_t(kMovedPerFrame)) {
            const int i = pick(random);
            if (!std::binary_search(set.begin(), set.end(), i))
                set.insert(std::upper_bound(set.begin(), set.end(), i), i);
        }
    }
    const uint64_t uploadedBefore = population.renderers->instancing().uploadedInstances();
    size_t frame = 0;
    const glm::mat4 identity(1.0f);
    for (auto _ : state) {
        population.move(sets[frame % sets.size()], float(frame % 7));
        const auto start = std::chrono::steady_clock::now();
        population.renderers->update(population.transforms->changedEntities());
        population.renderers->render(orvel::RenderPass::Meshes, identity, identity);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        population.transforms->clearChanged();
        kit::frame();
        ++frame;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMovedPerFrame);
    state.counters["ns_per_moved"] =
        benchmark::Counter(double(state.iterations()) * kMovedPerFrame,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    state.counters["uploaded_per_frame"] =
        double(population.renderers->instancing().uploadedInstances() - uploadedBefore) / double(state.iterations());
}

void MeshRendererUpdateAndUploadSteady(benchmark::State& state) { updateAndUpload(state, false); }
void MeshRendererUpdateAndUploadFresh(benchmark::State& state) { updateAndUpload(state, true); }

// One whole frame (renderer, eight passes, developer UI, the kit's null frame) drawing 60,000
// instances of one group; nothing moves.
void FrameDrawingSixtyThousandInstances(benchmark::State& state) {
    Population population(60000, true, false);
    for (auto _ : state) {
        population.frame();
    }
    const kit::RecordedView* meshes = kit::lastRecordedFrame()->findView(2);
    uint32_t draws = 0, instances = 0;
    for (const kit::RecordedDraw& draw : meshes->draws) {
        if (draw.touchOnly) continue;
        ++draws;
        instances += draw.instanceCount;
    }
    state.counters["draws"] = draws;
    state.counters["instances"] = instances;
}

// One whole frame whose only drawing is the selection pass over 10,000 selectable instances of one
// group, with the picking read-back going; nothing moves.
void FrameWithSelectionPassOfTenThousand(benchmark::State& state) {
    Population population(10000, false, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(population.frame());
    }
    uint32_t draws = 0;
    for (const kit::RecordedDraw& draw : kit::lastRecordedFrame()->findView(4)->draws) draws += !draw.touchOnly;
    state.counters["picking_draws"] = draws;
}

// The selection pass alone (picking view, upload check, instanced draw) for the same population.
void SelectionPassOfTenThousand(benchmark::State& state) {
    Population population(10000, false, true);
    const glm::mat4 identity(1.0f);
    size_t frame = 0;
    for (auto _ : state) {
        population.selectables->render(orvel::RenderPass::Selection, identity, identity);
        if (++frame % 256 == 0) {
            state.PauseTiming();
            kit::frame();
            state.ResumeTiming();
        }
    }
}

}  // namespace

BENCHMARK(MeshRendererUpdateAndUploadSteady)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(60000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(MeshRendererUpdateAndUploadFresh)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(60000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameDrawingSixtyThousandInstances)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameWithSelectionPassOfTenThousand)->Unit(benchmark::kMicrosecond);
BENCHMARK(SelectionPassOfTenThousand)->Unit(benchmark::kMicrosecond);
