#pragma once

// The player's squad as the view sees it: the units a Shift drag selects and the drawing of their ways.
// Members are held by entity id, so a unit the world has deleted since (a mission reload) simply drops
// out. Application thread only.

#include <glm/mat4x4.hpp>
#include <span>
#include <vector>

#include "halvo/ecs/EntityManager.h"
#include "halvo/view/ScreenOverlay.h"

namespace orvel {
class DebugLineRenderer;
}

namespace halvo {

class GameWorld;

// Every unit of `world` whose position the camera with `viewProjection` shows inside the pixel
// rectangle with the corners `a` and `b` (edges included) of a window `width` by `height`. Living units
// are always selectable; dead ones and units behind the camera never are.
std::vector<EntityId> unitsInRectangle(const GameWorld& world, const glm::mat4& viewProjection, PixelPosition a,
                                       PixelPosition b, uint32_t width, uint32_t height);

// Draws, into the open batch of `lines`, what is left of the path of every member that walks.
void drawWalkingPaths(const GameWorld& world, std::span<const EntityId> members, orvel::DebugLineRenderer& lines);

}  // namespace halvo
