#pragma once

// How many ticks each frame runs. Game time grows by the frame's duration times the game speed (not
// while paused); every kTickSeconds of it is one tick, and a frame runs the ticks that are due, at most
// kMaxTicksPerFrame: a machine that cannot keep up plays slower instead of falling ever further behind.
// What is left of the game time past the last tick says how far drawing is between the last two ticks.
// The clock measures the game time it reaches against what the speed asks for, over the last
// kRateWindowSeconds of frames, and logs once when the simulation starts falling behind ("simulation at
// 0.7x") and once when it keeps up again.
//
// The clock belongs to the frame, not to the simulation: ticks never read it.

#include <array>
#include <cstddef>
#include <cstdint>

namespace halvo {

class TickClock {
public:
    static constexpr int kTicksPerSecond = 30;
    static constexpr double kTickSeconds = 1.0 / kTicksPerSecond;
    static constexpr int kMaxTicksPerFrame = 8;
    // The speeds -/+ step through; kNormalSpeed is 1x.
    static constexpr std::array<float, 6> kSpeeds = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};
    static constexpr size_t kNormalSpeed = 2;
    static constexpr double kRateWindowSeconds = 1.0;
    // Below this share of the game time asked for, the simulation counts as falling behind.
    static constexpr double kLaggingRate = 0.95;

    // The ticks due after a frame of `frameSeconds` (at most kMaxTicksPerFrame); none while paused, or
    // while `running` is false (what the simulation needs has not loaded: game time does not pass).
    int advance(double frameSeconds, bool running = true);
    // Between the last tick (0) and the next (1): how far drawing goes towards the tick to come.
    float blend() const;

    bool paused() const { return paused_; }
    void setPaused(bool paused) { paused_ = paused; }
    void togglePause() { paused_ = !paused_; }
    float speed() const { return kSpeeds[speedIndex_]; }
    size_t speedIndex() const { return speedIndex_; }
    void faster();
    void slower();
    void setSpeedIndex(size_t index);

    // Game time reached over game time asked for, over the last window of frames (1 while keeping up).
    double rate() const { return rate_; }
    bool lagging() const { return lagging_; }

private:
    void measure(double asked, double reached);

    double pending_ = 0.0;  // game time not yet ticked, below one tick after each advance
    bool paused_ = false;
    size_t speedIndex_ = kNormalSpeed;
    // The rate's window: frame time and the game time asked for and reached in it.
    double windowSeconds_ = 0.0, windowAsked_ = 0.0, windowReached_ = 0.0;
    double rate_ = 1.0;
    bool lagging_ = false;
};

}  // namespace halvo
