/*
 * Works out where health bars and the mission's end message go in window pixels, and draws them
 * with ImGui. Layout and drawing are split: `healthBars` and `missionEndLines` return positions
 * without drawing, and the two draw functions turn these into draw list calls. No state is kept
 * here between calls, so each call lays everything out again from its arguments. In both draw
 * functions the order counts, since later shapes cover earlier ones.
 */
#include "halvo/view/BattleOverlay.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <glm/vec4.hpp>
#include <vector>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/FactionColours.h"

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
        const auto* unit = dynamic_cast<const Unit*>(world.objectAt(slots[i]));
        if (unit == nullptr || !unit->alive() || unit->transform() == nullptr) continue;
        const bool hurt = unit->health() < unit->maxHealth();
        // The selection is searched only for units at full health; a hurt unit gets its bar either
        // way.
        if (!hurt && std::find(selected.begin(), selected.end(), unit->entityId()) == selected.end()) continue;
        const glm::vec4 clip =
            viewProjection * glm::vec4(unit->position() + glm::vec3(0.0f, kHealthBarLift, 0.0f), 1.0f);
        // Dividing by a w of zero or less would fail or mirror a point behind the camera onto the
        // screen; written as a negation, the test also drops NaN.
        if (!(clip.w > 0.0f)) continue;
        // Clip x from -1 to 1 maps to 0 to `width`: 0.5 in a window 1920 wide gives 1440, and the
        // bar's left edge is then 1420. Clip y points up while window y points down, hence the
        // flip.
        const float x = (clip.x / clip.w + 1.0f) * 0.5f * width;
        const float y = (1.0f - clip.y / clip.w) * 0.5f * height;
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
        // One pixel larger on each side, so that a dark rim stays visible round a full bar.
        list->AddRectFilled(ImVec2(bar.x - 1.0f, bar.y - 1.0f),
                            ImVec2(bar.x + kHealthBarWidth + 1.0f, bar.y + kHealthBarHeight + 1.0f),
                            imColour(kHealthBarBackground));
        list->AddRectFilled(topLeft, ImVec2(bar.x + bar.filledWidth, bar.y + kHealthBarHeight), imColour(bar.colour));
    }
}

std::vector<MissionEndLine> missionEndLines(ImFont& font, const std::string& message, float left, float width,
                                            float height) {
    // With `left` 400 and `width` 1280 the room runs from 416 to 1264. With `left` 1000 only 248
    // pixels would remain, less than the narrowest, so it starts at 16 instead. The two limits
    // below keep `from` at or before `to` and the room at least 1 in a tiny window.
    float from = left + kMissionEndMargin;
    const float to = width - kMissionEndMargin;
    if (to - from < kMissionEndNarrowest) from = std::min(kMissionEndMargin, to);
    const float room = std::max(to - from, 1.0f);
    // The word wrap call takes a scale relative to the font's own size, the measuring calls a size
    // in pixels; both must describe the same text size.
    const float scale = kMissionEndTextSize / font.FontSize;
    const float lineHeight = kMissionEndTextSize;

    std::vector<MissionEndLine> lines;
    const char* const end = message.data() + message.size();
    const char* s = message.data();
    while (s < end) {
        const char* eol = font.CalcWordWrapPositionA(scale, s, end, room);
        // A word wider than the line: as many of its bytes as fit, at least one UTF-8 character.
        if (eol == s || font.CalcTextSizeA(kMissionEndTextSize, FLT_MAX, 0.0f, s, eol).x > room) {
            // The first character is taken whether it fits or not, so the loop advances in any
            // room. Bytes of the form 10xxxxxx continue a UTF-8 character and stay with it.
            eol = s + 1;
            while (eol < end && (uint8_t(*eol) & 0xC0) == 0x80) ++eol;
            for (const char* longer = eol; longer < end && *longer != ' ' && *longer != '\n';) {
                const char* next = longer + 1;
                while (next < end && (uint8_t(*next) & 0xC0) == 0x80) ++next;
                // Measured from the line's start each time, so the whole piece is held to the
                // room, not just the added character.
                if (font.CalcTextSizeA(kMissionEndTextSize, FLT_MAX, 0.0f, s, next).x > room) break;
                eol = longer = next;
            }
        }
        // Blanks at the end would count towards the width and push the centred text to the left.
        const char* last = eol;
        while (last > s && (last[-1] == ' ' || last[-1] == '\n')) --last;
        const float lineWidth = font.CalcTextSizeA(kMissionEndTextSize, FLT_MAX, 0.0f, s, last).x;
        // y stays 0 until the number of lines is known.
        lines.push_back(MissionEndLine{std::string(s, last), from + (room - lineWidth) * 0.5f, 0.0f, lineWidth});
        s = eol;
        while (s < end && *s == ' ') ++s;
        if (s < end && *s == '\n') ++s;
    }
    // Lines that fit centred on the window's middle stay there, where a short message always stood.
    const bool fitMiddle = std::all_of(lines.begin(), lines.end(), [&](const MissionEndLine& line) {
        // With the room from 416 to 1264 in a window 1280 wide, a line of 400 would start at 440
        // and fits; one of 500 would start at 390 and keeps every line centred in the room, so all
        // lines share one centre.
        return (width - line.width) * 0.5f >= from && (width + line.width) * 0.5f <= to;
    });
    if (fitMiddle) {
        for (MissionEndLine& line : lines) line.x = (width - line.width) * 0.5f;
    }
    // Two lines in a window 720 high start at 296 and 360. Too many lines make `top` negative and
    // run over both edges equally.
    const float top = (height - lineHeight * float(lines.size())) * 0.5f;
    for (size_t i = 0; i < lines.size(); ++i) lines[i].y = top + lineHeight * float(i);
    return lines;
}

void drawMissionEnd(const std::string& message, float left, float width, float height) {
    if (message.empty()) return;
    ImFont* font = ImGui::GetFont();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    constexpr float kShadowOffset = 3.0f;
    for (const MissionEndLine& line : missionEndLines(*font, message, left, width, height)) {
        // The shadow goes first so that the text lies over it.
        list->AddText(font, kMissionEndTextSize, ImVec2(line.x + kShadowOffset, line.y + kShadowOffset),
                      imColour(kMissionEndShadowColour), line.text.c_str());
        list->AddText(font, kMissionEndTextSize, ImVec2(line.x, line.y), imColour(kMissionEndTextColour),
                      line.text.c_str());
    }
}

}  // namespace halvo
