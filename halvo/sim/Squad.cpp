#include "halvo/sim/Squad.h"

#include "halvo/sim/Formation.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"

namespace halvo {

namespace {

Unit* unitOf(const GameWorld& world, EntityId id) { return dynamic_cast<Unit*>(world.find(id)); }

glm::vec3 positionOf(const Unit& unit) { return glm::vec3((*unit.transform()->getWorldMatrix())[3]); }

}  // namespace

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

}  // namespace halvo
