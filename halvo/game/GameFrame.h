#pragma once

// One iteration of the frame loop after the event pump, in its fixed order: frame timer, renderer
// begin, game update, pre-physics logic, the fights, the units' steering along their paths, physics with the
// rigid-body syncs around it, the mesh renderers' and selectables' instance updates, the render and
// the end of the changed-entity set.
// The application runs it after every pump; tests run it on the null backend.

#include <cstdint>

namespace orvel {
struct AppState;
}  // namespace orvel

namespace halvo {

class EngineContext;
class GameContext;

// Pre-physics logic callbacks per task.
inline constexpr uint16_t kLogicGrain = 32;

// Returns the number of the frame the renderer submitted, the game update's input next frame.
uint32_t runGameFrame(EngineContext& engine, GameContext& game, orvel::AppState& state, uint32_t lastFrameNumber);

}  // namespace halvo
