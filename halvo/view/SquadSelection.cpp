/*
 * Tests units against a drag rectangle by projecting their world positions to window pixels, and
 * looks up members by id to pass their units on to the path drawing. The ids found come in the
 * dense list's order.
 */
#include "halvo/view/SquadSelection.h"

#include <algorithm>
#include <glm/vec4.hpp>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/PathDrawing.h"

namespace halvo {

std::vector<EntityId> unitsInRectangle(const GameWorld& world, const glm::mat4& viewProjection, PixelPosition a,
                                       PixelPosition b, uint32_t width, uint32_t height) {
    std::vector<EntityId> inside;
    if (width == 0 || height == 0) return inside;
    // The drag may run in any direction, so the corners are sorted first.
    const float left = float(std::min(a.x, b.x)), right = float(std::max(a.x, b.x));
    const float top = float(std::min(a.y, b.y)), bottom = float(std::max(a.y, b.y));
    const uint16_t count = world.objectCount();
    const uint16_t* slots = world.denseSlots();
    for (uint16_t i = 0; i < count; ++i) {
        const auto* unit = dynamic_cast<const Unit*>(world.objectAt(slots[i]));
        if (unit == nullptr || unit->transform() == nullptr || !unit->alive()) continue;
        const glm::vec4 clip = viewProjection * glm::vec4(glm::vec3((*unit->transform()->getWorldMatrix())[3]), 1.0f);
        // A point behind the camera would be mirrored into the window by the division below.
        if (!(clip.w > 0.0f)) continue;
        const float x = (clip.x / clip.w + 1.0f) * 0.5f * float(width);
        // Pixel rows run downwards: at height 600, a normalised y of 0.5 gives row 150.
        const float y = (1.0f - clip.y / clip.w) * 0.5f * float(height);
        if (x >= left && x <= right && y >= top && y <= bottom) inside.push_back(unit->entityId());
    }
    return inside;
}

void drawWalkingPaths(const GameWorld& world, std::span<const EntityId> members, orvel::DebugLineRenderer& lines) {
    for (EntityId id : members) {
        if (const Unit* unit = dynamic_cast<const Unit*>(world.find(id))) drawRemainingPath(*unit, lines);
    }
}

}  // namespace halvo
