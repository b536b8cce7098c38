#pragma once

// A command: one action of a side that changes the game, for the tick it applies at. Everything a
// player does that the simulation sees arrives as commands (GameContext turns clicks and keys into
// them), so that the same commands at the same ticks play the same game. Units are named by entity id;
// a command for units of another side than the one that gives it, or for dead or unknown units, does
// nothing for those units (Simulation.h).

#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

#include "halvo/ecs/EntityManager.h"
#include "halvo/sim/Unit.h"

namespace halvo {

enum class CommandKind : uint8_t {
    Move,             // every unit walks to `point`
    SquadMove,        // the units spread over a formation round `point` (Squad.h)
    Attack,           // every unit attacks `target`
    Stop,             // no order, no path
    Hold,             // stop and hold the place until the next move
    QueuedMove,       // every unit walks to `point` after its current orders
    QueuedSquadMove,  // the formation round `point`, after the current orders
};
inline constexpr int kCommandKindCount = 7;

struct Command {
    // The tick the command applies at, at its start.
    uint64_t tick = 0;
    UnitFaction side = kPlayerFaction;
    CommandKind kind = CommandKind::Stop;
    std::vector<EntityId> units;
    // The attack's target (0 for the other kinds).
    EntityId target = 0;
    // Where the moves go.
    glm::vec3 point{0.0f};
    // No flag has a meaning yet; the field keeps its place in the text form for those to come.
    uint32_t flags = 0;

    bool operator==(const Command&) const = default;
};

}  // namespace halvo
