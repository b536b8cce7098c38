// The default mission's picture through the real renderer and shaders on a virtual display, with the
// game's 2× multisampling: the screen-space layers (developer window, health bars, minimap, cursor)
// drawn onto the resolved image must leave the picture as it was when they were multisampled with the
// scene and resolved with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "halvo/game/EngineContext.h"
#include "halvo/game/GameContext.h"
#include "halvo/game/GameFrame.h"
#include "halvo/view/MissionDrawn.h"
#include "orvel/physics/PhysicsWorld.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/Renderer.h"
#include "support/AppStateSupport.h"
#include "support/GameSandbox.h"
#include "support/GlKitTest.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr kit::ViewId kScreenViews[] = {orvel::viewOf(orvel::RenderPass::DeveloperUi),
                                        orvel::viewOf(orvel::RenderPass::Overlay)};
// A channel difference below this is rounding: a blend on the resolved image against the resolve of
// blends on the samples, or a smoothed edge whose samples fell differently.
constexpr int kNoise = 24;
// Pixels allowed beyond the noise: the edges of round shapes (frame corners, minimap dots).
constexpr size_t kEdgePixels = 600;
// What the developer window alone changes if it goes missing: far more than the edges above.
static_assert(kEdgePixels * 100 < size_t(kWidth) * kHeight);

class MissionPicture : public testsupport::GlKitTest<kWidth, kHeight> {
protected:
    void SetUp() override {
        GlKitTest::SetUp();
        if (HasFatalFailure()) return;
        sandbox_.useDefaultMission();
        previousDir_ = std::filesystem::current_path();
        std::filesystem::current_path(sandbox_.gameDir());
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::current_path(previousDir_, error);
        GlKitTest::TearDown();
    }

    testsupport::GameSandbox sandbox_;
    std::filesystem::path previousDir_;
};

// The largest difference of a pixel's colour channels between two read-back pictures.
int channelDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t pixel) {
    int largest = 0;
    for (size_t c = 0; c < 3; ++c) largest = std::max(largest, std::abs(int(a[pixel * 4 + c]) - int(b[pixel * 4 + c])));
    return largest;
}

TEST_F(MissionPicture, ScreenLayersOnTheResolvedImageLookAsWhenMultisampledWithTheScene) {
    orvel::AppState app = testsupport::makeAppState(kWidth, kHeight);
    app.fileReader = std::make_unique<orvel::FileReader>();
    // The cursor inside the developer window, over a button's rounded corner.
    app.mouse->setPosition(30, 90, 0, kWidth, kHeight);
    halvo::EngineContext engine(&app);
    halvo::GameContext game(&engine);
    game.loadMission(halvo::GameContext::kDefaultMission);
    uint32_t frameNumber = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    bool settled = false;
    while (!settled && std::chrono::steady_clock::now() < deadline) {
        frameNumber = halvo::runGameFrame(engine, game, app, frameNumber);
        settled = halvo::missionDrawnInFull(game, engine) && engine.loaderScheduler()->pendingCount() == 0 &&
                  engine.physicsWorld()->bodiesAtRest();
    }
    ASSERT_TRUE(settled) << "the default mission was not drawn in full and at rest in time";
    ASSERT_EQ(app.multisampleFlags & kit::kResetMsaaMask, orvel::Renderer::kMultisample2x);
    kit::reset(kWidth, kHeight, app.resetFlags);

    // One frame's picture, with the screen layers on the resolved image or multisampled with the scene.
    const auto picture = [&](bool afterResolve) {
        for (kit::ViewId view : kScreenViews) kit::setViewAfterResolve(view, afterResolve);
        // A frame to settle the layers' own state (the developer window's hover), then the one read.
        frameNumber = halvo::runGameFrame(engine, game, app, frameNumber);
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        kit::readBackBuffer(pixels.data(), uint32_t(pixels.size()));
        frameNumber = halvo::runGameFrame(engine, game, app, frameNumber);
        return pixels;
    };
    const std::vector<uint8_t> multisampled = picture(false);
    const std::vector<uint8_t> onResolved = picture(true);
    const std::vector<uint8_t> multisampledAgain = picture(false);

    // The soldiers may walk meanwhile: only the pixels the two multisampled pictures agree on (the one
    // before and the one after) are compared.
    size_t stable = 0, changed = 0;
    int largest = 0;
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
        if (channelDifference(multisampled, multisampledAgain, i) > kNoise) continue;
        ++stable;
        const int difference = channelDifference(multisampled, onResolved, i);
        largest = std::max(largest, difference);
        if (difference > kNoise) ++changed;
    }
    ASSERT_GE(stable, size_t(kWidth) * kHeight * 9 / 10) << "the mission's picture moved too much to compare";
    EXPECT_LE(changed, kEdgePixels) << "largest channel difference " << largest;
}

}  // namespace
