#include "halvo/sim/BodySeparation.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <glm/vec2.hpp>
#include <utility>
#include <vector>

namespace halvo {

namespace {

// Two bodies nearer than this stand on one spot: they part along a direction of their own.
constexpr float kSameSpot = 1.0e-4f;
// The angle between the directions that bodies on one spot part along, so that a pile spreads all round.
constexpr float kGoldenAngle = 2.39996323f;

struct Cell {
    int32_t x = 0, z = 0;
    bool operator==(const Cell&) const = default;
};

// The grid's cells are found through a table of buckets indexed by a mix of the cell's coordinates; a
// bucket may hold several cells, and only the bodies of the cell looked for are taken from it.
uint32_t bucketOf(const Cell& cell, uint32_t mask) {
    return ((uint32_t(cell.x) * 73856093u) ^ (uint32_t(cell.z) * 19349663u)) & mask;
}

}  // namespace

int separateBodies(std::span<const glm::vec3> positions, std::span<glm::vec3> velocities, float radius, float seconds) {
    if (positions.size() != velocities.size() || !(radius > 0.0f) || !(seconds > 0.0f)) return 0;
    const float contact = 2.0f * radius;
    const float reach = contact + kSeparationSlack;

    // Where each body goes at its velocity; the cell it is in there.
    std::vector<uint32_t> bodies;
    std::vector<glm::vec2> at;
    std::vector<Cell> cells;
    bodies.reserve(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        const glm::vec2 to(positions[i].x + velocities[i].x * seconds, positions[i].z + velocities[i].z * seconds);
        // Cells of a few kilometres are as far as a grid of int32 goes with room to spare.
        if (!std::isfinite(to.x) || !std::isfinite(to.y) || std::abs(to.x) > 1.0e6f || std::abs(to.y) > 1.0e6f) {
            continue;
        }
        bodies.push_back(uint32_t(i));
        at.push_back(to);
        cells.push_back({int32_t(std::floor(to.x / reach)), int32_t(std::floor(to.y / reach))});
    }
    const uint32_t count = uint32_t(bodies.size());
    if (count < 2) return 0;

    // The bodies by bucket, in their own order within each.
    const uint32_t buckets = std::bit_ceil(2u * count);
    const uint32_t mask = buckets - 1;
    std::vector<uint32_t> start(size_t(buckets) + 1, 0), order(count);
    for (const Cell& cell : cells) ++start[bucketOf(cell, mask) + 1];
    for (uint32_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    {
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        for (uint32_t i = 0; i < count; ++i) order[next[bucketOf(cells[i], mask)]++] = i;
    }

    // Each pair within reach once, the lower body first, in the bodies' order.
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t i = 0; i < count; ++i) {
        for (int32_t dz = -1; dz <= 1; ++dz) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const Cell near{cells[i].x + dx, cells[i].z + dz};
                const uint32_t bucket = bucketOf(near, mask);
                for (uint32_t k = start[bucket]; k < start[bucket + 1]; ++k) {
                    const uint32_t j = order[k];
                    if (j <= i || !(cells[j] == near)) continue;
                    const glm::vec2 d = at[j] - at[i];
                    if (d.x * d.x + d.y * d.y < reach * reach) pairs.emplace_back(i, j);
                }
            }
        }
    }
    if (pairs.empty()) return 0;

    const std::vector<glm::vec2> planned = at;
    for (int pass = 0; pass < kSeparationPasses; ++pass) {
        for (const auto& [i, j] : pairs) {
            glm::vec2 d = at[j] - at[i];
            const float distance = std::sqrt(d.x * d.x + d.y * d.y);
            if (distance >= contact - kSeparationSlop) continue;
            if (distance < kSameSpot) {
                const float angle = kGoldenAngle * float(j);
                d = glm::vec2(std::cos(angle), std::sin(angle));
            } else {
                d /= distance;
            }
            const glm::vec2 half = d * (0.5f * (contact - distance));
            at[i] -= half;
            at[j] += half;
        }
    }

    int changed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        glm::vec2 push = (at[i] - planned[i]) / seconds;
        const float speed = std::sqrt(push.x * push.x + push.y * push.y);
        if (speed == 0.0f) continue;
        if (speed > kMaxSeparationSpeed) push *= kMaxSeparationSpeed / speed;
        glm::vec3& velocity = velocities[bodies[i]];
        velocity.x += push.x;
        velocity.z += push.y;
        ++changed;
    }
    return changed;
}

}  // namespace halvo
