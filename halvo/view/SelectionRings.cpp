/*
 * Draws the ground marks as one batch of debug lines: a first pass takes the selected ids, a
 * second walks the world's dense list for the player's units that hold. The colour is set once
 * before each pass, so every ring must be drawn before it changes. Heights are sampled at the
 * lines' ends only, and between them the lines run straight.
 */
#include "halvo/view/SelectionRings.h"

#include <cmath>
#include <glm/ext/scalar_constants.hpp>
#include <glm/vec3.hpp>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Terrain.h"
#include "halvo/sim/Unit.h"
#include "orvel/render/DebugLineRenderer.h"

namespace halvo {

namespace {

glm::vec3 onGround(const Terrain& terrain, float x, float z) {
    return {x, terrain.heightAt(x, z) + kGroundMarkLift, z};
}

void drawRing(const Terrain& terrain, const glm::vec3& centre, orvel::DebugLineRenderer& lines) {
    // The count runs one past the last segment: point 32 is at the full turn, back on point 0, and
    // closes the ring. Each step turns by 360 / 32 = 11.25 degrees.
    for (int i = 0; i <= kSelectionRingSegments; ++i) {
        const float angle = 2.0f * glm::pi<float>() * float(i) / float(kSelectionRingSegments);
        const glm::vec3 point = onGround(terrain, centre.x + kSelectionRingRadius * std::cos(angle),
                                         centre.z + kSelectionRingRadius * std::sin(angle));
        i == 0 ? lines.moveTo(point) : lines.lineTo(point);
    }
}

void drawHoldMark(const Terrain& terrain, const glm::vec3& centre, orvel::DebugLineRenderer& lines) {
    // The corners lie 0.4 × √2, about 0.57, from the centre, so the square stays inside a ring of
    // 0.7.
    constexpr float h = kHoldMarkHalfSide;
    lines.moveTo(onGround(terrain, centre.x - h, centre.z - h));
    lines.lineTo(onGround(terrain, centre.x + h, centre.z - h));
    lines.lineTo(onGround(terrain, centre.x + h, centre.z + h));
    lines.lineTo(onGround(terrain, centre.x - h, centre.z + h));
    lines.close();
}

}  // namespace

void drawSelectionRings(const GameWorld& world, std::span<const EntityId> selected, orvel::DebugLineRenderer& lines) {
    const Terrain& terrain = world.terrain();
    lines.begin();
    lines.setColor(kSelectionRingColour);
    for (EntityId id : selected) {
        // An id that finds no Unit gives null here and is skipped.
        const auto* unit = dynamic_cast<const Unit*>(world.find(id));
        if (unit == nullptr || !unit->alive() || unit->transform() == nullptr) continue;
        drawRing(terrain, unit->position(), lines);
    }
    lines.setColor(kHoldMarkColour);
    // The dense list's order: a fixed order for the same world.
    const uint16_t count = world.objectCount();
    const uint16_t* slots = world.denseSlots();
    for (uint16_t i = 0; i < count; ++i) {
        const auto* unit = dynamic_cast<const Unit*>(world.objectAt(slots[i]));
        if (unit == nullptr || !unit->alive() || !unit->holding() || unit->faction() != kPlayerFaction ||
            unit->transform() == nullptr) {
            continue;
        }
        drawHoldMark(terrain, unit->position(), lines);
    }
    lines.end();
}

}  // namespace halvo
