// Cost of recording draws in the null backend: 10,000 draws per frame, each with a vertex and index
// buffer, an instance buffer, a uniform and a state word.
#include <benchmark/benchmark.h>

#include <vector>

#include "kit/ShaderBinary.h"
#include "kit/kit.h"

namespace {

const kit::Memory* shader(kit::ShaderStage stage) {
    kit::ShaderBinary binary;
    binary.stage = stage;
    binary.code = "void main() {}";
    const std::vector<uint8_t> bytes = kit::writeShaderBinary(binary);
    return kit::copy(bytes.data(), uint32_t(bytes.size()));
}

struct Scene {
    Scene() {
        kit::Init init;
        init.type = kit::RendererType::Null;
        kit::init(init);
        program = kit::createProgram(kit::createShader(shader(kit::ShaderStage::Vertex)),
                                     kit::createShader(shader(kit::ShaderStage::Fragment)), true);
        kit::VertexLayout layout;
        layout.begin().add(kit::Attrib::Position, 3, kit::AttribType::Float).end();
        vb = kit::createVertexBuffer(kit::alloc(36), layout);
        ib = kit::createIndexBuffer(kit::alloc(6));
        kit::VertexLayout instanceLayout;
        instanceLayout.begin().add(kit::Attrib::TexCoord7, 4, kit::AttribType::Float).end();
        instances = kit::createDynamicVertexBuffer(1024, instanceLayout);
        color = kit::createUniform("u_color", kit::UniformType::Vec4);
        kit::frame();
    }
    ~Scene() { kit::shutdown(); }
    kit::ProgramHandle program;
    kit::VertexBufferHandle vb;
    kit::IndexBufferHandle ib;
    kit::DynamicVertexBufferHandle instances;
    kit::UniformHandle color;
};

constexpr int kDraws = 10000;

void submitDraws(const Scene& scene) {
    const float rgba[4] = {1, 0, 0, 1};
    for (int i = 0; i < kDraws; ++i) {
        kit::setState(kit::kStateDefault);
        kit::setUniform(scene.color, rgba);
        kit::setVertexBuffer(0, scene.vb);
        kit::setIndexBuffer(scene.ib);
        kit::setInstanceDataBuffer(scene.instances, 0, 16);
        kit::submit(2, scene.program);
    }
}

// Recording only (the frame's own work is outside the timing).
void BM_SubmitRecording(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        submitDraws(scene);
        state.PauseTiming();
        kit::frame();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);  // ns per draw = 1e9 / items_per_second
}
BENCHMARK(BM_SubmitRecording)->Unit(benchmark::kMicrosecond);

// Recording plus the null backend's frame (sorting and the full per-draw record).
void BM_SubmitAndFrame(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        submitDraws(scene);
        kit::frame();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_SubmitAndFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
