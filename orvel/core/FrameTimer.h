#pragma once

#include <cstdint>

namespace orvel {

// The last frame's duration, in ticks of the high-resolution counter. The first frame is timed from
// construction.
class FrameTimer {
public:
    FrameTimer();
    void update();
    float frameSeconds() const;

    int64_t now() const { return now_; }
    int64_t last() const { return last_; }
    int64_t delta() const { return delta_; }

private:
    int64_t now_ = 0;
    int64_t last_ = 0;
    int64_t delta_ = 0;
};

}  // namespace orvel
