#include "halvo/sim/TickClock.h"

#include <algorithm>
#include <cmath>

#include "orvel/core/Log.h"

namespace halvo {

namespace {
// A frame timer's durations are whole counter ticks: a frame meant to last one tick may come out a
// nanosecond short, and must still run its tick.
constexpr double kDueTolerance = 1e-6;
}  // namespace

int TickClock::advance(double frameSeconds, bool running) {
    if (paused_ || !running || frameSeconds <= 0.0) return 0;
    const double asked = frameSeconds * double(speed());
    pending_ += asked;
    int due = 0;
    while (pending_ + kDueTolerance >= kTickSeconds && due < kMaxTicksPerFrame) {
        pending_ -= kTickSeconds;
        ++due;
    }
    double dropped = 0.0;
    if (pending_ + kDueTolerance >= kTickSeconds) {
        // Behind by more than a frame may catch up: what is past the next tick is let go.
        const double whole = std::floor((pending_ + kDueTolerance) / kTickSeconds) * kTickSeconds;
        dropped = std::min(whole, pending_);
        pending_ -= dropped;
    }
    pending_ = std::max(pending_, 0.0);
    measure(asked, asked - dropped);
    return due;
}

float TickClock::blend() const { return float(std::clamp(pending_ / kTickSeconds, 0.0, 1.0)); }

void TickClock::faster() { setSpeedIndex(std::min(speedIndex_ + 1, kSpeeds.size() - 1)); }

void TickClock::slower() { setSpeedIndex(speedIndex_ == 0 ? 0 : speedIndex_ - 1); }

void TickClock::setSpeedIndex(size_t index) {
    speedIndex_ = std::min(index, kSpeeds.size() - 1);
    // Another speed asks for other game time: the window starts over.
    windowSeconds_ = windowAsked_ = windowReached_ = 0.0;
}

void TickClock::measure(double asked, double reached) {
    windowSeconds_ += asked / double(speed());
    windowAsked_ += asked;
    windowReached_ += reached;
    if (windowSeconds_ < kRateWindowSeconds) return;
    rate_ = windowReached_ / windowAsked_;
    windowSeconds_ = windowAsked_ = windowReached_ = 0.0;
    const bool lagging = rate_ < kLaggingRate;
    if (lagging == lagging_) return;
    lagging_ = lagging;
    if (lagging_) {
        orvel::logf(orvel::LogLevel::Info, "Simulation at %.1fx: the machine cannot keep up with the game",
                    rate_ * double(speed()));
    } else {
        orvel::logf(orvel::LogLevel::Info, "Simulation back at %.4gx", double(speed()));
    }
}

}  // namespace halvo
