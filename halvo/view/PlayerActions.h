#pragma once

// What the player did in a frame that the game answers in presentation: a unit selected, an order
// given (the sound's replies). The game context notes them while it handles the frame's input and
// forgets them when the next frame's input begins; readers look after the frame. Application thread.

#include <cstdint>
#include <vector>

#include "halvo/ecs/EntityManager.h"

namespace halvo {

struct PlayerAction {
    enum class Kind : uint8_t {
        Selected,  // `unit` became selected (the first of a squad)
        Ordered,   // `unit`, the first of the selection the order went to, was ordered
    };
    Kind kind = Kind::Selected;
    EntityId unit = 0;
};

using PlayerActions = std::vector<PlayerAction>;

}  // namespace halvo
