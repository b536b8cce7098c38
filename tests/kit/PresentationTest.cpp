// The OpenGL backend presents the same picture whichever way it reaches the window: drawn straight into
// it, resolved into it from a multisampled target, or copied (and scaled) from an off-screen target.
// The window is read back through the X server, as a player's screen would show it.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "fs_test_color.bin.h"
#include "kit/kit.h"
#include "support/GlWindow.h"
#include "support/X11Client.h"
#include "support/Xvfb.h"
#include "vs_test_color.bin.h"

namespace {

constexpr int kWindowWidth = 64, kWindowHeight = 48;
constexpr uint32_t kClear = 0x203060FF;
constexpr testsupport::Rgb kClearRgb{0x20, 0x30, 0x60};
constexpr testsupport::Rgb kRed{255, 0, 0};
constexpr testsupport::Rgb kGreen{0, 255, 0};

bool operator==(const testsupport::Rgb& a, const testsupport::Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

std::string describe(const testsupport::Rgb& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// A rectangle in pixels of the kit's back buffer, top left origin.
struct PixelRect {
    int x0, y0, x1, y1;
    bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The scene: a red rectangle from a static buffer and a green one from transient memory, both on pixel
// boundaries so that multisampling leaves their edges exact.
constexpr PixelRect kRedRect{8, 12, 32, 36};
constexpr PixelRect kGreenRect{40, 24, 56, 42};

testsupport::Rgb expectedAt(double u, double v) {  // u, v in [0, 1) across the picture
    const int x = int(u * kWindowWidth), y = int(v * kWindowHeight);
    if (kRedRect.contains(x, y)) return kRed;
    if (kGreenRect.contains(x, y)) return kGreen;
    return kClearRgb;
}

// Two triangles covering `r` (given in window pixels) in normalised device coordinates.
std::array<float, 18> quad(const PixelRect& r) {
    const float l = float(r.x0) / kWindowWidth * 2 - 1, rt = float(r.x1) / kWindowWidth * 2 - 1;
    const float t = 1 - float(r.y0) / kWindowHeight * 2, b = 1 - float(r.y1) / kWindowHeight * 2;
    return {l, b, 0, rt, b, 0, rt, t, 0, l, b, 0, rt, t, 0, l, t, 0};
}

struct Path {
    const char* name;
    bool windowDepthStencil;
    uint32_t resetFlags;
    int kitWidth, kitHeight;
};

class KitPresentation : public testing::TestWithParam<Path> {
protected:
    static void SetUpTestSuite() { xvfb_ = std::make_unique<testsupport::Xvfb>(kWindowWidth, kWindowHeight); }
    static void TearDownTestSuite() { xvfb_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start";
        const Path& path = GetParam();
        testsupport::GlWindowOptions options;
        options.depthStencil = path.windowDepthStencil;
        options.shown = true;
        options.title = path.name;
        window_ = std::make_unique<testsupport::GlWindow>(kWindowWidth, kWindowHeight, options);
        ASSERT_TRUE(window_->ok()) << "no OpenGL 4.5 context";
        kit::Init init;
        init.type = kit::RendererType::OpenGL;
        init.width = uint16_t(path.kitWidth);
        init.height = uint16_t(path.kitHeight);
        init.resetFlags = path.resetFlags;
        init.swapBuffers = [this] { window_->swap(); };
        init.windowSize = [this](uint32_t& w, uint32_t& h) { window_->drawableSize(w, h); };
        ASSERT_TRUE(kit::init(init));
        ASSERT_TRUE(x11_.connected());
        xWindow_ = x11_.waitForWindow(path.name, std::chrono::seconds(5));
        ASSERT_NE(xWindow_, 0u) << "the window did not appear";

        program_ = kit::createProgram(kit::createShader(kit::copy(vs_test_color, sizeof(vs_test_color))),
                                      kit::createShader(kit::copy(fs_test_color, sizeof(fs_test_color))), true);
        color_ = kit::createUniform("u_color", kit::UniformType::Vec4);
        layout_.begin().add(kit::Attrib::Position, 3, kit::AttribType::Float).end();
        const auto red = quad(kRedRect);
        redQuad_ = kit::createVertexBuffer(kit::copy(red.data(), sizeof(red)), layout_);
    }

    void TearDown() override {
        if (kit::isInitialized()) {
            kit::destroy(redQuad_);
            kit::destroy(color_);
            kit::destroy(program_);
            kit::shutdown();
        }
        window_.reset();
    }

    // Records the scene into view 0; the green rectangle's vertices and indices are transient.
    void submitScene(const PixelRect& green, const float* view = nullptr) {
        kit::setViewClear(0, kit::kClearColor | kit::kClearDepth, kClear);
        kit::setViewRect(0, 0, 0, uint16_t(GetParam().kitWidth), uint16_t(GetParam().kitHeight));
        kit::setViewTransform(0, view, nullptr);
        const uint64_t state = kit::kStateWriteRgb | kit::kStateWriteA | kit::kStateWriteZ | kit::kStateDepthTestLess;
        const float red[4] = {1, 0, 0, 1}, greenColor[4] = {0, 1, 0, 1};
        kit::setUniform(color_, red);
        kit::setVertexBuffer(0, redQuad_);
        kit::setState(state);
        kit::submit(0, program_);

        const auto vertices = quad(green);
        kit::TransientVertexBuffer tvb;
        kit::TransientIndexBuffer tib;
        ASSERT_TRUE(kit::allocTransientVertexBuffer(&tvb, 6, layout_));
        ASSERT_TRUE(kit::allocTransientIndexBuffer(&tib, 6));
        std::memcpy(tvb.data, vertices.data(), sizeof(vertices));
        auto* indices = reinterpret_cast<uint16_t*>(tib.data);
        for (uint16_t i = 0; i < 6; ++i) indices[i] = i;
        kit::setUniform(color_, greenColor);
        kit::setVertexBuffer(0, &tvb);
        kit::setIndexBuffer(&tib);
        kit::setState(state);
        kit::submit(0, program_);
    }

    // The window's pixels once they match `expected` everywhere it is checked, or the last capture.
    template <typename Check>
    std::vector<testsupport::Rgb> captureUntil(Check check) {
        std::vector<testsupport::Rgb> pixels;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        do {
            int w = 0, h = 0;
            pixels = x11_.capture(xWindow_, w, h);
            if (w == kWindowWidth && h == kWindowHeight && check(pixels)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        return pixels;
    }

    static inline std::unique_ptr<testsupport::Xvfb> xvfb_;
    std::unique_ptr<testsupport::GlWindow> window_;
    testsupport::X11Client x11_;
    Window xWindow_ = 0;
    kit::ProgramHandle program_;
    kit::UniformHandle color_;
    kit::VertexLayout layout_;
    kit::VertexBufferHandle redQuad_;
};

bool scaled(const Path& p) { return p.kitWidth != kWindowWidth || p.kitHeight != kWindowHeight; }

// Whether a window pixel is far enough from every edge of the scene to have one exact colour even when
// the picture was scaled with filtering.
bool inExactArea(const Path& p, int x, int y) {
    if (!scaled(p)) return true;
    for (const PixelRect& r : {kRedRect, kGreenRect}) {
        for (int dx = -2; dx <= 2; ++dx) {
            for (int dy = -2; dy <= 2; ++dy) {
                if (r.contains(x, y) != r.contains(x + dx, y + dy)) return false;
            }
        }
    }
    return true;
}

TEST_P(KitPresentation, TheWindowShowsTheWholeScene) {
    const Path& path = GetParam();
    submitScene(kGreenRect);
    kit::frame();
    submitScene(kGreenRect);
    kit::frame();
    int mismatches = 0;
    std::string first;
    auto check = [&](const std::vector<testsupport::Rgb>& pixels) {
        mismatches = 0;
        first.clear();
        for (int y = 0; y < kWindowHeight; ++y) {
            for (int x = 0; x < kWindowWidth; ++x) {
                if (!inExactArea(path, x, y)) continue;
                const testsupport::Rgb want = expectedAt((x + 0.5) / kWindowWidth, (y + 0.5) / kWindowHeight);
                const testsupport::Rgb got = pixels[size_t(y) * kWindowWidth + x];
                if (!(got == want)) {
                    if (mismatches++ == 0) {
                        first = "(" + std::to_string(x) + "," + std::to_string(y) + ") is " + describe(got) +
                                ", expected " + describe(want);
                    }
                }
            }
        }
        return mismatches == 0;
    };
    captureUntil(check);
    EXPECT_EQ(mismatches, 0) << "first: " << first;
}

TEST_P(KitPresentation, ReadBackReturnsTheFramesPixels) {
    const Path& path = GetParam();
    submitScene(kGreenRect);
    std::vector<uint8_t> pixels(size_t(path.kitWidth) * path.kitHeight * 4);
    const uint32_t ready = kit::readBackBuffer(pixels.data(), uint32_t(pixels.size()));
    EXPECT_EQ(kit::frame(), ready);
    for (int y = 0; y < path.kitHeight; ++y) {
        for (int x = 0; x < path.kitWidth; ++x) {
            const testsupport::Rgb want = expectedAt((x + 0.5) / path.kitWidth, (y + 0.5) / path.kitHeight);
            const uint8_t* got = pixels.data() + (size_t(y) * path.kitWidth + x) * 4;
            ASSERT_TRUE(got[0] == want.r && got[1] == want.g && got[2] == want.b)
                << "(" << x << "," << y << ") is " << int(got[0]) << "," << int(got[1]) << "," << int(got[2])
                << ", expected " << describe(want);
        }
    }
}

// Transient memory and the view's matrices change every frame; each frame must show its own.
TEST_P(KitPresentation, EachFrameShowsItsOwnTransientDataAndViewTransform) {
    const Path& path = GetParam();
    constexpr int kFrames = 7;  // more than the frames the transient memory keeps in flight
    for (int k = 0; k < kFrames; ++k) {
        // The view transform moves everything k pixels right; the green rectangle's vertices are placed so
        // that it lands on block k.
        const PixelRect green{k * 8 - k, 40, k * 8 + 8 - k, 48};
        float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(k) * 2.0f / kWindowWidth, 0, 0, 1};
        submitScene(green, view);
        std::vector<uint8_t> pixels(size_t(path.kitWidth) * path.kitHeight * 4);
        const uint32_t ready = kit::readBackBuffer(pixels.data(), uint32_t(pixels.size()));
        ASSERT_EQ(kit::frame(), ready);
        const double sx = double(path.kitWidth) / kWindowWidth, sy = double(path.kitHeight) / kWindowHeight;
        auto at = [&](int x, int y) {  // window coordinates, scaled to the kit's image
            const uint8_t* p = pixels.data() + (size_t(int(y * sy)) * path.kitWidth + size_t(x * sx)) * 4;
            return testsupport::Rgb{p[0], p[1], p[2]};
        };
        for (int block = 0; block < kFrames; ++block) {
            const testsupport::Rgb want = block == k ? kGreen : kClearRgb;
            EXPECT_EQ(describe(at(block * 8 + 4, 44)), describe(want)) << "frame " << k << ", block " << block;
        }
        // The red rectangle's left edge follows the view: just left of it is clear, just right is red.
        const int left = kRedRect.x0 + k;
        EXPECT_EQ(describe(at(left - 2, 24)), describe(kClearRgb)) << "frame " << k;
        EXPECT_EQ(describe(at(left + 2, 24)), describe(kRed)) << "frame " << k;
    }
}

// A multisampled pixel shows the mean of all its samples, however many the driver gives for the count
// asked: an edge through the pixels' centres covers half the samples of each pixel it crosses (in every
// standard sample pattern), so those pixels are half red and half the clear colour.
// The multisampled paths only.
class KitMultisampledPresentation : public KitPresentation {};

TEST_P(KitMultisampledPresentation, AnEdgeShowsTheMeanOfAllItsSamples) {
    const Path& path = GetParam();
    const float h = float(path.kitHeight);
    const int edgeRow = path.kitHeight / 2;
    // From the top to the centres of the pixels of row `edgeRow`, in normalised device coordinates.
    const float l = -1.0f, r = 1.0f, t = 1.0f, b = 1.0f - (float(edgeRow) + 0.5f) / h * 2.0f;
    const std::array<float, 18> vertices{l, b, 0, r, b, 0, r, t, 0, l, b, 0, r, t, 0, l, t, 0};
    kit::setViewClear(0, kit::kClearColor | kit::kClearDepth, kClear);
    kit::setViewRect(0, 0, 0, uint16_t(path.kitWidth), uint16_t(path.kitHeight));
    kit::TransientVertexBuffer tvb;
    ASSERT_TRUE(kit::allocTransientVertexBuffer(&tvb, 6, layout_));
    std::memcpy(tvb.data, vertices.data(), sizeof(vertices));
    const float red[4] = {1, 0, 0, 1};
    kit::setUniform(color_, red);
    kit::setVertexBuffer(0, &tvb);
    kit::setState(kit::kStateWriteRgb | kit::kStateWriteA | kit::kStateMsaa);
    kit::submit(0, program_);
    std::vector<uint8_t> pixels(size_t(path.kitWidth) * path.kitHeight * 4);
    const uint32_t ready = kit::readBackBuffer(pixels.data(), uint32_t(pixels.size()));
    ASSERT_EQ(kit::frame(), ready);
    auto redAt = [&](int x, int y) { return int(pixels[(size_t(y) * path.kitWidth + x) * 4]); };
    const int x = path.kitWidth / 2;
    EXPECT_EQ(redAt(x, edgeRow - 1), 255);
    EXPECT_EQ(redAt(x, edgeRow + 1), int(kClearRgb.r));
    const int half = (255 + int(kClearRgb.r)) / 2, tolerance = (255 - int(kClearRgb.r)) / 5;
    EXPECT_NEAR(redAt(x, edgeRow), half, tolerance) << "the edge's pixels should mix the two colours evenly";
}

// A view drawn after the resolve lands single-sampled on the resolved scene: its own edge through the
// pixels' centres is hard (each pixel wholly in or out), the scene's multisampled edge beside it stays
// mixed, and neither the read-back nor the presentation resolves the scene again over it.
TEST_P(KitMultisampledPresentation, AViewAfterTheResolveDrawsSingleSampledOverTheScene) {
    const Path& path = GetParam();
    const float w = float(path.kitWidth), h = float(path.kitHeight);
    const int edgeRow = path.kitHeight / 2, edgeColumn = path.kitWidth / 4;
    // The scene: red from the top to the centres of row `edgeRow`. The overlay: green from the left to
    // the centres of column `edgeColumn`. Normalised device coordinates.
    const float b = 1.0f - (float(edgeRow) + 0.5f) / h * 2.0f;
    const float r = (float(edgeColumn) + 0.5f) / w * 2.0f - 1.0f;
    const std::array<float, 18> redBand{-1, b, 0, 1, b, 0, 1, 1, 0, -1, b, 0, 1, 1, 0, -1, 1, 0};
    const std::array<float, 18> greenBand{-1, -1, 0, r, -1, 0, r, 1, 0, -1, -1, 0, r, 1, 0, -1, 1, 0};
    constexpr kit::ViewId kScene = 0, kOverlay = 1;
    kit::setViewClear(kScene, kit::kClearColor | kit::kClearDepth, kClear);
    kit::setViewAfterResolve(kOverlay, true);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    for (const auto& [view, band, colour] :
         {std::tuple{kScene, &redBand, red}, std::tuple{kOverlay, &greenBand, green}}) {
        kit::setViewRect(view, 0, 0, uint16_t(path.kitWidth), uint16_t(path.kitHeight));
        kit::TransientVertexBuffer tvb;
        ASSERT_TRUE(kit::allocTransientVertexBuffer(&tvb, 6, layout_));
        std::memcpy(tvb.data, band->data(), sizeof(*band));
        kit::setUniform(color_, colour);
        kit::setVertexBuffer(0, &tvb);
        kit::setState(kit::kStateWriteRgb | kit::kStateWriteA | kit::kStateMsaa);
        kit::submit(view, program_);
    }
    std::vector<uint8_t> pixels(size_t(path.kitWidth) * path.kitHeight * 4);
    const uint32_t ready = kit::readBackBuffer(pixels.data(), uint32_t(pixels.size()));
    ASSERT_EQ(kit::frame(), ready);
    kit::setViewAfterResolve(kOverlay, false);
    auto at = [&](int x, int y) {
        const uint8_t* p = pixels.data() + (size_t(y) * path.kitWidth + x) * 4;
        return testsupport::Rgb{p[0], p[1], p[2]};
    };
    // The overlay covers the scene on its side of the edge, red band and clear colour alike.
    EXPECT_EQ(describe(at(edgeColumn / 2, edgeRow - 1)), describe(kGreen));
    EXPECT_EQ(describe(at(edgeColumn / 2, edgeRow + 1)), describe(kGreen));
    // Its edge is single-sampled: every pixel of column `edgeColumn` wholly green or wholly the scene's.
    for (int y = 0; y < path.kitHeight; ++y) {
        const testsupport::Rgb got = at(edgeColumn, y);
        EXPECT_TRUE(got == kGreen || got.g == at(edgeColumn + 1, y).g)
            << "row " << y << ": " << describe(got) << " mixes the overlay's edge";
    }
    // The scene right of the overlay: its own multisampled edge resolved, half red.
    const int x = path.kitWidth * 3 / 4;
    EXPECT_EQ(at(x, edgeRow - 1).r, 255);
    const int half = (255 + int(kClearRgb.r)) / 2, tolerance = (255 - int(kClearRgb.r)) / 5;
    EXPECT_NEAR(at(x, edgeRow).r, half, tolerance) << "the scene's edge should still mix the two colours evenly";
}

const Path kDirect{"direct", true, kit::kResetNone, kWindowWidth, kWindowHeight};
const Path kMultisampled{"multisampled", true, kit::kResetMsaaX2, kWindowWidth, kWindowHeight};
const Path kOffScreen{"offScreenWithoutWindowDepth", false, kit::kResetNone, kWindowWidth, kWindowHeight};
const Path kMultisampledOffScreen{"multisampledWithoutWindowDepth", false, kit::kResetMsaaX4, kWindowWidth,
                                  kWindowHeight};
const Path kScaled{"scaledFromHalfSize", true, kit::kResetNone, kWindowWidth / 2, kWindowHeight / 2};
const Path kScaledMultisampled{"scaledMultisampled", true, kit::kResetMsaaX2, kWindowWidth / 2, kWindowHeight / 2};

std::string pathName(const testing::TestParamInfo<Path>& path) { return path.param.name; }

INSTANTIATE_TEST_SUITE_P(Paths, KitPresentation,
                         testing::Values(kDirect, kMultisampled, kOffScreen, kMultisampledOffScreen, kScaled,
                                         kScaledMultisampled),
                         pathName);
INSTANTIATE_TEST_SUITE_P(Paths, KitMultisampledPresentation,
                         testing::Values(kMultisampled, kMultisampledOffScreen, kScaledMultisampled), pathName);

}  // namespace
