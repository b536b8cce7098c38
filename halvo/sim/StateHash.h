#pragma once

// 64-bit hashes of the simulated state, to tell at once whether two runs of a game went the same way:
// - `tickHash`, at every tick: the tick number, the generator's state and every unit's pose, velocity,
//   health, order and attack target;
// - `fullHash`, now and then: the tick, the generator's state and everything a save holds but the
//   player's view (camera, selection, squad), hashed as the save's own bytes.
// Units and saved objects go in entity-id order, never in address or container order. Ids themselves
// are hashed as their rank in that order, so a load, which gives objects new ids in the same order,
// hashes as the game that went on. Floats go by their bits, with -0 as +0 and every NaN as one NaN.
//
// Each step of the hash is a bijection of the running value and of the word it takes, so any one
// field that differs always gives another hash.
//
// Threading: the simulation's thread, like the world.

#include <cstdint>
#include <span>

#include "halvo/sim/SimRandom.h"

namespace halvo {

class GameWorld;
struct SavedGame;

// The running value of a hash, fed word by word.
class StateHasher {
public:
    void add(uint64_t word);
    void add(int64_t word) { add(uint64_t(word)); }
    void add(uint32_t word) { add(uint64_t(word)); }
    void add(int32_t word) { add(uint64_t(uint32_t(word))); }
    void add(bool flag) { add(uint64_t(flag ? 1 : 0)); }
    void add(float number);
    // Eight bytes at a time, little-endian, then the length.
    void add(std::span<const uint8_t> bytes);
    void add(const SimRandom::State& state);
    uint64_t value() const;

private:
    uint64_t state_ = 0;
};

// A float's bits with -0 taken as +0 and every NaN as the one quiet NaN.
uint32_t normalisedBits(float number);

uint64_t tickHash(uint64_t tick, const GameWorld& world);
// `saved` is what captureGame gives for the running game; taken by value, as its ids and view are
// changed before it is encoded.
uint64_t fullHash(uint64_t tick, const SimRandom::State& random, SavedGame saved);

}  // namespace halvo
