#pragma once

// Carried soldiers do not collide with each other in physics (UnitWalk.h): the crowd steers them round
// each other, and what still comes to overlap is pushed apart here, as contacts pushed them. A dense
// crowd pressing on towards the enemy, soldiers made on one spot or a walker squeezed against those who
// stand would otherwise end up inside each other, since the crowd's own collision handling moves only
// its agents, never the bodies. Once a tick, after the units have steered: where each body will be after
// the tick's physics steps at its velocity is worked out, bodies whose circles (seen from above) would
// overlap there are moved apart, each by half of the overlap, a few times over, and the velocities
// change to take each body where it was moved to. A walker pressing on thus pushes a standing soldier
// ahead of it, and a pushed soldier stops once the push ends, as with contacts; the push is no faster
// than kMaxSeparationSpeed. Bodies that would not touch keep their velocities untouched.
//
// The same bodies in the same order give the same velocities, bit for bit: pairs are found and worked
// through in an order that follows from the bodies' places and their order alone, never from addresses.
//
// Threading: any thread; the function keeps no state.

#include <glm/vec3.hpp>
#include <span>

namespace halvo {

// Passes over the overlapping pairs in one tick: a dense pile needs a few for pushes to travel through it.
inline constexpr int kSeparationPasses = 4;
// The fastest a push moves a body, world units per second: a soldier's brisk walk, so that soldiers made
// on one spot step apart rather than fly apart.
inline constexpr float kMaxSeparationSpeed = 4.0f;
// Pairs are looked for this much beyond touching, for those that passes push into each other.
inline constexpr float kSeparationSlack = 0.1f;
// Bodies that overlap by less than this are left as they are: a pile that has parted then stands still
// instead of trembling with pushes a hair's breadth long.
inline constexpr float kSeparationSlop = 0.01f;

// Changes `velocities` (horizontal parts only) of the bodies at `positions` so that after `seconds` no
// two of them overlap by more than kSeparationSlop, as far as the passes and the speed allow; returns how many
// velocities changed. Both spans have the same size; a body whose position is not finite is left out.
int separateBodies(std::span<const glm::vec3> positions, std::span<glm::vec3> velocities, float radius, float seconds);

}  // namespace halvo
