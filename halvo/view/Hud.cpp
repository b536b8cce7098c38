/*
 * Draws the player's panel in two steps: hudContent gathers what to show from the world into a
 * plain struct, and drawHud lays that out without touching the world. hudPanel gives the rectangle
 * that drawing and hudContains both use, so both need the same width, height and left for a hit
 * test to match the picture. Within it, hudCellBar places the soldiers' cells on a grid.
 */
#include "halvo/view/Hud.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "halvo/sim/Fights.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/TickClock.h"
#include "halvo/sim/UnitWalk.h"
#include "halvo/view/FactionColours.h"
#include "halvo/view/Minimap.h"

namespace halvo {

namespace {

constexpr uint32_t kCellBarBackground = 0xC0404040;  // ABGR
// Indexed by the faction's number, so the order must follow UnitFaction.
constexpr const char* kSideNames[kFactionCount] = {"GoodGuys", "BadGuys"};
constexpr int kSecondsPerMinute = 60;

size_t cellsPerRow(const HudRect& panel) {
    // The column's width less its two paddings: a panel 800 wide leaves 368 - 16 = 352, room for 6
    // cells of 58. At least 1 is returned because hudCellBar divides by the result.
    const float room = panel.width * kHudSidesColumn - 2.0f * kHudPadding;
    return std::max<size_t>(1, size_t(std::max(room, 0.0f) / kHudCellWidth));
}

}  // namespace

const char* activityName(SoldierActivity activity) {
    switch (activity) {
        case SoldierActivity::Standing: return "standing";
        case SoldierActivity::Walking: return "walking";
        case SoldierActivity::Attacking: return "attacking";
        case SoldierActivity::Holding: return "holding";
    }
    return "standing";
}

SoldierActivity activityOf(const Unit& unit) {
    if (unit.holding()) return SoldierActivity::Holding;
    if (unit.fight().target != 0) return SoldierActivity::Attacking;
    if (unit.walk().walking()) return SoldierActivity::Walking;
    return SoldierActivity::Standing;
}

HudContent hudContent(const GameWorld& world, std::span<const EntityId> selected, uint64_t tick,
                      std::vector<std::string> messages) {
    HudContent content;
    for (EntityId id : selected) {
        const auto* unit = dynamic_cast<const Unit*>(world.find(id));
        // Ids that do not lead to a unit, or lead to a dead one, are left out, so the panel's
        // count can be smaller than the selection.
        if (unit == nullptr || !unit->alive()) continue;
        content.selected.push_back({id, unit->health(), unit->maxHealth(), unit->faction(), activityOf(*unit)});
    }
    for (uint32_t side = 0; side < kFactionCount; ++side)
        content.living[side] = world.countLivingUnits(UnitFaction(side));
    content.tick = tick;
    content.objective = world.objective();
    content.messages = std::move(messages);
    return content;
}

std::string selectionText(size_t count) {
    if (count == 0) return "Nothing selected";
    return std::to_string(count) + " selected";
}

std::string gameTimeText(uint64_t tick) {
    const uint64_t seconds = tick / uint64_t(TickClock::kTicksPerSecond);
    char text[32];
    std::snprintf(text, sizeof(text), "Time %llu:%02llu", static_cast<unsigned long long>(seconds / kSecondsPerMinute),
                  static_cast<unsigned long long>(seconds % kSecondsPerMinute));
    return text;
}

HudRect hudPanel(float width, float height, float left) {
    HudRect panel;
    panel.x = std::max(left, 0.0f) + kHudMargin;
    // In a window too low for the full height the panel shrinks: at 100 high it gets 100 - 24 =
    // 76. Its bottom edge stays kMinimapMargin above the window's.
    panel.height = std::min(kHudHeight, std::max(height - 2.0f * kHudMargin, 0.0f));
    panel.y = height - kMinimapMargin - panel.height;
    // Up to the minimap, with a margin between them.
    panel.width = std::max(width - kMinimapSize - 2.0f * kMinimapMargin - panel.x, 0.0f);
    return panel;
}

bool hudContains(float width, float height, float left, PixelPosition at) {
    const HudRect panel = hudPanel(width, height, left);
    const float x = float(at.x), y = float(at.y);
    // The right and bottom edges lie outside, so a panel without width holds no point.
    return x >= panel.x && x < panel.x + panel.width && y >= panel.y && y < panel.y + panel.height;
}

PixelPosition hudCellBar(const HudRect& panel, size_t index) {
    // With 6 cells to a row, index 7 is column 1 of row 1, counted from 0: 8 + 58 right of the
    // panel's corner and 36 + 34 below it.
    const size_t perRow = cellsPerRow(panel);
    const float x = panel.x + kHudPadding + float(index % perRow) * kHudCellWidth;
    const float y = panel.y + kHudCellsTop + float(index / perRow) * kHudCellHeight;
    return {int32_t(x), int32_t(y)};
}

void drawHud(const HudContent& content, float width, float height, float left) {
    const HudRect panel = hudPanel(width, height, left);
    if (panel.width <= 0.0f || panel.height <= 0.0f) return;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    ImFont* font = ImGui::GetFont();
    list->AddRectFilled(ImVec2(panel.x, panel.y), ImVec2(panel.x + panel.width, panel.y + panel.height),
                        ImU32(kHudBackground));
    const float top = panel.y + kHudPadding;
    // Rows and messages that do not fit are cut at the panel's edge. The pop at the end must
    // match, or the clip would stay on the shared background list.
    list->PushClipRect(ImVec2(panel.x, panel.y), ImVec2(panel.x + panel.width, panel.y + panel.height), true);

    // The selection: its count, then a cell for each soldier.
    list->AddText(font, kHudTitleSize, ImVec2(panel.x + kHudPadding, top), ImU32(kHudTextColour),
                  selectionText(content.selected.size()).c_str());
    // Only the cells are capped; the title above counts all of the living selected soldiers.
    const size_t cells = std::min(content.selected.size(), kHudMaxCells);
    for (size_t i = 0; i < cells; ++i) {
        const HudSoldier& soldier = content.selected[i];
        const PixelPosition at = hudCellBar(panel, i);
        const float x = float(at.x), y = float(at.y);
        // 30 health of 100 fills 15 of the 50 pixels; a maximum of 0 gives an empty bar instead of
        // a division by zero.
        const float filled =
            soldier.maxHealth > 0 ? kHudCellBarWidth * float(soldier.health) / float(soldier.maxHealth) : 0.0f;
        list->AddRectFilled(ImVec2(x, y), ImVec2(x + kHudCellBarWidth, y + kHudCellBarHeight),
                            ImU32(kCellBarBackground));
        list->AddRectFilled(ImVec2(x, y), ImVec2(x + filled, y + kHudCellBarHeight),
                            ImU32(factionColour(soldier.faction)));
        list->AddText(font, kHudTextSize * 0.8f, ImVec2(x, y + kHudCellBarHeight + 2.0f), ImU32(kHudTextColour),
                      activityName(soldier.activity));
    }

    // The sides, the time and the objective.
    const float middle = panel.x + panel.width * kHudSidesColumn;
    const float feed = panel.x + panel.width * kHudFeedColumn;
    float x = middle;
    for (uint32_t side = 0; side < kFactionCount; ++side) {
        const std::string text = std::string(kSideNames[side]) + " " + std::to_string(content.living[side]);
        // Full alpha is forced, so the text stays opaque whatever the faction colour's alpha.
        list->AddText(font, kHudTextSize, ImVec2(x, top), ImU32(factionColour(UnitFaction(side)) | 0xFF000000u),
                      text.c_str());
        // Moves on by the measured text, so that a longer count pushes the next side along rather
        // than running into it.
        x += font->CalcTextSizeA(kHudTextSize, FLT_MAX, 0.0f, text.c_str()).x + 2.0f * kHudPadding;
    }
    list->AddText(font, kHudTextSize, ImVec2(middle, top + kHudTextSize + 4.0f), ImU32(kHudTextColour),
                  gameTimeText(content.tick).c_str());
    if (!content.objective.empty()) {
        const std::string text = "Objective: " + content.objective;
        list->AddText(font, kHudTextSize, ImVec2(middle, top + 2.0f * (kHudTextSize + 4.0f)),
                      ImU32(kHudObjectiveColour), text.c_str(), nullptr, feed - middle - kHudPadding);
    }

    // The feed, oldest first.
    float y = top;
    const float wrap = panel.x + panel.width - feed - kHudPadding;
    for (const std::string& line : content.messages) {
        list->AddText(font, kHudTextSize, ImVec2(feed, y), ImU32(kHudTextColour), line.c_str(), nullptr, wrap);
        // Measured with the wrap width it was drawn with, so a message broken into two lines moves
        // the next one down by both.
        y += font->CalcTextSizeA(kHudTextSize, FLT_MAX, wrap, line.c_str()).y + 2.0f;
    }
    list->PopClipRect();
}

}  // namespace halvo
