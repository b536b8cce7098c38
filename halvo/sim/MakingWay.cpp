#include "halvo/sim/MakingWay.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <utility>

#include "halvo/sim/NearbyGrid.h"
#include "halvo/sim/Unit.h"

namespace halvo {

namespace {

float horizontalDistance(const glm::vec3& a, const glm::vec3& b) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

// A walker's way this tick: where it stands, the horizontal direction to its next corner, the
// direction's left-hand normal, and how far its last corner is.
struct Way {
    glm::vec3 from{0.0f};
    glm::vec3 along{0.0f};
    glm::vec3 across{0.0f};
    float remaining = 0.0f;
};

// The way of a unit that walks, or false when it has none this tick.
bool wayOf(const Unit& walker, Way& way) {
    if (!walker.alive() || !walker.walk().walking() || walker.transform() == nullptr) return false;
    const orvel::NavigationPath& path = walker.path();
    const int pointCount = std::min(path.pointCount, int(path.points.size()));
    const int next = walker.walk().nextPoint();
    if (next >= pointCount) return false;
    way.from = walker.position();
    const glm::vec3& corner = path.points[size_t(next)];
    const glm::vec3 d(corner.x - way.from.x, 0.0f, corner.z - way.from.z);
    const float length = glm::length(d);
    if (!(length > 0.0f)) return false;
    way.along = d / length;
    way.across = glm::vec3(-way.along.z, 0.0f, way.along.x);
    way.remaining = horizontalDistance(way.from, path.points[size_t(pointCount - 1)]);
    return true;
}

// Whether `point` lies in the walker's way: close ahead, across its line, and not beyond its last
// corner by more than a soldier's half width. `across` gets how far it lies to the line's left.
bool inTheWay(const Way& way, const glm::vec3& point, float& across) {
    const glm::vec3 d(point.x - way.from.x, 0.0f, point.z - way.from.z);
    const float ahead = glm::dot(d, way.along);
    across = glm::dot(d, way.across);
    return ahead > 0.0f && ahead <= kMakeWayAhead && std::abs(across) < kMakeWayWidth &&
           ahead <= way.remaining + Human::kCapsuleRadius;
}

// Whether the crowd holds the walker back: its body walks slower than kMakeWayBlockedSpeed.
bool heldBack(const Unit& walker) {
    const RigidBodyImpl* component = walker.rigidBody();
    const btRigidBody* body = component != nullptr ? component->body() : nullptr;
    if (body == nullptr) return false;
    const btVector3 v = body->getLinearVelocity();
    return v.x() * v.x() + v.z() * v.z() < kMakeWayBlockedSpeed * kMakeWayBlockedSpeed;
}

bool makingWayOn = true;
bool makingWayGrid = true;

// The indices `0 .. count - 1` near `at` through `grid`, or all of them without the grid.
void candidates(const NearbyGrid* grid, size_t count, const glm::vec3& at, std::vector<uint32_t>& found) {
    if (grid != nullptr) {
        grid->near(at, found);
        return;
    }
    found.resize(count);
    for (size_t i = 0; i < count; ++i) found[i] = uint32_t(i);
}

}  // namespace

void setMakingWay(bool on) { makingWayOn = on; }
void setMakingWayGrid(bool on) { makingWayGrid = on; }

void makeWay(const std::vector<Unit*>& units) {
    if (!makingWayOn) return;
    // Those who may make way and those who walk, once, in the units' order: most soldiers of a large
    // battle are one or the other, so that each walker looks only at the few of the other kind.
    std::vector<Unit*> standers, others;
    for (Unit* unit : units) {
        if (unit->canMakeWay() && unit->transform() != nullptr) {
            standers.push_back(unit);
        } else {
            others.push_back(unit);
        }
    }
    // Nobody to step aside, nobody to go back (as in a battle of attack orders): no way is needed.
    if (standers.empty() && makingWayGrid) return;
    std::vector<std::pair<const Unit*, Way>> walkers;
    Way way;
    for (const Unit* unit : others) {
        if (wayOf(*unit, way)) walkers.emplace_back(unit, way);
    }
    std::vector<glm::vec3> places;
    places.reserve(std::max(standers.size(), walkers.size()));
    NearbyGrid standerGrid, walkerGrid;
    if (makingWayGrid) {
        for (const Unit* stander : standers) places.push_back(stander->position());
        standerGrid.build(places, kMakeWayReach);
        places.clear();
        for (const auto& [walker, walkerWay] : walkers) places.push_back(walkerWay.from);
        walkerGrid.build(places, kMakeWayReach);
    }
    std::vector<uint32_t> found;
    for (const auto& [walker, walkerWay] : walkers) {
        if (!heldBack(*walker)) continue;
        candidates(makingWayGrid ? &standerGrid : nullptr, standers.size(), walkerWay.from, found);
        for (const uint32_t index : found) {
            Unit* stander = standers[index];
            // One that stepped aside for an earlier walker walks now.
            if (stander->faction() != walker->faction() || !stander->canMakeWay()) continue;
            const glm::vec3 at = stander->position();
            float across = 0.0f;
            if (!inTheWay(walkerWay, at, across)) continue;
            // Away from the walker's line, on the side it already stands on.
            const float side = across >= 0.0f ? 1.0f : -1.0f;
            stander->makeWay(at + walkerWay.across * (side * kMakeWayAside - across));
        }
    }
    for (Unit* stander : standers) {
        if (!stander->makingWay() || !stander->canMakeWay() || stander->queuedMoves().empty()) continue;
        const glm::vec3& place = stander->queuedMoves().front();
        bool clear = true;
        candidates(makingWayGrid ? &walkerGrid : nullptr, walkers.size(), place, found);
        for (const uint32_t index : found) {
            const auto& [walker, walkerWay] = walkers[index];
            if (walker->faction() != stander->faction()) continue;
            float across = 0.0f;
            if (horizontalDistance(walkerWay.from, place) < kMakeWayReturnClearance ||
                inTheWay(walkerWay, place, across)) {
                clear = false;
                break;
            }
        }
        if (clear) stander->returnFromWay();
    }
}

}  // namespace halvo
