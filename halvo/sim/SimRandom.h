#pragma once

// The simulation's random numbers: xoshiro256** (Blackman and Vigna), its 256 bits of state filled from
// a 64-bit seed by splitmix64. Everything that draws a number in a tick draws it here, in the tick's
// fixed order, so the same seed gives the same game on any machine, compiler and standard library:
// ranges are mapped by this file's own arithmetic, never by std:: distributions, whose results are
// left to each library. The whole state can be read and set, for saves.
//
// Threading: the owner's thread (the simulation's) only.

#include <array>
#include <cstdint>

namespace halvo {

class SimRandom {
public:
    using State = std::array<uint64_t, 4>;

    explicit SimRandom(uint64_t seedValue = 0) { seed(seedValue); }

    // Starts the sequence of `seedValue` again.
    void seed(uint64_t seedValue);
    const State& state() const { return state_; }
    // False, leaving the generator as it was, for the all-zero state, which xoshiro never leaves.
    bool setState(const State& state);

    // The next 64 random bits.
    uint64_t next();
    // A uniform number from `low` to `high`, both included: 53 random bits scaled in double precision and
    // rounded once to a float, which may land on `high`. Needs validFloatRange(low, high).
    float uniform(float low, float high);
    // Uniform and unbiased in low ≤ x ≤ high, both included; needs low ≤ high.
    int32_t uniformInt(int32_t low, int32_t high);

    static bool validFloatRange(float low, float high);
    static bool validIntRange(int32_t low, int32_t high) { return low <= high; }

private:
    State state_{};
};

// One step of splitmix64 (Steele, Lea and Flood): the next value of the sequence that `state` walks.
uint64_t splitMix64(uint64_t& state);

}  // namespace halvo
