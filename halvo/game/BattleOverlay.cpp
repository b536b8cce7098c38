/*
 * Projects living units to window pixels to work out their health bars, and draws those bars and
 * the mission's closing message into ImGui's background list. healthBars only computes and needs
 * no ImGui frame, while the two draw functions do.
 */
#include "halvo/game/BattleOverlay.h"

#include <imgui.h>

#include <algorithm>
#include <glm/vec4.hpp>
#include <vector>

#include "halvo/game/GameWorld.h"
#include "halvo/game/Unit.h"

namespace halvo {

namespace {

// ImGui takes colours as ABGR too (IM_COL32 packs alpha highest, red lowest).
ImU32 imColour(uint32_t abgr) { return ImU32(abgr); }

}  // namespace

std::vector<HealthBar> healthBars(const GameWorld& world, const glm::mat4& viewProjection, float width, float height,
                                  std::span<const EntityId> selected) {
    std::vector<HealthBar> bars;
    const uint16_t count = world.objectCount();
    const uint16_t* slots = world.denseSlots();
    for (uint16_t i = 0; i < count; ++i) {
        // Objects that are not units come out of the cast as null and are skipped.
        const auto* unit = dynamic_cast<const Unit*>(world.objectAt(slots[i]));
        if (unit == nullptr || !unit->alive() || unit->transform() == nullptr) continue;
        const bool hurt = unit->health() < unit->maxHealth();
        // A hurt unit gets its bar without the linear search through the selection.
        if (!hurt && std::find(selected.begin(), selected.end(), unit->entityId()) == selected.end()) continue;
        const glm::vec4 clip =
            viewProjection * glm::vec4(unit->position() + glm::vec3(0.0f, kHealthBarLift, 0.0f), 1.0f);
        // Points behind the camera would come out mirrored by the division. Written as a negation,
        // the test rejects NaN as well.
        if (!(clip.w > 0.0f)) continue;
        const float x = (clip.x / clip.w + 1.0f) * 0.5f * width;
        // Flipped because window y grows downwards: in a window 600 high, a projected y of 0.5
        // lands at 150.
        const float y = (1.0f - clip.y / clip.w) * 0.5f * height;
        // The casts avoid integer division: 30 of 120 health fills 10 of the 40 pixels.
        const float filled = kHealthBarWidth * float(unit->health()) / float(unit->maxHealth());
        bars.push_back(
            HealthBar{x - kHealthBarWidth * 0.5f, y - kHealthBarHeight * 0.5f, filled, factionColour(unit->faction())});
    }
    return bars;
}

void drawHealthBars(const GameWorld& world, const glm::mat4& viewProjection, float width, float height,
                    std::span<const EntityId> selected) {
    const std::vector<HealthBar> bars = healthBars(world, viewProjection, width, height, selected);
    if (bars.empty()) return;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    for (const HealthBar& bar : bars) {
        const ImVec2 topLeft(bar.x, bar.y);
        // The background reaches one pixel beyond the bar on each side, making a 42 by 7 frame,
        // and is drawn first so the fill lies on top.
        list->AddRectFilled(ImVec2(bar.x - 1.0f, bar.y - 1.0f),
                            ImVec2(bar.x + kHealthBarWidth + 1.0f, bar.y + kHealthBarHeight + 1.0f),
                            imColour(kHealthBarBackground));
        list->AddRectFilled(topLeft, ImVec2(bar.x + bar.filledWidth, bar.y + kHealthBarHeight), imColour(bar.colour));
    }
}

void drawMissionEnd(const std::string& message, float width, float height) {
    if (message.empty()) return;
    ImFont* font = ImGui::GetFont();
    // A wrap width of zero turns wrapping off. The measured width is capped at the window's, so an
    // overlong message starts at the left edge, not outside it.
    const ImVec2 size = font->CalcTextSizeA(kMissionEndTextSize, width, 0.0f, message.c_str());
    const ImVec2 at((width - size.x) * 0.5f, (height - size.y) * 0.5f);
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    constexpr float kShadowOffset = 3.0f;
    // The shadow goes first so that the text covers it.
    list->AddText(font, kMissionEndTextSize, ImVec2(at.x + kShadowOffset, at.y + kShadowOffset),
                  imColour(kMissionEndShadowColour), message.c_str());
    list->AddText(font, kMissionEndTextSize, at, imColour(kMissionEndTextColour), message.c_str());
}

}  // namespace halvo
