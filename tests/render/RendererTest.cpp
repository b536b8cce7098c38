// The renderer's frame without a display, on the kit's recording null backend: views, passes and the
// Dear ImGui layer drawn into view six.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>

#include "DeveloperWindow.h"
#include "kit/KitTestSupport.h"
#include "kit/Recording.h"
#include "kit/kit.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/Renderer.h"
#include "support/AppStateSupport.h"
#include "support/PrivateUserFolder.h"

using namespace orvel;
using testsupport::drawDeveloperWindow;
using testsupport::makeAppState;
using testsupport::NullKit;

// `render` returns a frame number, so two frames in a row must give numbers one apart. The
// recording looked at afterwards is that of the second frame.
TEST(Renderer, EmptyFrameClearsViewZeroToGreyAndCountsFrames) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    // The UI saves its layout in the user folder when the renderer ends. Declared before the
    // renderer, this folder object is destroyed after it and is still in place for that save.
    testsupport::PrivateUserFolder user;
    Renderer renderer;
    AppState state = makeAppState(1280, 720);
    renderer.beginFrame(state);
    const uint32_t first = renderer.render(glm::mat4(1.0f), glm::mat4(1.0f));
    renderer.beginFrame(state);
    const uint32_t second = renderer.render(glm::mat4(1.0f), glm::mat4(1.0f));
    EXPECT_EQ(second, first + 1);
    const kit::RecordedFrame* frame = kit::lastRecordedFrame();
    ASSERT_NE(frame, nullptr);
    const kit::RecordedView* view0 = frame->findView(0);
    ASSERT_NE(view0, nullptr) << "view 0 runs even with nothing drawn";
    // One byte each for red, green, blue and alpha: 0x7F is 127 of 255, a middle grey, and 0xFF is
    // opaque.
    EXPECT_EQ(view0->clearRgba, 0x7F7F7FFFu);
    // Compared as a whole, so an extra clear flag fails the test as well as a missing one.
    EXPECT_EQ(view0->clearFlags, kit::kClearColor | kit::kClearDepth);
    EXPECT_EQ(state.resetFlags & 0x10u, 0x10u) << "2x multisampling requested";
}

TEST(Renderer, ResizeSetsWindowViewsAndTheAspectRatio) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    testsupport::PrivateUserFolder user;
    Renderer renderer;
    // Set before the frame begins and unlike the window's size, so a `beginFrame` that resized
    // view 4 too would show up as 1920 by 1080 below.
    kit::setViewRect(4, 0, 0, 8, 8);
    AppState state = makeAppState(1920, 1080);
    renderer.beginFrame(state);
    EXPECT_FLOAT_EQ(renderer.aspectRatio(), 1.7777778f);
    int passes = 0;
    renderer.addRenderCallback([&](RenderPass pass, const glm::mat4&, const glm::mat4&) {
        // Touching submits view 4 without a draw, so that the frame has a record of it to look up.
        if (pass == RenderPass::Selection) kit::touch(4);
        ++passes;
    });
    renderer.render(glm::mat4(1.0f), glm::mat4(1.0f));
    const kit::RecordedFrame* frame = kit::lastRecordedFrame();
    ASSERT_NE(frame, nullptr);
    for (kit::ViewId id : {0, 1, 2, 3}) {
        const kit::RecordedView* view = frame->findView(id);
        ASSERT_NE(view, nullptr) << id;
        EXPECT_EQ(view->rect[2], 1920) << id;
        EXPECT_EQ(view->rect[3], 1080) << id;
    }
    const kit::RecordedView* selection = frame->findView(4);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->rect[2], 8) << "the selection view keeps its own size";
    // The one callback runs once for each of the eight passes of the single `render`.
    EXPECT_EQ(passes, 8);
}

TEST(Renderer, CallbacksRunPassByPassInRegistrationOrder) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    testsupport::PrivateUserFolder user;
    Renderer renderer;
    std::vector<std::pair<int, int>> calls;
    for (int id = 0; id < 2; ++id) {
        // `id` is captured by value because the loop variable is gone by the time `render` makes
        // the calls; `calls` by reference, as both callbacks add to one list.
        renderer.addRenderCallback([&calls, id](RenderPass pass, const glm::mat4&, const glm::mat4&) {
            calls.push_back({int(pass), id});
        });
    }
    AppState state = makeAppState(1280, 720);
    renderer.beginFrame(state);
    renderer.render(glm::mat4(1.0f), glm::mat4(1.0f));
    ASSERT_EQ(calls.size(), 16u);
    // Call i must be pass i / 2 and callback i % 2, so call 5 is pass 2, callback 1. This also
    // holds the passes to being numbered from 0 in the order they run.
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].first, int(i / 2));
        EXPECT_EQ(calls[i].second, int(i % 2));
    }
}

TEST(UiContext, DrawsDearImGuiWindowsIntoViewSix) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    testsupport::PrivateUserFolder user;
    Renderer renderer;
    AppState state = makeAppState(1280, 720);
    state.mouse->setPosition(100, 100, 0, 1280, 720);
    const kit::RecordedView* ui = drawDeveloperWindow(renderer, state);
    ASSERT_NE(ui, nullptr);
    size_t draws = 0;
    for (const kit::RecordedDraw& draw : ui->draws) {
        if (draw.touchOnly) continue;
        ++draws;
        EXPECT_EQ(draw.textures.size(), 1u) << "the font atlas";
        EXPECT_NE(draw.state & kit::kStateBlendAlpha, 0u) << "alpha blending";
    }
    // Without this the checks in the loop would pass on a view that drew nothing.
    EXPECT_GT(draws, 0u);
    // Blended shapes that overlap come out right only when drawn in the order they were submitted.
    EXPECT_EQ(ui->mode, kit::ViewMode::Sequential);
}

// Commands whose clip rectangle is empty or inverted draw nothing (as a scissor of size 0 they would
// be drawn unclipped), and the render-state reset request is no function to call.
TEST(UiContext, SkipsEmptyClipsAndTakesTheResetRequest) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    testsupport::PrivateUserFolder user;
    Renderer renderer;
    AppState state = makeAppState(1280, 720);
    const kit::RecordedView* ui = drawDeveloperWindow(renderer, state, [] {
        ImDrawList* drawList = ImGui::GetWindowDrawList();
        // The reset request is a marker value in the callback field, not the address of a
        // function, so a renderer that called it like other callbacks would crash.
        drawList->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
        // In turn: inverted on both axes, no width, no height, and wholly to the right of the 1280
        // pixel wide display, which leaves nothing once cut to it.
        const ImVec2 clips[][2] = {
            {{300, 300}, {200, 200}}, {{300, 300}, {300, 400}}, {{300, 300}, {400, 300}}, {{2000, 300}, {2100, 400}}};
        for (const auto& clip : clips) {
            // With `false` the rectangle is not intersected with the window's own clip, so each
            // case stands by itself.
            drawList->PushClipRect(clip[0], clip[1], false);
            // The shape covers the whole display, so nothing but the clip can keep it from being
            // drawn.
            drawList->AddRectFilled(ImVec2(0, 0), ImVec2(1280, 720), IM_COL32(255, 0, 0, 255));
            drawList->PopClipRect();
        }
    });
    ASSERT_NE(ui, nullptr);
    size_t draws = 0;
    for (const kit::RecordedDraw& draw : ui->draws) {
        if (draw.touchOnly) continue;
        ++draws;
        EXPECT_GT(draw.scissor[2], 0) << "clipped";
        EXPECT_GT(draw.scissor[3], 0) << "clipped";
        // The scissor is x, y, width and height, so its right edge is the sum of entries 0 and 2.
        EXPECT_LE(draw.scissor[0] + draw.scissor[2], 1280) << "inside the display";
        EXPECT_LE(draw.scissor[1] + draw.scissor[3], 720) << "inside the display";
    }
    EXPECT_GT(draws, 0u) << "the window itself is drawn";
}

// A draw list of more vertices than 16-bit indices reach (a minimap's dots for thousands of units) is
// drawn in parts, each from its own first vertex, and every shape of it is drawn.
TEST(UiContext, DrawsADrawListOfMoreVerticesThanSixteenBitIndicesReach) {
    NullKit nullKit(6u << 20, 2u << 20);  // the game's transient buffers: room for the whole list
    ASSERT_TRUE(nullKit.ok);
    testsupport::PrivateUserFolder user;
    Renderer renderer;
    AppState state = makeAppState(1280, 720);
    constexpr int kRectangles = 20000;  // four vertices each: 80,000 vertices
    const kit::RecordedView* ui = drawDeveloperWindow(renderer, state, [] {
        ImDrawList* drawList = ImGui::GetWindowDrawList();
        for (int i = 0; i < kRectangles; ++i) {
            // Rectangle 12345 lands at x 45, y 23. From 10000 on the places repeat, which does no
            // harm, as indices are counted and not pixels.
            const float x = float(i % 100), y = float(i / 100 % 100);
            drawList->AddRectFilled(ImVec2(x, y), ImVec2(x + 2.0f, y + 2.0f), IM_COL32(255, 0, 0, 255));
        }
    });
    ASSERT_NE(ui, nullptr);
    uint32_t indices = 0, furthestStart = 0;
    for (const kit::RecordedDraw& draw : ui->draws) {
        // A draw without a vertex stream has no first entry to read the start from.
        if (draw.touchOnly || draw.vertexStreams.empty()) continue;
        indices += draw.indexBuffer.num;
        furthestStart = std::max(furthestStart, draw.vertexStreams[0].start);
    }
    // 20,000 rectangles of six indices make 120,000; the window's own shapes add more, hence at
    // least and not exactly.
    EXPECT_GE(indices, uint32_t(kRectangles) * 6) << "every rectangle's two triangles";
    EXPECT_GT(furthestStart, 0u) << "a later part starts at its own first vertex";
}
