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

    // Where each body goes at its velocity, and the cell it is in there.
    std::vector<uint32_t> bodies;
    std::vector<glm::vec2> to;
    std::vector<Cell> cells;
    bodies.reserve(positions.size());
    to.reserve(positions.size());
    cells.reserve(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        const glm::vec2 p(positions[i].x + velocities[i].x * seconds, positions[i].z + velocities[i].z * seconds);
        // Cells of a few kilometres are as far as a grid of int32 goes with room to spare.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > 1.0e6f || std::abs(p.y) > 1.0e6f) continue;
        bodies.push_back(uint32_t(i));
        to.push_back(p);
        cells.push_back({int32_t(std::floor(p.x / reach)), int32_t(std::floor(p.y / reach))});
    }
    const uint32_t count = uint32_t(bodies.size());
    if (count < 2) return 0;

    // The bodies laid out by bucket, in their own order within each, so that a bucket's bodies are
    // read one after the other.
    const uint32_t buckets = std::bit_ceil(2u * count);
    const uint32_t mask = buckets - 1;
    std::vector<uint32_t> start(size_t(buckets) + 1, 0);
    for (const Cell& cell : cells) ++start[bucketOf(cell, mask) + 1];
    for (uint32_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    std::vector<glm::vec2> at(count);
    std::vector<Cell> cellAt(count);
    std::vector<uint32_t> bodyAt(count);
    {
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t k = next[bucketOf(cells[i], mask)]++;
            at[k] = to[i];
            cellAt[k] = cells[i];
            bodyAt[k] = bodies[i];
        }
    }

    // Each pair within reach once: a body's own cell (the later of the two in it) and the four cells after
    // it (right, and the row above), so that every pair of neighbouring cells is looked at from one side.
    constexpr int32_t kAfter[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    const float reachSquared = reach * reach;
    auto within = [&](uint32_t a, uint32_t b) {
        const glm::vec2 d = at[b] - at[a];
        return d.x * d.x + d.y * d.y < reachSquared;
    };
    for (uint32_t a = 0; a < count; ++a) {
        const Cell own = cellAt[a];
        const uint32_t ownBucket = bucketOf(own, mask);
        for (uint32_t b = a + 1; b < start[ownBucket + 1]; ++b) {
            if (cellAt[b] == own && within(a, b)) pairs.emplace_back(a, b);
        }
        for (const auto& offset : kAfter) {
            const Cell near{own.x + offset[0], own.z + offset[1]};
            const uint32_t bucket = bucketOf(near, mask);
            for (uint32_t b = start[bucket]; b < start[bucket + 1]; ++b) {
                if (cellAt[b] == near && within(a, b)) pairs.emplace_back(a, b);
            }
        }
    }
    if (pairs.empty()) return 0;

    const std::vector<glm::vec2> planned = at;
    for (int pass = 0; pass < kSeparationPasses; ++pass) {
        for (const auto& [a, b] : pairs) {
            glm::vec2 d = at[b] - at[a];
            const float distance = std::sqrt(d.x * d.x + d.y * d.y);
            if (distance >= contact - kSeparationSlop) continue;
            if (distance < kSameSpot) {
                const float angle = kGoldenAngle * float(bodyAt[b]);
                d = glm::vec2(std::cos(angle), std::sin(angle));
            } else {
                d /= distance;
            }
            const glm::vec2 half = d * (0.5f * (contact - distance));
            at[a] -= half;
            at[b] += half;
        }
    }

    int changed = 0;
    for (uint32_t k = 0; k < count; ++k) {
        glm::vec2 push = (at[k] - planned[k]) / seconds;
        const float speed = std::sqrt(push.x * push.x + push.y * push.y);
        if (speed == 0.0f) continue;
        if (speed > kMaxSeparationSpeed) push *= kMaxSeparationSpeed / speed;
        glm::vec3& velocity = velocities[bodyAt[k]];
        velocity.x += push.x;
        velocity.z += push.y;
        ++changed;
    }
    return changed;
}

}  // namespace halvo
