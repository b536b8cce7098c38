#pragma once

// Commands as a replay holds them: units named by rank among the world's units in entity-id order
// (ReplayFormat.h), since a game made again from a save, as a replay seeks, gives its objects other ids
// in the same order. Ranks are taken at the start of the command's tick, when the world has the same
// units in every run of the game.
//
// Threading: the simulation's thread, like the world.

#include <cstdint>
#include <vector>

#include "halvo/ecs/EntityManager.h"
#include "halvo/replay/ReplayFormat.h"
#include "halvo/sim/Command.h"

namespace halvo {

class GameWorld;

class UnitRanks {
public:
    explicit UnitRanks(const GameWorld& world);

    // kNoUnitRank for 0, kMissingUnitRank for an id that names no unit of the world.
    uint32_t rankOf(EntityId id) const;
    // 0 for kNoUnitRank and for a rank beyond the world's units.
    EntityId idOf(uint32_t rank) const;
    size_t size() const { return ids_.size(); }

private:
    std::vector<EntityId> ids_;
};

ReplayCommand replayCommand(const Command& command, const UnitRanks& ranks);
// The command for `tick`; a rank that names no unit becomes an id of none, which the simulation refuses
// as it refused the unit the game had no more.
Command commandOf(const ReplayCommand& command, uint64_t tick, const UnitRanks& ranks);

}  // namespace halvo
