#pragma once

// The game's speed as the player sets it and sees it: P or Pause pauses and goes on, - and + (the
// keypad's too; or the keys the player bound instead) step the speed down and up through TickClock::kSpeeds; a line at
// the top of the window says "Paused" or the speed when it is not 1x, and the statistics overlay gets the simulation's
// tick, its state hash and, while the machine cannot keep up, the rate it reaches. Application thread only.

#include <cstdint>
#include <string>

namespace orvel {
class Keyboard;
}

namespace halvo {

class Simulation;
class TickClock;

inline constexpr float kGameSpeedTextSize = 24.0f;
inline constexpr float kGameSpeedTop = 12.0f;
inline constexpr uint32_t kGameSpeedColour = 0xFFFFFFFF;  // ABGR
inline constexpr uint32_t kGameSpeedShadowColour = 0xC0000000;

class KeyBindings;

// The keys of the actions Pause, Slower and Faster as `bindings` has them.
void handleSpeedKeys(const orvel::Keyboard& keys, const KeyBindings& bindings, TickClock& clock);

// The line shown for the clock's state: "Paused", "Speed 2x", or empty at 1x.
std::string gameSpeedText(const TickClock& clock);
// Draws the line centred at the top of a window `width` wide (nothing when it is empty); call between
// the UI frame's start and its render.
void drawGameSpeed(const TickClock& clock, float width);

// The simulation's lines for the statistics overlay: "tick 1234 hash -", and "simulation at 0.7x"
// while it falls behind.
std::string statisticsText(const Simulation& simulation);

}  // namespace halvo
