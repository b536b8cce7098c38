#pragma once

// What the navigation mesh's file reading, build and queries share: the coordinate bound and Detour's
// tile data ownership. Internal to orvel/navigation.

#include <cmath>
#include <memory>

#include <DetourAlloc.h>

namespace orvel::detail {

// Coordinates beyond this are refused in tile data and in path queries. Detour turns positions into
// tile and bounding-volume grid cells with plain float-to-integer conversions; bounding the inputs
// keeps those conversions in range (a game's terrain spans some tens of units).
inline constexpr float kMaxCoordinate = 1.0e5f;

inline bool finiteWithin(float value, float limit) { return std::isfinite(value) && std::fabs(value) <= limit; }

// Tile data allocated by Detour, until a mesh takes it.
struct DetourDataDeleter {
    void operator()(unsigned char* data) const { dtFree(data); }
};
using DetourData = std::unique_ptr<unsigned char, DetourDataDeleter>;

}  // namespace orvel::detail
