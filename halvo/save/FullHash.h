#pragma once

// The hash of the whole simulated state, taken now and then beside the tick's (halvo/sim/StateHash.h):
// the tick, the generator's state and everything a save holds but the player's view (camera,
// selection, squad), hashed as the save's own bytes with the tick hash's hasher. Ids go as their rank
// in entity-id order, so a load, which gives objects new ids in the same order, hashes as the game that
// went on.

#include <cstdint>

#include "halvo/sim/SimRandom.h"

namespace halvo {

struct SavedGame;

// `saved` is what captureGame gives for the running game; taken by value, as its ids and view are
// changed before it is encoded.
uint64_t fullHash(uint64_t tick, const SimRandom::State& random, SavedGame saved);

}  // namespace halvo
