// The frame's tick clock: how many ticks each frame runs at each speed, the bound per frame, pause, the
// blend between ticks and what it says when the machine falls behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "halvo/sim/TickClock.h"
#include "support/CapturedLog.h"

using namespace halvo;

namespace {

constexpr double kTick = TickClock::kTickSeconds;

struct Pacing {
    const char* name;
    double frameSeconds;
    size_t speedIndex;
    int frames;
    int ticks;  // over all the frames
};

class TickPacing : public testing::TestWithParam<Pacing> {};

TEST_P(TickPacing, RunsTheTicksGameTimeHasReached) {
    const Pacing& pacing = GetParam();
    TickClock clock;
    clock.setSpeedIndex(pacing.speedIndex);
    int ticks = 0, most = 0;
    for (int i = 0; i < pacing.frames; ++i) {
        const int due = clock.advance(pacing.frameSeconds);
        most = std::max(most, due);
        ticks += due;
    }
    EXPECT_EQ(ticks, pacing.ticks);
    EXPECT_LE(most, TickClock::kMaxTicksPerFrame);
}

INSTANTIATE_TEST_SUITE_P(
    FrameRatesAndSpeeds, TickPacing,
    testing::Values(Pacing{"OneTickAFrame", kTick, TickClock::kNormalSpeed, 90, 90},
                    Pacing{"Fps240", 1.0 / 240.0, TickClock::kNormalSpeed, 240, 30},
                    Pacing{"Fps4", 0.25, TickClock::kNormalSpeed, 8, 60}, Pacing{"QuarterSpeed", kTick, 0, 120, 30},
                    Pacing{"EightTimesAt60Fps", 1.0 / 60.0, 5, 60, 240},
                    // Two seconds a frame would be sixty ticks: a frame runs eight, and the rest is let go.
                    Pacing{"TooSlowToKeepUp", 2.0, TickClock::kNormalSpeed, 3, 3 * TickClock::kMaxTicksPerFrame}),
    [](const testing::TestParamInfo<Pacing>& each) { return each.param.name; });

TEST(TickClock, PausedOrNotRunningNoGameTimePasses) {
    TickClock clock;
    clock.setPaused(true);
    EXPECT_EQ(clock.advance(1.0), 0);
    clock.togglePause();
    EXPECT_EQ(clock.advance(1.0, false), 0) << "what the ticks need has not loaded";
    EXPECT_EQ(clock.advance(kTick), 1) << "nothing was kept from the paused frames";
}

TEST(TickClock, TheBlendIsHowFarGameTimeIsPastTheLastTick) {
    TickClock clock;
    clock.advance(kTick * 2.25);
    EXPECT_NEAR(clock.blend(), 0.25f, 1e-5f);
    clock.advance(kTick * 0.5);
    EXPECT_NEAR(clock.blend(), 0.75f, 1e-5f);
}

TEST(TickClock, SpeedsStepThroughTheirListAndStopAtItsEnds) {
    TickClock clock;
    EXPECT_EQ(clock.speed(), 1.0f);
    for (float expected : {2.0f, 4.0f, 8.0f, 8.0f}) {
        clock.faster();
        EXPECT_EQ(clock.speed(), expected);
    }
    clock.setSpeedIndex(TickClock::kNormalSpeed);
    for (float expected : {0.5f, 0.25f, 0.25f}) {
        clock.slower();
        EXPECT_EQ(clock.speed(), expected);
    }
}

TEST(TickClock, SaysOnceWhenItFallsBehindAndOnceWhenItKeepsUpAgain) {
    testsupport::CapturedLog log;
    TickClock clock;
    // Half a second a frame asks for fifteen ticks and gets eight: 0.53x.
    for (int i = 0; i < 8; ++i) clock.advance(0.5);
    EXPECT_TRUE(clock.lagging());
    EXPECT_NEAR(clock.rate(), 8.0 / 15.0, 1e-6);
    for (int i = 0; i < 120; ++i) clock.advance(1.0 / 60.0);
    EXPECT_FALSE(clock.lagging());
    EXPECT_EQ(log.linesWith({"Simulation at 0.5x"}).size(), 1u) << log.text();
    EXPECT_EQ(log.linesWith({"Simulation back at 1x"}).size(), 1u) << log.text();
}

}  // namespace
