#pragma once

// Standing soldiers make way for a walking soldier of their side: one that stands close ahead of a
// walker the crowd holds back (it walks at less than kMakeWayBlockedSpeed), across its way to its next
// corner and before its last, steps aside, away from the walker's line, far enough for it to pass. Once
// no soldier of its side walks near the place it stood at, it walks back there. Only a soldier that has
// nothing else to do makes way (Unit::canMakeWay): not one holding its place, with an attack or kept
// order, walking, or with moves of its own queued; a soldier that makes way again before it went back
// keeps its first place. The place waits as the soldier's one queued move, so that a saved game keeps it.
//
// Once a tick, after the units have steered and before they carry on with their queues, in the order of
// the world's dense slots, so that the same tick makes the same soldiers step the same way. Walkers find
// the soldiers in their way, and soldiers the walkers near their places, through a grid of where they
// stand (NearbyGrid), in the same order as a look at every one would: a dense crowd's tick looks at a
// few neighbours a walker instead of the whole army.
//
// Threading: application thread only, like the units.

#include <vector>

#include "halvo/sim/UnitWalk.h"

namespace halvo {

class Unit;

// A walker slower than this is held back by what stands in its way.
inline constexpr float kMakeWayBlockedSpeed = 0.5f * kWalkSpeed;
// How far ahead of a held walker a standing soldier is in its way: a little more than the formation's
// spacing, so that only the next soldier in line steps aside.
inline constexpr float kMakeWayAhead = 1.2f;
// How far to either side of the walker's line a standing soldier is in its way: the two agents' widths
// and a margin.
inline constexpr float kMakeWayWidth = 2.0f * kUnitAgentShape.radius + 0.1f;
// How far from the walker's line a soldier making way stands: clear of the width with room to spare,
// so that the crowd steers the walker past it instead of holding it.
inline constexpr float kMakeWayAside = kMakeWayWidth + 0.2f;
// A soldier goes back once no walker of its side is nearer its place than this.
inline constexpr float kMakeWayReturnClearance = kMakeWayAhead;
// A soldier standing this near the point of its last order makes way from that point, its place; one
// further off (held short of it, or never ordered) from where it stands.
inline constexpr float kMakeWayOrderedPlaceReach = 1.0f;
// Within this of its place a soldier that made way is back; one held further out by the crowd walks again
// when the way is clear, up to kMaxWayBackTries times.
inline constexpr float kMakeWayBackRadius = 2.0f * kArrivalRadius;
inline constexpr int kMaxWayBackTries = 3;
// The farthest from a walker a soldier in its way stands, and the farthest a walker is from a place it
// keeps a soldier from going back to: the corner of the way's box.
inline constexpr float kMakeWayReach = 1.45f;
static_assert(kMakeWayReach * kMakeWayReach > kMakeWayAhead * kMakeWayAhead + kMakeWayWidth * kMakeWayWidth &&
                  kMakeWayReach > kMakeWayReturnClearance,
              "the reach holds the whole way and the clearance");

// One tick of making way among `units`, the world's units in the order of its dense slots.
void makeWay(const std::vector<Unit*>& units);
// Whether soldiers make way (the default); off, `makeWay` does nothing. For the benchmarks that weigh
// frames with and without it in one process; application thread only.
void setMakingWay(bool on);
// Whether walkers and standers find each other through a grid of their places (the default) or, off,
// each walker looks at every stander and every walker's way is found in every tick, as making way did
// before the grid: the same soldiers make way either way. For the benchmark that
// weighs the two in one process; application thread only.
void setMakingWayGrid(bool on);

}  // namespace halvo
