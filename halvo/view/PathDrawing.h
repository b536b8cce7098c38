#pragma once

// The drawing of a unit's path, for the player's orders and the developer's eye.

namespace orvel {
class DebugLineRenderer;
}

namespace halvo {

class Unit;

// Draws the unit's last computed path into the open batch of `lines`: the path query's points along the
// ground from where the unit stood to the order's point.
void drawPath(const Unit& unit, orvel::DebugLineRenderer& lines);
// Draws what is left of the path while the unit walks: from where it stands through the corners still
// ahead.
void drawRemainingPath(const Unit& unit, orvel::DebugLineRenderer& lines);

}  // namespace halvo
