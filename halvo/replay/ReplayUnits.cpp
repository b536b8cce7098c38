/*
 * Translates commands between a running game's entity ids and the ranks a replay stores. UnitRanks
 * sorts the world's unit ids once, when built, and both conversions pass a command's target and
 * units through it.
 */
#include "halvo/replay/ReplayUnits.h"

#include <algorithm>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"

namespace halvo {

// The ids are a copy of the moment: units added or removed later are not seen, so ranks must not
// be kept across such changes.
UnitRanks::UnitRanks(const GameWorld& world) {
    ids_.reserve(world.objectCount());
    const uint16_t* slots = world.denseSlots();
    for (uint16_t i = 0; i < world.objectCount(); ++i) {
        if (const Unit* unit = asUnit(world.objectAt(slots[i]))) ids_.push_back(unit->entityId());
    }
    std::sort(ids_.begin(), ids_.end());
}

uint32_t UnitRanks::rankOf(EntityId id) const {
    if (id == 0) return kNoUnitRank;
    const auto found = std::lower_bound(ids_.begin(), ids_.end(), id);
    // Ranks count from 1: with ids 4, 9 and 12, id 9 has rank 2, while 7 is found missing.
    return found != ids_.end() && *found == id ? uint32_t(found - ids_.begin()) + 1 : kMissingUnitRank;
}

EntityId UnitRanks::idOf(uint32_t rank) const {
    if (rank == kNoUnitRank || rank > ids_.size()) return 0;
    return ids_[rank - 1];
}

ReplayCommand replayCommand(const Command& command, const UnitRanks& ranks) {
    ReplayCommand out{.side = uint32_t(command.side),
                      .kind = uint8_t(command.kind),
                      .units = {},
                      .target = ranks.rankOf(command.target),
                      .point = command.point,
                      .flags = command.flags};
    out.units.reserve(command.units.size());
    // A missing unit keeps its place in the list, so the order and number of units stay as
    // commanded.
    for (EntityId id : command.units) out.units.push_back(ranks.rankOf(id));
    return out;
}

Command commandOf(const ReplayCommand& command, uint64_t tick, const UnitRanks& ranks) {
    Command out{.tick = tick,
                .side = UnitFaction(command.side),
                .kind = CommandKind(command.kind),
                .units = {},
                .target = ranks.idOf(command.target),
                .point = command.point,
                .flags = command.flags};
    out.units.reserve(command.units.size());
    for (uint32_t rank : command.units) out.units.push_back(ranks.idOf(rank));
    return out;
}

}  // namespace halvo
