// The simulation's generator: the published xoshiro256** and splitmix64 sequences, ranges mapped by its
// own arithmetic to pinned values, and a state that can be read and set for saves.
#include "halvo/sim/SimRandom.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>

using halvo::SimRandom;

namespace {

TEST(SimRandom, FollowsThePublishedXoshiroAndSplitMixSequences) {
    SimRandom random;
    ASSERT_TRUE(random.setState({1, 2, 3, 4}));
    EXPECT_EQ(random.next(), 11520u);
    EXPECT_EQ(random.next(), 0u);
    EXPECT_EQ(random.next(), 1509978240u);
    EXPECT_EQ(random.next(), 1215971899390074240u);

    // Seed 0 through splitmix64: its first output is the generator's first word.
    random.seed(0);
    EXPECT_EQ(random.state(), (SimRandom::State{0xe220a8397b1dcdafull, 0x6e789e6aa1b965f4ull, 0x06c45d188009454full,
                                                0xf88bb8a8724c81ecull}));
}

// The numbers scripts see for seed 42: pinned, so that no change of compiler or library moves them.
TEST(SimRandom, MapsRangesToTheSameNumbersEverywhere) {
    SimRandom random(42);
    EXPECT_EQ(random.uniform(-5.0f, 5.0f), -4.161370277404785f);
    EXPECT_EQ(random.uniform(-5.0f, 5.0f), -1.2101974487304688f);
    EXPECT_EQ(random.uniform(-5.0f, 5.0f), 1.8004341125488281f);
    for (int want : {6, 6, 5, 5, 6}) EXPECT_EQ(random.uniformInt(1, 6), want);
    EXPECT_EQ(random.uniformInt(INT_MIN, INT_MAX), 1122594418);
}

TEST(SimRandom, DrawsStayInsideTheirRangesBothBoundsIncluded) {
    struct FloatRange {
        float low, high;
    };
    SimRandom random(7);
    for (const FloatRange r : {FloatRange{0.0f, 1.0f}, FloatRange{-5.0f, 5.0f}, FloatRange{3.0f, 3.0f},
                               FloatRange{-FLT_MAX, FLT_MAX}, FloatRange{1.0f, std::nextafter(1.0f, 2.0f)}}) {
        for (int i = 0; i < 2000; ++i) {
            const float x = random.uniform(r.low, r.high);
            ASSERT_TRUE(x >= r.low && x <= r.high) << x << " outside " << r.low << " … " << r.high;
        }
    }
    // Every value of a small range comes up about equally often.
    constexpr int kLow = -3, kHigh = 3, kDraws = 7000;
    std::array<int, kHigh - kLow + 1> counts{};
    for (int i = 0; i < kDraws; ++i) {
        const int x = random.uniformInt(kLow, kHigh);
        ASSERT_TRUE(x >= kLow && x <= kHigh) << x;
        ++counts[size_t(x - kLow)];
    }
    for (int count : counts) EXPECT_NEAR(count, kDraws / int(counts.size()), 150);
    EXPECT_EQ(random.uniformInt(5, 5), 5);
    EXPECT_EQ(random.uniform(2.5f, 2.5f), 2.5f);
}

TEST(SimRandom, TellsBadRangesApart) {
    EXPECT_TRUE(SimRandom::validFloatRange(1.0f, 1.0f));
    EXPECT_FALSE(SimRandom::validFloatRange(2.0f, 1.0f));
    EXPECT_FALSE(SimRandom::validFloatRange(NAN, 1.0f));
    EXPECT_FALSE(SimRandom::validFloatRange(0.0f, INFINITY));
    EXPECT_FALSE(SimRandom::validFloatRange(-INFINITY, 0.0f));
    EXPECT_TRUE(SimRandom::validIntRange(INT_MIN, INT_MAX));
    EXPECT_FALSE(SimRandom::validIntRange(1, 0));
}

// A save keeps the state; the game that loads it draws what the game that went on draws.
TEST(SimRandom, AStateSetElsewhereGoesOnWithTheSameSequence) {
    SimRandom played(1234);
    for (int i = 0; i < 5; ++i) played.next();
    SimRandom loaded(99);
    ASSERT_TRUE(loaded.setState(played.state()));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(loaded.next(), played.next()) << "draw " << i;

    const SimRandom::State before = loaded.state();
    EXPECT_FALSE(loaded.setState({0, 0, 0, 0})) << "xoshiro's all-zero state yields only zeros";
    EXPECT_EQ(loaded.state(), before);

    SimRandom again(1234);
    SimRandom other(1235);
    EXPECT_NE(again.next(), other.next()) << "neighbouring seeds start far apart";
}

}  // namespace
