/*
 * Computes standing places around a point and pairs positions with places, keeping no state
 * between calls. The list `formationSlots` returns can be passed to `assignSlots`, whose result
 * holds indices into that list, so the list must keep its order while they are in use. Distances
 * ignore height, and every sort settles ties by a fixed order, so equal input gives equal output.
 */
#include "halvo/sim/Formation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "halvo/sim/UnitWalk.h"

namespace halvo {

static_assert(kFormationSpacing > 4.0f * kUnitAgentShape.radius,
              "a walking soldier passes between two standing in neighbouring slots");

namespace {

float horizontalDistanceSquared(const glm::vec3& a, const glm::vec3& b) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    return dx * dx + dz * dz;
}

std::vector<size_t> assignSlotsByRows(std::span<const glm::vec3> positions, std::span<const glm::vec3> slots) {
    auto ordered = [](std::span<const glm::vec3> points) {
        std::vector<size_t> order(points.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return points[a].z != points[b].z ? points[a].z < points[b].z : points[a].x < points[b].x;
        });
        return order;
    };
    const std::vector<size_t> positionOrder = ordered(positions), slotOrder = ordered(slots);
    // `slots.size()` is no valid index and so marks a position without a slot; with 5 positions
    // and 3 slots, the last two in sorted order keep it.
    std::vector<size_t> result(positions.size(), slots.size());
    for (size_t i = 0; i < std::min(positions.size(), slots.size()); ++i) result[positionOrder[i]] = slotOrder[i];
    return result;
}

}  // namespace

std::vector<glm::vec3> formationSlots(const glm::vec3& center, size_t count) {
    if (count == 0) return {};
    if (count == 1) return {center};
    // For 5 slots the root 2.24 rounds up to a side of 3; `half` is then 1, and the offsets are
    // -1.25, 0 and 1.25.
    const size_t side = size_t(std::ceil(std::sqrt(double(count))));
    // An odd side puts a grid point on the centre; an even one puts the centre between four.
    const float half = float(side - 1) * 0.5f;
    std::vector<glm::vec3> grid;
    grid.reserve(side * side);
    for (size_t row = 0; row < side; ++row) {
        for (size_t column = 0; column < side; ++column) {
            grid.emplace_back(center.x + (float(column) - half) * kFormationSpacing, center.y,
                              center.z + (float(row) - half) * kFormationSpacing);
        }
    }
    // Grid points at equal distance stay in row order, which decides which of them the cut to
    // `count` keeps.
    std::stable_sort(grid.begin(), grid.end(), [&](const glm::vec3& a, const glm::vec3& b) {
        return horizontalDistanceSquared(a, center) < horizontalDistanceSquared(b, center);
    });
    grid.resize(count);
    return grid;
}

std::vector<size_t> assignSlots(std::span<const glm::vec3> positions, std::span<const glm::vec3> slots) {
    if (positions.size() > kPairwiseAssignLimit) return assignSlotsByRows(positions, slots);
    struct Pair {
        float distance;
        uint32_t position;
        uint32_t slot;
    };
    std::vector<Pair> pairs;
    pairs.reserve(positions.size() * slots.size());
    for (size_t p = 0; p < positions.size(); ++p) {
        for (size_t s = 0; s < slots.size(); ++s) {
            pairs.push_back({horizontalDistanceSquared(positions[p], slots[s]), uint32_t(p), uint32_t(s)});
        }
    }
    // `std::sort` is not stable, so equal distances fall back to the indices; otherwise the
    // matching of tied pairs would be unspecified.
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.position != b.position ? a.position < b.position : a.slot < b.slot;
    });
    std::vector<size_t> result(positions.size(), slots.size());
    std::vector<bool> slotTaken(slots.size(), false);
    size_t matched = 0;
    const size_t wanted = std::min(positions.size(), slots.size());
    for (const Pair& pair : pairs) {
        if (matched == wanted) break;
        // A position or slot matched by an earlier, closer pair is never reassigned, so the total
        // distance is not necessarily the smallest.
        if (result[pair.position] != slots.size() || slotTaken[pair.slot]) continue;
        result[pair.position] = pair.slot;
        slotTaken[pair.slot] = true;
        ++matched;
    }
    return result;
}

}  // namespace halvo
