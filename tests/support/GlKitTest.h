#pragma once

// A test fixture that draws through the kit's OpenGL backend: a private X server of Width × Height
// for the test suite, and for each test a hidden window of that size with an OpenGL 4.5 context, the
// kit presenting into it. A fixture with more to set up calls SetUp() first and stops when it failed
// (HasFatalFailure()); one with more to tear down calls TearDown() last. Header-only; link X11.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/kit.h"
#include "support/GlWindow.h"
#include "support/Xvfb.h"

namespace testsupport {

template <uint16_t Width, uint16_t Height>
class GlKitTest : public testing::Test {
protected:
    static constexpr uint16_t kWidth = Width, kHeight = Height;

    static void SetUpTestSuite() { xvfb_ = std::make_unique<Xvfb>(kWidth, kHeight); }
    static void TearDownTestSuite() { xvfb_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start";
        window_ = std::make_unique<GlWindow>(kWidth, kHeight);
        ASSERT_TRUE(window_->ok()) << "no OpenGL 4.5 context";
        kit::Init init;
        init.type = kit::RendererType::OpenGL;
        init.width = kWidth;
        init.height = kHeight;
        init.swapBuffers = [this] { window_->swap(); };
        ASSERT_TRUE(kit::init(init));
        kitRunning_ = true;
    }

    void TearDown() override {
        if (kitRunning_) kit::shutdown();
        kitRunning_ = false;
        window_.reset();
    }

    // Ends the frame and returns its back buffer: RGBA8, rows top to bottom.
    std::vector<uint8_t> readBackFrame() {
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        const uint32_t ready = kit::readBackBuffer(pixels.data(), uint32_t(pixels.size()));
        EXPECT_EQ(kit::frame(), ready);
        return pixels;
    }

    // The pixel at (x, y) of a read-back buffer.
    static const uint8_t* pixel(const std::vector<uint8_t>& pixels, int x, int y) {
        return pixels.data() + (size_t(y) * kWidth + size_t(x)) * 4;
    }

    static inline std::unique_ptr<Xvfb> xvfb_;
    std::unique_ptr<GlWindow> window_;
    bool kitRunning_ = false;
};

}  // namespace testsupport
