#include "orvel/core/FrameTimer.h"

#include <cmath>

#include "orvel/core/Timer.h"

namespace orvel {

FrameTimer::FrameTimer() : last_(hpCounter()) {}

void FrameTimer::update() {
    now_ = fixedDelta_ != 0 ? last_ + fixedDelta_ : hpCounter();
    delta_ = now_ - last_;
    last_ = now_;
}

float FrameTimer::frameSeconds() const { return float(double(delta_) / double(hpFrequency())); }

void FrameTimer::setFixedFrameSeconds(double seconds) {
    fixedDelta_ = seconds > 0.0 ? int64_t(std::llround(seconds * double(hpFrequency()))) : 0;
    // A timed frame after fixed ones starts from now, not from the fixed frames' made-up time.
    if (fixedDelta_ == 0) last_ = hpCounter();
}

}  // namespace orvel
