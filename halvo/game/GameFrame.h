#pragma once

// One iteration of the frame loop after the event pump, in its fixed order: frame timer, renderer
// begin, the game's input (which turns the player's clicks and keys into commands for the next tick),
// the frame's logic (the camera), the simulation's ticks that are due, what the game draws over the
// world, the mesh renderers' and selectables' instance updates at the poses between the last two ticks,
// and the render.
// The application runs it after every pump; tests run it on the null backend.

#include <cstdint>

namespace orvel {
struct AppState;
}  // namespace orvel

namespace halvo {

class EngineContext;
class GameContext;

// Frame logic callbacks per task.
inline constexpr uint16_t kLogicGrain = 32;

// Returns the number of the frame the renderer submitted, the game update's input next frame.
uint32_t runGameFrame(EngineContext& engine, GameContext& game, orvel::AppState& state, uint32_t lastFrameNumber);

}  // namespace halvo
