#pragma once

// The colours that tell the two sides apart on screen.

#include <cstdint>
#include <glm/vec4.hpp>

#include "halvo/sim/Unit.h"

namespace halvo {

// The tint each side's units are drawn with (GoodGuys blue, BadGuys red), and the colour of its
// health bars, minimap dots and HUD marks (ABGR).
glm::vec4 factionTint(UnitFaction faction);
uint32_t factionColour(UnitFaction faction);

}  // namespace halvo
