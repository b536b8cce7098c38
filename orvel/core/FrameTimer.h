#pragma once

#include <cstdint>

namespace orvel {

// The last frame's duration, in ticks of the high-resolution counter. The first frame is timed from
// construction. A timer given a fixed frame duration reads no counter: every frame lasts exactly that
// long, whatever the machine does (tests and benchmarks pace frames so).
class FrameTimer {
public:
    FrameTimer();
    void update();
    float frameSeconds() const;
    // Every later frame lasts `seconds`; 0 goes back to the counter.
    void setFixedFrameSeconds(double seconds);

    int64_t now() const { return now_; }
    int64_t last() const { return last_; }
    int64_t delta() const { return delta_; }

private:
    int64_t now_ = 0;
    int64_t last_ = 0;
    int64_t delta_ = 0;
    // Counter ticks of a fixed frame; 0 when frames are timed.
    int64_t fixedDelta_ = 0;
};

}  // namespace orvel
