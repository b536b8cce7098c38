#pragma once

// 64-bit hashes of the simulated state, to tell at once whether two runs of a game went the same way:
// - `tickHash`, at every tick: the tick number, the generator's state and every unit's pose, velocity,
//   health, order and attack target;
// - `fullHash` (halvo/save/FullHash.h), now and then: everything a save holds, with this file's hasher.
// Units and saved objects go in entity-id order, never in address or container order. Ids themselves
// are hashed as their rank in that order, so a load, which gives objects new ids in the same order,
// hashes as the game that went on. Floats go by their bits, with -0 as +0 and every NaN as one NaN.
//
// Each step of the hash is a bijection of the running value and of the word it takes, so any one
// field that differs always gives another hash. Words go round four lanes, which the processor works
// on side by side (a single chain of multiplies is what a tick's hash would wait on), and two floats
// make one word; the lanes are folded together at the end, again one bijective step each. Words are
// taken as they come, never stored: a tick's hash of thousands of units stays in the first cache.
//
// Threading: the simulation's thread, like the world.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "halvo/sim/SimRandom.h"

namespace halvo {

class GameWorld;

// The rank of "no object" (ranks of objects start at 1) and of an id that names no object there is.
inline constexpr uint64_t kNoRank = 0;
inline constexpr uint64_t kMissingRank = ~uint64_t(0);

// 1 + the place of `id` in `ids` (sorted), kNoRank for 0, kMissingRank for an id not among them. Ids are
// unique, so an id's place is at most its distance from the first id, and less by at most the ids missing
// between the first and the last: the search looks only there, a place or two in a world whose objects
// were made one after the other.
template <class Ids, class IdOf>
uint64_t rankOf(uint32_t id, const Ids& ids, IdOf idOf) {
    if (id == 0) return kNoRank;
    if (ids.empty() || id < idOf(ids.front()) || id > idOf(ids.back())) return kMissingRank;
    const uint32_t first = idOf(ids.front());
    const size_t missing = size_t(idOf(ids.back()) - first) + 1 - ids.size();
    const size_t highest = std::min(size_t(id - first), ids.size() - 1);
    const size_t lowest = highest > missing ? highest - missing : 0;
    const auto end = ids.begin() + ptrdiff_t(highest) + 1;
    const auto found = std::lower_bound(ids.begin() + ptrdiff_t(lowest), end, id,
                                        [&](const auto& entry, uint32_t want) { return idOf(entry) < want; });
    return found != end && idOf(*found) == id ? uint64_t(found - ids.begin()) + 1 : kMissingRank;
}

// A float's bits with -0 taken as +0 and every NaN as the one quiet NaN.
inline uint32_t normalisedBits(float number) {
    if (number != number) return 0x7FC00000u;
    if (number == 0.0f) return 0;
    return std::bit_cast<uint32_t>(number);
}

// A hash fed word by word; `value` folds the lanes run so far.
class StateHasher {
public:
    static constexpr size_t kLanes = 4;

    void add(uint64_t word) {
        flushHalf();
        take(word);
    }
    void add(int64_t word) { add(uint64_t(word)); }
    void add(uint32_t word) { add(uint64_t(word)); }
    void add(int32_t word) { add(uint64_t(uint32_t(word))); }
    void add(bool flag) { add(uint64_t(flag ? 1 : 0)); }
    void add(float number) {
        const uint32_t bits = normalisedBits(number);
        if (!hasHalf_) {
            half_ = bits;
            hasHalf_ = true;
            return;
        }
        hasHalf_ = false;
        take(uint64_t(half_) | (uint64_t(bits) << 32));
    }
    // Eight bytes at a time, little-endian, then the length.
    void add(std::span<const uint8_t> bytes);
    // The words one by one, as `add(uint64_t)` takes them.
    void add(std::span<const uint64_t> words);
    void add(const SimRandom::State& state);
    uint64_t value() const;

    // One step of a lane: a bijection of `value` for any word, and of `word` for any value. Odd
    // multipliers (from splitmix64 and the golden ratio), so that each multiplication is a bijection.
    static uint64_t step(uint64_t value, uint64_t word) {
        constexpr uint64_t kWordMultiplier = 0x9E3779B97F4A7C15ull;
        constexpr uint64_t kStepMultiplier = 0xBF58476D1CE4E5B9ull;
        constexpr int kStepRotation = 29;
        return std::rotl(value ^ (word * kWordMultiplier), kStepRotation) * kStepMultiplier;
    }

private:
    // The n-th word goes to lane n mod kLanes.
    void take(uint64_t word) {
        uint64_t& lane = lanes_[words_ % kLanes];
        lane = step(lane, word);
        ++words_;
    }
    // A float waiting for the next to fill a word with it.
    void flushHalf() {
        if (!hasHalf_) return;
        hasHalf_ = false;
        take(half_);
    }

    uint64_t lanes_[kLanes] = {};
    uint64_t words_ = 0;
    uint32_t half_ = 0;
    bool hasHalf_ = false;
};

uint64_t tickHash(uint64_t tick, const GameWorld& world);

}  // namespace halvo
