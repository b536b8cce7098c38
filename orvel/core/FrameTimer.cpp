/*
 * Times frames by keeping the previous counter reading, so update() yields the ticks since the one
 * before.
 */
#include "orvel/core/FrameTimer.h"

#include "orvel/core/Timer.h"

namespace orvel {

FrameTimer::FrameTimer() : last_(hpCounter()) {}

void FrameTimer::update() {
    now_ = hpCounter();
    delta_ = now_ - last_;
    last_ = now_;
}

float FrameTimer::frameSeconds() const { return float(double(delta_) / double(hpFrequency())); }

}  // namespace orvel
