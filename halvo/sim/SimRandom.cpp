#include "halvo/sim/SimRandom.h"

#include <algorithm>
#include <cmath>

namespace halvo {

namespace {

constexpr uint64_t kSplitMixIncrement = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kSplitMixMultiplier1 = 0xBF58476D1CE4E5B9ull;
constexpr uint64_t kSplitMixMultiplier2 = 0x94D049BB133111EBull;
// A double's significand: the random bits a uniform number is made of.
constexpr int kDoubleBits = 53;
constexpr double kDoubleUnit = 1.0 / double(uint64_t(1) << kDoubleBits);

constexpr uint64_t rotateLeft(uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

}  // namespace

uint64_t splitMix64(uint64_t& state) {
    uint64_t z = (state += kSplitMixIncrement);
    z = (z ^ (z >> 30)) * kSplitMixMultiplier1;
    z = (z ^ (z >> 27)) * kSplitMixMultiplier2;
    return z ^ (z >> 31);
}

void SimRandom::seed(uint64_t seedValue) {
    uint64_t walk = seedValue;
    for (uint64_t& word : state_) word = splitMix64(walk);
}

bool SimRandom::setState(const State& state) {
    if (std::all_of(state.begin(), state.end(), [](uint64_t word) { return word == 0; })) return false;
    state_ = state;
    return true;
}

uint64_t SimRandom::next() {
    const uint64_t result = rotateLeft(state_[1] * 5, 7) * 9;
    const uint64_t shifted = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= shifted;
    state_[3] = rotateLeft(state_[3], 45);
    return result;
}

bool SimRandom::validFloatRange(float low, float high) {
    return std::isfinite(low) && std::isfinite(high) && low <= high;
}

float SimRandom::uniform(float low, float high) {
    const double unit = double(next() >> (64 - kDoubleBits)) * kDoubleUnit;
    // In double the span of two finite floats neither overflows nor loses the float's precision, and the
    // exact result stays below `high`, so rounding it to a float cannot pass either bound.
    const double value = double(low) + unit * (double(high) - double(low));
    return std::clamp(float(value), low, high);
}

int32_t SimRandom::uniformInt(int32_t low, int32_t high) {
    const uint64_t span = uint64_t(int64_t(high) - int64_t(low)) + 1;
    // Lemire's multiply-and-shift, with the rejection that makes every value equally likely.
    unsigned __int128 product = (unsigned __int128)next() * span;
    uint64_t fraction = uint64_t(product);
    if (fraction < span) {
        const uint64_t threshold = (0 - span) % span;
        while (fraction < threshold) {
            product = (unsigned __int128)next() * span;
            fraction = uint64_t(product);
        }
    }
    return int32_t(int64_t(low) + int64_t(product >> 64));
}

}  // namespace halvo
