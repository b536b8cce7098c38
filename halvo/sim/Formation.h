#pragma once

// Where a squad stands when it is ordered to one point: slots on a square grid one spacing apart
// around the point, the ones nearest the point first, and each unit sent to a slot near it, so that
// the squad does not push for one spot and units do not cross each other's ways more than needed.

#include <cstddef>
#include <glm/vec3.hpp>
#include <span>
#include <vector>

namespace halvo {

// Distance between neighbouring slots, world units: a little more than four agent radii of a soldier
// (halvo/sim/UnitWalk.h), so that a walking soldier's agent fits between two that already stand in
// their slots, and those bound for the inner slots pass between the first to arrive instead of being
// held outside the formation until they give up.
inline constexpr float kFormationSpacing = 1.25f;

// `count` slots around `center`, at its height: the grid points of the smallest square grid of
// `kFormationSpacing` that holds them, centred on `center`, taken nearest to `center` first. One slot
// is `center` itself.
std::vector<glm::vec3> formationSlots(const glm::vec3& center, size_t count);

// Squads up to this size are matched pair by pair; larger ones row by row.
inline constexpr size_t kPairwiseAssignLimit = 256;

// For each position, the index of its slot. Up to `kPairwiseAssignLimit` positions the closest
// (horizontal) position-slot pair is matched first, then the closest of the rest, and so on; beyond
// it (the pairs would grow with the square of the squad) positions and slots are both ordered by z,
// then x, and matched in that order. Positions beyond the slots get the index `slots.size()`.
std::vector<size_t> assignSlots(std::span<const glm::vec3> positions, std::span<const glm::vec3> slots);

}  // namespace halvo
