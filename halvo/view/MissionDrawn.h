#pragma once

// Whether a frame rendered now draws everything the running mission created: the mission's
// "LoadMission" has run, the terrain's program has loaded, and every mesh renderer's mesh and program
// have loaded. Start-up measurements wait for the first frame for which this holds.

namespace halvo {

class EngineContext;
class GameContext;

bool missionDrawnInFull(const GameContext& game, const EngineContext& engine);

}  // namespace halvo
