#pragma once

// The player's squad's orders: the units a Shift drag selected, spread over a formation.
// Members are held by entity id, so a unit the world has deleted since (a mission reload) simply drops
// out. Application thread only.

#include <glm/vec3.hpp>
#include <span>
#include <vector>

#include "halvo/ecs/EntityManager.h"

namespace halvo {

class GameWorld;

// Orders every member that is still a living unit of `world` to `point`: they spread over the formation
// slots around it (Formation.h), each to the slot matched to it.
void orderSquad(GameWorld& world, std::span<const EntityId> members, const glm::vec3& point);
// The same as a move queued after each member's current orders (Unit::queueMove); the slots are matched
// to where the members will stand once those are done.
void queueSquad(GameWorld& world, std::span<const EntityId> members, const glm::vec3& point);

}  // namespace halvo
