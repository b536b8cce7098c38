// The frame without a display: the renderer, the debug line renderer and the engine context on the
// kit's recording null backend.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include <imgui.h>
#include "halvo/ecs/LogicComponentManager.h"
#include "halvo/ecs/MeshRendererComponentManager.h"
#include "halvo/ecs/MeshSelectableComponentManager.h"
#include "halvo/ecs/RenderCameraComponentManager.h"
#include "halvo/ecs/RigidBodyComponentManager.h"
#include "halvo/ecs/TransformComponentManager.h"

#include "kit/KitTestSupport.h"
#include "kit/Recording.h"
#include "kit/kit.h"
#include "orvel/core/DebugLineRenderer.h"
#include "orvel/core/EngineContext.h"
#include "orvel/core/Timer.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/Renderer.h"
#include "orvel/render/SelectionBuffer.h"

using namespace orvel;

namespace {

using kittest::NullKit;

// The state owns its keyboard and mouse through unique pointers, so each test starts with fresh
// input. Only the size varies here; everything else stays at the defaults of AppState.
AppState makeState(uint32_t width, uint32_t height) {
    AppState state;
    state.width = width;
    state.height = height;
    state.keyboard = std::make_unique<Keyboard>();
    state.mouse = std::make_unique<Mouse>();
    return state;
}

// Every segment (pair of vertices) the null backend saw in view 3.
std::vector<std::pair<glm::vec3, glm::vec3>> lineSegmentsOf(const kit::RecordedFrame& frame, size_t* draws = nullptr) {
    std::vector<std::pair<glm::vec3, glm::vec3>> segments;
    const kit::RecordedView* view = frame.findView(3);
    // Zeroed before the early return, so a caller that asks for the count gets 0 and not a stale
    // value when view 3 is missing.
    if (draws) *draws = 0;
    if (view == nullptr) return segments;
    for (const kit::RecordedDraw& draw : view->draws) {
        // A touch-only entry is no real draw, so it is left out of the count and of the vertex
        // reading below.
        if (draw.touchOnly) continue;
        if (draws) ++*draws;
        EXPECT_EQ(draw.state, DebugLineRenderer::kRenderState);
        const auto& vb = draw.vertexStreams.at(0);
        // The recorded buffers are plain bytes. Indices are 16 bits wide and refer to this draw's
        // own vertex buffer, so every draw is decoded by itself and the segments are appended in
        // submission order.
        const auto* vertices = reinterpret_cast<const DebugLineRenderer::Vertex*>(vb.transientData.data());
        const auto* indices = reinterpret_cast<const uint16_t*>(draw.indexBuffer.transientData.data());
        // Half the byte size is the number of indices. Testing i + 1 skips an odd last index and
        // copes with an empty buffer: 10 bytes are 5 indices, which give the segments at i = 0 and
        // 2 and stop at 4.
        for (size_t i = 0; i + 1 < draw.indexBuffer.transientData.size() / 2; i += 2) {
            const auto& a = vertices[indices[i]];
            const auto& b = vertices[indices[i + 1]];
            segments.push_back({glm::vec3(a.x, a.y, a.z), glm::vec3(b.x, b.y, b.z)});
        }
    }
    return segments;
}

}  // namespace

TEST(Renderer, EmptyFrameClearsViewZeroToGreyAndCountsFrames) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    Renderer renderer;
    AppState state = makeState(1280, 720);
    renderer.beginFrame(state);
    // The frame number is kept and not compared with a constant; the test relies only on the next
    // frame counting one higher.
    const uint32_t first = renderer.render(glm::mat4(1.0f), glm::mat4(1.0f));
    renderer.beginFrame(state);
    const uint32_t second = renderer.render(glm::mat4(1.0f), glm::mat4(1.0f));
    EXPECT_EQ(second, first + 1);
    const kit::RecordedFrame* frame = kit::lastRecordedFrame();
    ASSERT_NE(frame, nullptr);
    const kit::RecordedView* view0 = frame->findView(0);
    ASSERT_NE(view0, nullptr) << "view 0 runs even with nothing drawn";
    // Read as RGBA bytes, this is 0x7F for red, green and blue with an alpha of 0xFF.
    EXPECT_EQ(view0->clearRgba, 0x7F7F7FFFu);
    EXPECT_EQ(view0->clearFlags, kit::kClearColor | kit::kClearDepth);
    EXPECT_EQ(state.resetFlags & 0x10u, 0x10u) << "2x multisampling requested";
}

TEST(Renderer, ResizeSetsWindowViewsAndTheAspectRatio) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    Renderer renderer;
    // View 4 gets its 8 × 8 rectangle before the first beginFrame, so the larger window size
    // arrives afterwards and would overwrite it if the resize reached beyond views 0 to 3.
    kit::setViewRect(4, 0, 0, 8, 8);
    AppState state = makeState(1920, 1080);
    renderer.beginFrame(state);
    EXPECT_FLOAT_EQ(renderer.aspectRatio(), 1.7777778f);
    int passes = 0;
    renderer.addRenderCallback([&](RenderPass pass, const glm::mat4&, const glm::mat4&) {
        // The touch puts view 4 into the recorded frame, where its rectangle is looked up below.
        // The other views are left to the renderer.
        if (pass == RenderPass::Selection) kit::touch(4);
        ++passes;
    });
    renderer.render(glm::mat4(1.0f), glm::mat4(1.0f));
    const kit::RecordedFrame* frame = kit::lastRecordedFrame();
    ASSERT_NE(frame, nullptr);
    for (kit::ViewId id : {0, 1, 2, 3}) {
        const kit::RecordedView* view = frame->findView(id);
        ASSERT_NE(view, nullptr) << id;
        // Elements 2 and 3 of a view rectangle are its width and height.
        EXPECT_EQ(view->rect[2], 1920) << id;
        EXPECT_EQ(view->rect[3], 1080) << id;
    }
    const kit::RecordedView* selection = frame->findView(4);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->rect[2], 8) << "the selection view keeps its own size";
    // One callback is registered, so the count is the number of passes in a frame.
    EXPECT_EQ(passes, 8);
}

TEST(Renderer, CallbacksRunPassByPassInRegistrationOrder) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    Renderer renderer;
    std::vector<std::pair<int, int>> calls;
    for (int id = 0; id < 2; ++id) {
        // The id is captured by value because the loop variable is gone when render calls the
        // lambda; the list is captured by reference and outlives the render call.
        renderer.addRenderCallback([&calls, id](RenderPass pass, const glm::mat4&, const glm::mat4&) {
            calls.push_back({int(pass), id});
        });
    }
    AppState state = makeState(1280, 720);
    renderer.beginFrame(state);
    renderer.render(glm::mat4(1.0f), glm::mat4(1.0f));
    // Two callbacks in each of eight passes.
    ASSERT_EQ(calls.size(), 16u);
    for (size_t i = 0; i < calls.size(); ++i) {
        // The passes are the outer loop and the callbacks the inner one. Call 5, for example, has
        // to be pass 2 (5 / 2) with callback 1 (5 % 2). This also ties the numeric values of
        // RenderPass to the order in which the passes run.
        EXPECT_EQ(calls[i].first, int(i / 2));
        EXPECT_EQ(calls[i].second, int(i % 2));
    }
}

TEST(DebugLineRenderer, LongPolylineSplitsAcrossSubmitsWithTheJointIntact) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    // The argument is the view the lines go to; it has to be the view 3 that lineSegmentsOf reads.
    DebugLineRenderer lines(3);
    kit::touch(3);
    std::vector<glm::vec3> points;
    // Each point has its own x, so a point that is lost, repeated or swapped at the split shows up
    // in the comparison below.
    for (int i = 0; i < 2000; ++i) points.push_back({float(i), float(i % 7), 0.0f});
    lines.begin();
    lines.drawPolyline(points.data(), uint32_t(points.size()));
    lines.end();
    kit::frame();
    size_t draws = 0;
    const auto segments = lineSegmentsOf(*kit::lastRecordedFrame(), &draws);
    EXPECT_EQ(draws, 2u);
    // 2000 points joined in a row make 1999 segments. Losing the one that bridges the two submits
    // would leave 1998.
    ASSERT_EQ(segments.size(), 1999u);
    for (size_t i = 0; i < segments.size(); ++i) {
        // Comparing both ends with the source points proves the order as well: segment i runs from
        // point i to point i + 1, also where the second draw begins with its own vertices.
        ASSERT_EQ(segments[i].first, points[i]) << i;
        ASSERT_EQ(segments[i].second, points[i + 1]) << i;
    }
}

TEST(DebugLineRenderer, PenRulesAndBoxes) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    DebugLineRenderer lines(3);
    lines.begin();
    lines.lineTo({1, 2, 3});
    EXPECT_EQ(lines.cachedIndices(), 0u) << "lineTo without moveTo only starts the polyline";
    // The second lineTo makes the first segment and close makes another back to (1, 2, 3). At two
    // indices a segment these are the 4 indices counted below, before the 24 of the box.
    lines.lineTo({4, 5, 6});
    lines.close();
    lines.setColor(0xFF0000FF);
    lines.drawAabb({0, 0, 0}, {1, 2, 3});
    EXPECT_EQ(lines.cachedIndices(), 4u + 24u) << "the box adds 12 segments";
    lines.end();
    EXPECT_EQ(lines.state(), DebugLineRenderer::OutsideBatch);
    kit::touch(3);
    kit::frame();
    const auto segments = lineSegmentsOf(*kit::lastRecordedFrame());
    // Two segments from the closed polyline and twelve from the box.
    ASSERT_EQ(segments.size(), 14u);
    EXPECT_EQ(segments[1].second, glm::vec3(1, 2, 3)) << "close returns to the start";
    // The box: twelve distinct edges between its corners, each along one axis.
    std::set<std::pair<std::array<float, 3>, std::array<float, 3>>> edges;
    // The first two segments belong to the polyline, so the box starts at index 2.
    for (size_t i = 2; i < segments.size(); ++i) {
        const glm::vec3 a = segments[i].first, b = segments[i].second;
        for (const glm::vec3& p : {a, b}) {
            // The box has a different length on each axis (1, 2 and 3), so corners with mixed-up
            // axes are noticed.
            EXPECT_TRUE(p.x == 0 || p.x == 1);
            EXPECT_TRUE(p.y == 0 || p.y == 2);
            EXPECT_TRUE(p.z == 0 || p.z == 3);
        }
        // Exactly one coordinate may differ. None would be a segment of no length, two or three a
        // diagonal.
        EXPECT_EQ(int(a.x != b.x) + int(a.y != b.y) + int(a.z != b.z), 1) << "segment " << i << " is an edge";
        std::array<float, 3> from{a.x, a.y, a.z}, to{b.x, b.y, b.z};
        // The ends are put in a fixed order, so an edge drawn from either end is the same set
        // entry. A box has only twelve edges, so twelve different ones mean that none is missing
        // and none is drawn twice.
        if (to < from) std::swap(from, to);
        edges.insert({from, to});
    }
    EXPECT_EQ(edges.size(), 12u);
}

TEST(DebugLineRenderer, BatchIsDroppedWhenTransientMemoryIsShort) {
    // Room for fewer than 100 line vertices.
    NullKit nullKit(100 * sizeof(DebugLineRenderer::Vertex) - 16, 1u << 16);
    ASSERT_TRUE(nullKit.ok);
    DebugLineRenderer lines(3);
    std::vector<glm::vec3> points(200, glm::vec3(0.0f));
    for (int i = 0; i < 200; ++i) points[i].x = float(i);
    lines.begin();
    lines.drawPolyline(points.data(), 200);
    // The flush asks for 200 vertices where fewer than 100 fit. It is called by hand so that the
    // caches can be examined while the batch is still open.
    lines.flush();
    EXPECT_EQ(lines.cachedVertices(), 0u) << "the caches are empty after a dropped batch";
    EXPECT_EQ(lines.cachedIndices(), 0u);
    // Drawn without a new begin: a dropped flush leaves the batch open and usable, and this
    // segment fits.
    lines.drawSegment({0, 0, 0}, {1, 1, 1});
    lines.end();
    kit::touch(3);
    kit::frame();
    const auto segments = lineSegmentsOf(*kit::lastRecordedFrame());
    ASSERT_EQ(segments.size(), 1u) << "only the small batch was drawn";
    EXPECT_EQ(segments[0].second, glm::vec3(1, 1, 1));
}

TEST(EngineContext, WorkerCountsAndTheAssetRoot) {
    struct Case {
        int hardware;
        uint32_t workers;
    };
    // One hardware thread is left out of the count, but there is always at least one worker: 8
    // gives 7, 3 gives 2, and 2, 1 and 0 all give 1. Zero matters because
    // std::thread::hardware_concurrency may return it when the number is unknown.
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{8, 7}}) {
        EXPECT_EQ(EngineContext::mainWorkerCount(c.hardware), c.workers) << c.hardware;
    }
    // The root lies three levels above the given folder: /a/b/c/d goes to /a/b/c, /a/b and /a. A
    // path with fewer levels stops at the filesystem root, as the second case shows.
    EXPECT_EQ(EngineContext::computeAssetRoot("/a/b/c/d"), std::filesystem::path("/a"));
    EXPECT_EQ(EngineContext::computeAssetRoot("/a/b"), std::filesystem::path("/"));
}

TEST(EngineContext, BuildsEveryServiceAndDrainsLoadsOnDestruction) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    AppState state = makeState(1280, 720);
    // Atomic because the loader's worker thread increments it. It is declared outside the block
    // below, so it outlives the engine and the tasks that hold a reference to it.
    std::atomic<int> loads{0};
    const int64_t before = hpCounter();
    {
        // The engine lives in its own block so that its destructor has finished before the loads
        // are counted.
        EngineContext engine(&state, 8);
        EXPECT_EQ(engine.mainScheduler()->workerCount(), 7u);
        EXPECT_EQ(engine.loaderScheduler()->workerCount(), 1u);
        EXPECT_GE(engine.frameTimer().last(), before) << "the first frame is timed from construction";
        EXPECT_NE(engine.entityManager()->getComponentManager<halvo::TransformComponentManager>(), nullptr);
        EXPECT_NE(engine.entityManager()->getComponentManager<halvo::RigidBodyComponentManager>(), nullptr);
        EXPECT_NE(engine.entityManager()->getComponentManager<halvo::RenderCameraComponentManager>(), nullptr);
        EXPECT_NE(engine.entityManager()->getComponentManager<halvo::PrePhysicsLogicComponentManager>(), nullptr);
        EXPECT_NE(engine.entityManager()->getComponentManager<halvo::PreRenderLogicComponentManager>(), nullptr);
        EXPECT_NE(engine.entityManager()->getComponentManager<halvo::MeshRendererComponentManager>(), nullptr);
        EXPECT_NE(engine.entityManager()->getComponentManager<halvo::MeshSelectableComponentManager>(), nullptr);
        // Equal to the number of lookups above, so a newly registered manager has to be added to
        // this test too.
        EXPECT_EQ(engine.entityManager()->componentManagerCount(), 7u);
        ASSERT_NE(engine.selectionBuffer(), nullptr);
        EXPECT_EQ(engine.selectionBuffer()->pickingView(), 4);
        EXPECT_EQ(engine.selectionBuffer()->copyView(), 5);
        // In Bullet's debug draw flags, 3 is wireframe (1) together with bounding boxes (2).
        EXPECT_EQ(engine.physicsWorld()->dynamicsWorld()->getDebugDrawer()->getDebugMode(), 3);
        // Twenty loads of at least 2 ms on a single worker take 40 ms or more, far longer than
        // queueing them, so the destructor normally meets a queue that is still full.
        for (int i = 0; i < 20; ++i) {
            engine.loaderScheduler()->submit([&loads] {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ++loads;
            });
        }
    }
    EXPECT_EQ(loads.load(), 20) << "queued loads finish before the services go";
}

TEST(UiContext, DrawsDearImGuiWindowsIntoViewSix) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    Renderer renderer;
    AppState state = makeState(1280, 720);
    state.mouse->setPosition(100, 100, 0, 1280, 720);
    // A new window is measured in its first frame and drawn from the second on.
    for (int i = 0; i < 2; ++i) {
        // Dear ImGui windows can only be built inside an open ImGui frame, so the calls have to
        // stand between beginFrame and render.
        renderer.beginFrame(state);
        ImGui::Begin("Developer");
        ImGui::Button("Reload mission");
        ImGui::End();
        renderer.render(glm::mat4(1.0f), glm::mat4(1.0f));
    }
    const kit::RecordedFrame* frame = kit::lastRecordedFrame();
    ASSERT_NE(frame, nullptr);
    const kit::RecordedView* ui = frame->findView(6);
    ASSERT_NE(ui, nullptr);
    size_t draws = 0;
    for (const kit::RecordedDraw& draw : ui->draws) {
        if (draw.touchOnly) continue;
        ++draws;
        EXPECT_EQ(draw.textures.size(), 1u) << "the font atlas";
        EXPECT_NE(draw.state & kit::kStateBlendAlpha, 0u) << "alpha blending";
    }
    // The checks in the loop pass when there is nothing to loop over, so the draws have to be
    // counted as well.
    EXPECT_GT(draws, 0u);
    // The draws overlap and are blended, so they have to keep the order in which they were
    // submitted.
    EXPECT_EQ(ui->mode, kit::ViewMode::Sequential);
}

// Commands whose clip rectangle is empty or inverted draw nothing (as a scissor of size 0 they would
// be drawn unclipped), and the render-state reset request is no function to call.
TEST(UiContext, SkipsEmptyClipsAndTakesTheResetRequest) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    Renderer renderer;
    AppState state = makeState(1280, 720);
    for (int i = 0; i < 2; ++i) {
        renderer.beginFrame(state);
        ImGui::Begin("Developer");
        ImGui::Button("Reload mission");
        ImDrawList* drawList = ImGui::GetWindowDrawList();
        drawList->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
        // In order: inverted on both axes, no width, no height, and a proper rectangle that lies
        // wholly to the right of the 1280 pixel display, so it is empty only once it is cut to the
        // display.
        const ImVec2 clips[][2] = {
            {{300, 300}, {200, 200}}, {{300, 300}, {300, 400}}, {{300, 300}, {400, 300}}, {{2000, 300}, {2100, 400}}};
        for (const auto& clip : clips) {
            // With false the rectangle is not intersected with the window's own clip, so the draw
            // list receives it exactly as listed.
            drawList->PushClipRect(clip[0], clip[1], false);
            drawList->AddRectFilled(ImVec2(0, 0), ImVec2(1280, 720), IM_COL32(255, 0, 0, 255));
            drawList->PopClipRect();
        }
        ImGui::End();
        renderer.render(glm::mat4(1.0f), glm::mat4(1.0f));
    }
    const kit::RecordedFrame* frame = kit::lastRecordedFrame();
    ASSERT_NE(frame, nullptr);
    const kit::RecordedView* ui = frame->findView(6);
    ASSERT_NE(ui, nullptr);
    size_t draws = 0;
    for (const kit::RecordedDraw& draw : ui->draws) {
        if (draw.touchOnly) continue;
        ++draws;
        // A scissor is x, y, width and height. None of the four red rectangles may leave a draw
        // behind with a size of 0, and what remains has to end within the display.
        EXPECT_GT(draw.scissor[2], 0) << "clipped";
        EXPECT_GT(draw.scissor[3], 0) << "clipped";
        EXPECT_LE(draw.scissor[0] + draw.scissor[2], 1280) << "inside the display";
        EXPECT_LE(draw.scissor[1] + draw.scissor[3], 720) << "inside the display";
    }
    EXPECT_GT(draws, 0u) << "the window itself is drawn";
}
