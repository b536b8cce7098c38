#pragma once

// The player's panel along the bottom of the window, left of the minimap: how many soldiers are
// selected with each one's health and what it is doing, the living soldiers of each side, the game
// time, the mission's objective and the feed of messages. It reads the world, never changes it. Drawn
// through the developer UI's background draw list, behind its windows, between the UI frame's start
// and its render. Application thread only.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "halvo/ecs/EntityManager.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/ScreenOverlay.h"

namespace halvo {

class GameWorld;

inline constexpr float kHudHeight = 116.0f;
inline constexpr float kHudMargin = 12.0f;
inline constexpr float kHudPadding = 8.0f;
inline constexpr uint32_t kHudBackground = 0xC0181410;  // ABGR: a dark, nearly opaque band
inline constexpr uint32_t kHudTextColour = 0xFFF0F0F0;
inline constexpr uint32_t kHudObjectiveColour = 0xFF80E0FF;  // ABGR: a light gold
inline constexpr float kHudTitleSize = 22.0f;
inline constexpr float kHudTextSize = 15.0f;
// One cell per selected soldier (at most kHudMaxCells): its health bar, and below it what it does.
inline constexpr size_t kHudMaxCells = 16;
inline constexpr float kHudCellWidth = 58.0f;
inline constexpr float kHudCellHeight = 34.0f;
inline constexpr float kHudCellBarWidth = 50.0f;
inline constexpr float kHudCellBarHeight = 7.0f;
// From the panel's top to the first row of cells' bars.
inline constexpr float kHudCellsTop = kHudPadding + kHudTitleSize + 6.0f;
// The columns start at these parts of the panel's width: the selection, the sides and the objective,
// the feed.
inline constexpr float kHudSidesColumn = 0.46f;
inline constexpr float kHudFeedColumn = 0.72f;

enum class SoldierActivity : uint8_t { Standing, Walking, Attacking, Holding };

// "standing", "walking", "attacking", "holding".
const char* activityName(SoldierActivity activity);
// Holding comes first (a holding soldier may fire at its target), then an attack order, then a walk.
SoldierActivity activityOf(const Unit& unit);

struct HudSoldier {
    EntityId id = 0;
    int health = 0;
    int maxHealth = 0;
    UnitFaction faction{};
    SoldierActivity activity = SoldierActivity::Standing;
};

struct HudContent {
    // The living selected soldiers, in the selection's order.
    std::vector<HudSoldier> selected;
    std::array<int, kFactionCount> living{};
    uint64_t tick = 0;
    std::string objective;
    std::vector<std::string> messages;
};

HudContent hudContent(const GameWorld& world, std::span<const EntityId> selected, uint64_t tick,
                      std::vector<std::string> messages);

// "3 selected", "1 selected", "Nothing selected".
std::string selectionText(size_t count);
// The game time of `tick` as minutes and seconds: "Time 2:05".
std::string gameTimeText(uint64_t tick);

// The panel's place in a window `width` × `height`, in window pixels, right of `left` (the developer
// window's right edge, 0 when it is hidden) and left of the minimap.
struct HudRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};
HudRect hudPanel(float width, float height, float left);
bool hudContains(float width, float height, float left, PixelPosition at);
// The top-left corner of selected soldier `index`'s health bar in the panel.
PixelPosition hudCellBar(const HudRect& panel, size_t index);

void drawHud(const HudContent& content, float width, float height, float left);

}  // namespace halvo
