#pragma once

// The simulation's random numbers as scripts draw them, from the world's generator (SimRandom.h), so
// that a mission that rolls dice plays the same with the same seed:
//     float Random(float low, float high)    low ≤ x ≤ high, both included
//     int RandomInt(int low, int high)       low ≤ x ≤ high, both included
// A range with low above high, or a bound that is not a finite number, raises a script exception
// (kRandomRangeMessage) and draws nothing; so does a call off the application thread.

#include "halvo/script/AngelScript.h"

namespace halvo {

class GameWorld;

inline constexpr const char* kRandomRangeMessage = "Random range needs finite bounds with low <= high";

// Registers both functions, drawing from `world`'s generator.
void registerRandomFunctions(asIScriptEngine& engine, GameWorld* world);
// The world the engine's scripts draw from from now on; null (the world is going) makes draws return 0.
void setRandomWorld(asIScriptEngine& engine, GameWorld* world);

}  // namespace halvo
