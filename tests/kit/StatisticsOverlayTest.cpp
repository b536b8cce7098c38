// The statistics: each view's GPU time from timer queries, and the overlay that shows them, drawn in the
// window's top right corner where it leaves the top left (the developer window's title bar) alone.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstring>
#include <vector>

#include "kit/kit.h"
#include "support/GlKitTest.h"

namespace {

constexpr uint16_t kWidth = 640, kHeight = 360;
// How many frames pass before the first timer results are read (the kit never waits for them).
constexpr int kFramesToMeasure = 8;

class StatisticsOverlay : public testsupport::GlKitTest<kWidth, kHeight> {
protected:
    // Restarts the kit with a swap that first keeps the window's finished image (overlay included),
    // rows bottom to top.
    void SetUp() override {
        GlKitTest::SetUp();
        if (HasFatalFailure()) return;
        kit::shutdown();
        kit::Init init;
        init.type = kit::RendererType::OpenGL;
        init.width = kWidth;
        init.height = kHeight;
        init.swapBuffers = [this] {
            presented_.resize(size_t(kWidth) * kHeight * 4);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            glReadBuffer(GL_BACK);
            glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, presented_.data());
            window_->swap();
        };
        ASSERT_TRUE(kit::init(init));
    }

    // Whether the presented pixel at (x, y), counted from the top left, is the overlay's text colour.
    bool isText(int x, int y) const {
        const uint8_t* p = presented_.data() + (size_t(kHeight - 1 - y) * kWidth + size_t(x)) * 4;
        return p[0] == 0xFF && p[1] == 0xFF && p[2] == 0x40;
    }

    int textPixels(int x0, int y0, int x1, int y1) const {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) count += isText(x, y) ? 1 : 0;
        }
        return count;
    }

    std::vector<uint8_t> presented_;
};

TEST_F(StatisticsOverlay, MeasuresTheGpuTimeOfEveryViewThatRanAndOfNoOtherWhileShown) {
    kit::setViewName(0, "scene");
    kit::setViewName(2, "a name longer than the overlay keeps");
    kit::setViewClear(0, kit::kClearColor | kit::kClearDepth, 0x000000FF, 1.0f, 0);
    kit::setViewClear(2, kit::kClearDepth, 0, 1.0f, 0);
    const auto runViews = [] {
        for (int frame = 0; frame < kFramesToMeasure; ++frame) {
            kit::touch(0);
            kit::touch(2);
            kit::frame();
        }
    };
    runViews();
    const kit::Stats* stats = kit::getStats();
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->gpuTimedViews, 0u) << "no timer queries while the overlay is hidden";

    kit::setDebug(kit::kDebugStats);
    runViews();
    EXPECT_EQ(stats->gpuTimedViews, (1u << 0) | (1u << 2));
    EXPECT_GE(stats->gpuTimeView[0], 0);
    EXPECT_GE(stats->gpuTimeView[2], 0);
    EXPECT_STREQ(stats->viewName[0], "scene");
    EXPECT_EQ(std::strlen(stats->viewName[2]), kit::kViewNameSize - 1);
    EXPECT_STREQ(stats->viewName[1], "");

    // A view that stops running is no longer reported once its last frame has been read.
    for (int frame = 0; frame < kFramesToMeasure; ++frame) {
        kit::touch(2);
        kit::frame();
    }
    EXPECT_EQ(kit::getStats()->gpuTimedViews, 1u << 2);

    kit::setDebug(kit::kDebugNone);
    runViews();
    EXPECT_EQ(kit::getStats()->gpuTimedViews, 0u) << "hiding the overlay forgets the times";
}

TEST_F(StatisticsOverlay, SitsInTheTopRightCornerWithALineForEachMeasuredView) {
    kit::setDebug(kit::kDebugStats);
    kit::setViewClear(0, kit::kClearColor | kit::kClearDepth, 0x000000FF, 1.0f, 0);
    for (int frame = 0; frame < kFramesToMeasure; ++frame) {
        kit::touch(0);
        kit::frame();
    }
    ASSERT_EQ(presented_.size(), size_t(kWidth) * kHeight * 4);
    EXPECT_EQ(textPixels(0, 0, kWidth / 2, kHeight), 0) << "the left half, where the developer window is, stays clear";
    EXPECT_GT(textPixels(kWidth / 2, 0, kWidth, kHeight / 4), 0);
    // Four lines of totals and one for view 0: the fifth line (rows of 18 pixels from the top margin of
    // 8) carries text, the sixth none.
    constexpr int kMargin = 8, kLineHeight = 18;
    EXPECT_GT(textPixels(kWidth / 2, kMargin + 4 * kLineHeight, kWidth, kMargin + 5 * kLineHeight), 0);
    EXPECT_EQ(textPixels(kWidth / 2, kMargin + 5 * kLineHeight, kWidth, kMargin + 6 * kLineHeight), 0);
}

}  // namespace
