#pragma once

// What the battle shows over the scene, in screen space through the developer window's draw lists
// (behind its windows, so it never covers the developer tools): a health bar above every living unit
// that is selected or has lost health, and the message a mission ended with, large in the middle of
// the room right of the developer window, wrapped to fit it.
// Call between the UI frame's start and its render. Application thread only.

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <span>
#include <string>
#include <vector>

#include "halvo/ecs/EntityManager.h"

struct ImFont;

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
// The message keeps this far from the window's right edge and the developer window; where the room
// between them is narrower than kMissionEndNarrowest it takes the window's whole width instead.
inline constexpr float kMissionEndMargin = 16.0f;
inline constexpr float kMissionEndNarrowest = 320.0f;

// One line of the mission's end message: its text, the top-left corner and width it is drawn at.
struct MissionEndLine {
    std::string text;
    float x = 0.0f, y = 0.0f, width = 0.0f;
};

// The end message in `font` at kMissionEndTextSize, broken at spaces (and within a word too long for
// a line) into lines no wider than the room from `left` to the window's right edge, centred on the
// window's middle where they all fit there and in that room otherwise, the whole centred top to bottom
// in a window `width` × `height`.
std::vector<MissionEndLine> missionEndLines(ImFont& font, const std::string& message, float left, float width,
                                            float height);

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
// Nothing for an empty message. `left`: the right edge of what the message must keep clear of.
void drawMissionEnd(const std::string& message, float left, float width, float height);

}  // namespace halvo
