/*
 * Runs two threads against one null-backend kit: a loader that makes and frees resources in a
 * loop, and the test's own thread, which submits draws and runs frames. They share an atomic slot
 * with a program index, through which the loader publishes its newest program and takes back the
 * one before. The loader empties the slot before it raises the done flag; the test thread then
 * joins it, runs one more frame and expects the resource counts to be zero.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KitTestSupport.h"

namespace {

using namespace testsupport;

// The loader worker creates and destroys shaders, programs, textures and buffers while the application
// thread records draws with them and runs frames.
TEST(KitConcurrent, LoaderCreatesAndDestroysWhileTheApplicationThreadDraws) {
    NullKit k;
    ASSERT_TRUE(k.ok);
    const kit::VertexLayout layout = positionLayout();
    std::atomic<uint16_t> published{kit::kInvalidHandle};
    std::atomic<bool> done{false};
    std::atomic<int> created{0};

    std::thread loader([&] {
        for (int i = 0; i < 300; ++i) {
            const kit::ShaderHandle vs = kit::createShader(shaderMemory(kit::ShaderStage::Vertex));
            const kit::ShaderHandle fs = kit::createShader(shaderMemory(kit::ShaderStage::Fragment));
            const kit::ProgramHandle program = kit::createProgram(vs, fs);
            kit::destroy(vs);
            kit::destroy(fs);
            const float vertices[9] = {};
            const kit::VertexBufferHandle vb = kit::createVertexBuffer(kit::copy(vertices, sizeof(vertices)), layout);
            const kit::TextureHandle texture =
                kit::createTexture2D(4, 4, false, 1, kit::TextureFormat::RGBA8, 0, kit::alloc(64));
            const kit::DynamicVertexBufferHandle dynamic =
                kit::createDynamicVertexBuffer(4, layout, kit::kBufferAllowResize);
            kit::update(dynamic, 0, kit::alloc(12 * 8));
            if (kit::isValid(program)) ++created;
            // The exchange publishes the new program and yields the old one in a single step, so
            // no program is destroyed twice. Pass 0 gets kInvalidHandle back, pass 1 destroys the
            // program of pass 0, and the last one is left for the code after the loop.
            const uint16_t previous = published.exchange(program.idx);
            if (previous != kit::kInvalidHandle) kit::destroy(kit::ProgramHandle{previous});
            (void)kit::getTextureInfo(texture);
            kit::destroy(vb);
            kit::destroy(texture);
            kit::destroy(dynamic);
        }
        const uint16_t last = published.exchange(kit::kInvalidHandle);
        if (last != kit::kInvalidHandle) kit::destroy(kit::ProgramHandle{last});
        done = true;
    });

    uint32_t frames = 0;
    while (!done) {
        kit::touch(0);
        const uint16_t program = published.load();
        if (program != kit::kInvalidHandle) kit::submit(1, kit::ProgramHandle{program});
        frames = kit::frame();
    }
    loader.join();
    // The loader's last destroys can come after the loop's final frame, so another frame has to
    // run before the counts are read.
    kit::frame();
    EXPECT_EQ(created.load(), 300);
    EXPECT_GT(frames, 0u);
    const kit::Stats* stats = kit::getStats();
    EXPECT_EQ(stats->numShaders, 0u);
    EXPECT_EQ(stats->numPrograms, 0u);
    EXPECT_EQ(stats->numTextures, 0u);
    EXPECT_EQ(stats->numVertexBuffers, 0u);
    EXPECT_EQ(stats->numDynamicVertexBuffers, 0u);
}

}  // namespace
