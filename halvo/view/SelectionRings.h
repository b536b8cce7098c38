#pragma once

// How the selection looks in the world: a ring on the ground under each selected soldier, and a mark
// on the ground (a square inside where the ring would be) under each of the player's soldiers that
// holds its place, selected or not. Drawn with the debug lines, following the ground's heights. They
// read the world, never change it. Application thread only.

#include <cstdint>
#include <span>

#include "halvo/ecs/EntityManager.h"

namespace orvel {
class DebugLineRenderer;
}

namespace halvo {

class GameWorld;

inline constexpr uint32_t kSelectionRingColour = 0xFF40FF40;  // ABGR: a bright green
inline constexpr uint32_t kHoldMarkColour = 0xFF10A0FF;       // ABGR: orange
inline constexpr float kSelectionRingRadius = 0.7f;
inline constexpr int kSelectionRingSegments = 32;
// Half the side of the holding mark's square.
inline constexpr float kHoldMarkHalfSide = 0.4f;
// Above the ground, so that the terrain does not hide the lines.
inline constexpr float kGroundMarkLift = 0.06f;

void drawSelectionRings(const GameWorld& world, std::span<const EntityId> selected, orvel::DebugLineRenderer& lines);

}  // namespace halvo
