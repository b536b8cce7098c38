#include "halvo/sim/Squad.h"

#include <algorithm>
#include <glm/vec4.hpp>

#include "halvo/sim/Formation.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"

namespace halvo {

namespace {

Unit* unitOf(const GameWorld& world, EntityId id) { return dynamic_cast<Unit*>(world.find(id)); }

glm::vec3 positionOf(const Unit& unit) { return glm::vec3((*unit.transform()->getWorldMatrix())[3]); }

}  // namespace

std::vector<EntityId> unitsInRectangle(const GameWorld& world, const glm::mat4& viewProjection, PixelPosition a,
                                       PixelPosition b, uint32_t width, uint32_t height) {
    std::vector<EntityId> inside;
    if (width == 0 || height == 0) return inside;
    const float left = float(std::min(a.x, b.x)), right = float(std::max(a.x, b.x));
    const float top = float(std::min(a.y, b.y)), bottom = float(std::max(a.y, b.y));
    const uint16_t count = world.objectCount();
    const uint16_t* slots = world.denseSlots();
    for (uint16_t i = 0; i < count; ++i) {
        const auto* unit = dynamic_cast<const Unit*>(world.objectAt(slots[i]));
        if (unit == nullptr || unit->transform() == nullptr || !unit->alive()) continue;
        const glm::vec4 clip = viewProjection * glm::vec4(positionOf(*unit), 1.0f);
        if (!(clip.w > 0.0f)) continue;
        const float x = (clip.x / clip.w + 1.0f) * 0.5f * float(width);
        const float y = (1.0f - clip.y / clip.w) * 0.5f * float(height);
        if (x >= left && x <= right && y >= top && y <= bottom) inside.push_back(unit->entityId());
    }
    return inside;
}

namespace {
// Where `unit` stands once its orders are carried out: the last of its queued moves, the end of its walk,
// or where it is.
glm::vec3 plannedEnd(const Unit& unit) {
    if (!unit.queuedMoves().empty()) return unit.queuedMoves().back();
    if (unit.walk().walking()) return unit.walk().target();
    return positionOf(unit);
}

// Matches the living members of `world` to the formation slots round `point` and hands each its slot.
// Each member is measured from `from(unit)` moved with the squad's centre onto `point`: it takes the
// slot nearest its own place in the squad's shape, so that those in front take the far slots and
// arrive first, and nobody has to pass between soldiers who already stand in their slots.
template <typename From, typename Give>
void spreadOverFormation(GameWorld& world, std::span<const EntityId> members, const glm::vec3& point, From from,
                         Give give) {
    std::vector<Unit*> units;
    std::vector<glm::vec3> positions;
    for (EntityId id : members) {
        Unit* unit = unitOf(world, id);
        if (unit == nullptr || unit->transform() == nullptr || !unit->alive()) continue;
        units.push_back(unit);
        positions.push_back(from(*unit));
    }
    if (positions.empty()) return;
    glm::vec3 centre(0.0f);
    for (const glm::vec3& position : positions) centre += position;
    centre /= float(positions.size());
    for (glm::vec3& position : positions) position += point - centre;
    const std::vector<glm::vec3> slots = formationSlots(point, units.size());
    const std::vector<size_t> assigned = assignSlots(positions, slots);
    for (size_t i = 0; i < units.size(); ++i) {
        if (assigned[i] < slots.size()) give(*units[i], slots[assigned[i]]);
    }
}
}  // namespace

void orderSquad(GameWorld& world, std::span<const EntityId> members, const glm::vec3& point) {
    spreadOverFormation(
        world, members, point, [](const Unit& unit) { return positionOf(unit); },
        [](Unit& unit, const glm::vec3& slot) { unit.moveTo(slot); });
}

void queueSquad(GameWorld& world, std::span<const EntityId> members, const glm::vec3& point) {
    spreadOverFormation(world, members, point, plannedEnd,
                        [](Unit& unit, const glm::vec3& slot) { unit.queueMove(slot); });
}

void drawWalkingPaths(const GameWorld& world, std::span<const EntityId> members, orvel::DebugLineRenderer& lines) {
    for (EntityId id : members) {
        if (const Unit* unit = unitOf(world, id)) unit->drawRemainingPath(lines);
    }
}

}  // namespace halvo
