#pragma once

// How long each part of the simulation's ticks took, summed over the ticks since it was made: what the
// benchmarks read to say where a tick goes. A simulation told of one (Simulation::setPartTimes) reads
// the clock around its steps and adds to it; nothing of a tick ever reads it back, so the ticks run the
// same with it or without it.

#include <array>
#include <chrono>
#include <cstdint>

namespace halvo {

enum class TickPart {
    // The commands and the mission's script.
    Mission,
    // Every unit entering the crowd, up to the crowd's step starting on its thread.
    CrowdEntry,
    Fights,
    Physics,
    // What the tick still waited for the crowd's step after the physics.
    CrowdWait,
    // The units steering with the crowd's velocities, making way and carrying on with their queues.
    Steering,
    // The mission's clock and the state hashes.
    Hash,
};
inline constexpr int kTickPartCount = int(TickPart::Hash) + 1;

struct TickPartTimes {
    using Clock = std::chrono::steady_clock;
    std::array<Clock::duration, kTickPartCount> parts{};
    uint64_t ticks = 0;

    void add(TickPart part, Clock::duration spent) { parts[size_t(part)] += spent; }
    // Milliseconds a tick spent in `part`, on average.
    double millisecondsPerTick(TickPart part) const {
        if (ticks == 0) return 0.0;
        return std::chrono::duration<double, std::milli>(parts[size_t(part)]).count() / double(ticks);
    }
};

}  // namespace halvo
