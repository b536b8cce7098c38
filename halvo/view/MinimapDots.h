#pragma once

#include <span>

#include <imgui.h>

#include "halvo/view/Minimap.h"

namespace halvo {

// Vertices a dot adds to the draw list.
inline constexpr int kMinimapDotVertices = 8;

// Adds the map's dots to `list`, each a square of its side's colour within a square of the outline's
// colour, unsmoothed and centred on the whole pixel nearest the dot's: a soldier costs eight vertices of the one draw
// the list already makes, where two smoothed circles each cost about a hundred, which with thousands of soldiers took a
// twentieth of the frame. At the map's scale of a few pixels a dot reads the same.
void appendMinimapDots(ImDrawList& list, std::span<const Minimap::Dot> dots);

}  // namespace halvo
