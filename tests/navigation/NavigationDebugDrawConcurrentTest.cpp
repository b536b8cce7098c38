// The loader worker replaces a navigation mesh while the application thread draws it every frame.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kit/Recording.h"
#include "orvel/navigation/NavigationDebugDraw.h"
#include "orvel/navigation/NavigationMeshGeometry.h"
#include "tests/kit/KitTestSupport.h"
#include "tests/navigation/NavigationTestSupport.h"

using namespace orvel;

namespace {

constexpr kit::ViewId kNavigationView = 1;

TEST(NavigationDebugDrawConcurrent, ReloadsNeverLeaveADestroyedBufferToDraw) {
    testsupport::NullKit kit;
    ASSERT_TRUE(kit.ok);
    DebugLineRenderer lines(3);
    NavigationMeshGeometry geometry;
    ASSERT_TRUE(testsupport::build(geometry, testsupport::flatSquare()));
    NavigationMeshGeometry hills;
    ASSERT_TRUE(testsupport::build(hills, testsupport::gentleHills()));
    const std::vector<uint8_t> files[2] = {geometry.saveToMemory(), hills.saveToMemory()};

    // The loader waits for a frame drawn wholly after each reload before the next one, so that every
    // reload is drawn whatever the speed of either thread: the application thread rebuilds the batches
    // once per reload while the loader replaces the mesh under it.
    constexpr int kReloads = 200;
    std::atomic<int> framesDone{0};
    std::atomic<bool> done{false};
    std::atomic<bool> stop{false};
    std::thread loader([&] {
        for (int i = 0; i < kReloads && !stop.load(); ++i) {
            EXPECT_TRUE(geometry.loadFromMemory(files[i % 2]));
            // The frame under way may have drawn before the reload; the one after it draws after it.
            const int drawnAfter = framesDone.load() + 2;
            for (int seen = framesDone.load(); seen < drawnAfter && !stop.load(); seen = framesDone.load()) {
                framesDone.wait(seen);
            }
        }
        done.store(true);
    });
    // An assertion that ends the test early must not leave the loader waiting for a frame.
    struct JoinLoader {
        std::thread& thread;
        std::atomic<bool>& stop;
        std::atomic<int>& frames;
        ~JoinLoader() {
            stop.store(true);
            frames.fetch_add(1);
            frames.notify_all();
            if (thread.joinable()) thread.join();
        }
    } joinLoader{loader, stop, framesDone};

    int frames = 0;
    int rebuilds = 0;
    uint64_t drawnGeneration = 0;
    while (!done.load() || frames < 10) {
        drawNavigationMesh(geometry, lines, kNavigationView);
        const NavigationDebugBatches& batches = geometry.debugBatches();
        if (batches.generation() != drawnGeneration) {
            ++rebuilds;
            drawnGeneration = batches.generation();
        }
        const uint16_t triangles = batches.triangles().buffer.idx;
        const uint16_t edges = batches.lines().buffer.idx;
        kit::frame();
        ++frames;
        // What the frame drew are the batches' buffers, and they were alive when it ran: the kit's
        // count of live vertex buffers is taken at the frame, and only the batches make any.
        const kit::RecordedView* view = kit::lastRecordedFrame()->findView(kNavigationView);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->draws.size(), 2u);
        EXPECT_EQ(view->draws[0].vertexStreams.at(0).handle, triangles);
        EXPECT_EQ(view->draws[1].vertexStreams.at(0).handle, edges);
        ASSERT_EQ(kit::getStats()->numVertexBuffers, 2) << "frame " << frames;
        framesDone.fetch_add(1);
        framesDone.notify_all();
    }
    loader.join();
    // Every reload was drawn: one rebuild for each, and one for the mesh built before them when the
    // first frame came before the first reload.
    EXPECT_GE(rebuilds, kReloads);
    EXPECT_LE(rebuilds, kReloads + 1);

    // The last reload is drawn after all.
    drawNavigationMesh(geometry, lines, kNavigationView);
    EXPECT_EQ(geometry.debugBatches().generation(), geometry.data()->generation());
}

}  // namespace
