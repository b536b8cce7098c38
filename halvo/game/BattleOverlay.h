#pragma once

// What the battle shows over the scene, in screen space through the developer window's draw lists
// (behind its windows, so it never covers the developer tools): a health bar above every living unit
// that is selected or has lost health, and the message a mission ended with, large in the middle.
// Call between the UI frame's start and its render. Application thread only.

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <span>
#include <string>
#include <vector>

#include "halvo/ecs/EntityManager.h"

namespace halvo {

class GameWorld;

// Bars are kHealthBarWidth × kHealthBarHeight pixels, centred kHealthBarLift above a unit's feet.
inline constexpr float kHealthBarWidth = 40.0f;
inline constexpr float kHealthBarHeight = 5.0f;
inline constexpr float kHealthBarLift = 2.1f;
inline constexpr uint32_t kHealthBarBackground = 0xC0202020;  // ABGR
inline constexpr float kMissionEndTextSize = 64.0f;
inline constexpr uint32_t kMissionEndTextColour = 0xFFFFFFFF;
inline constexpr uint32_t kMissionEndShadowColour = 0xC0000000;

// A health bar's place: the top-left corner, in window pixels, and the filled width.
struct HealthBar {
    float x = 0.0f, y = 0.0f;
    float filledWidth = 0.0f;
    uint32_t colour = 0;
};

// The bars the units of `world` get under `viewProjection` in a window `width` × `height`; `selected`
// names the selected units. Units behind the camera get none.
std::vector<HealthBar> healthBars(const GameWorld& world, const glm::mat4& viewProjection, float width, float height,
                                  std::span<const EntityId> selected);

void drawHealthBars(const GameWorld& world, const glm::mat4& viewProjection, float width, float height,
                    std::span<const EntityId> selected);
// Nothing for an empty message.
void drawMissionEnd(const std::string& message, float width, float height);

}  // namespace halvo
