/*
 * Maps the speed keys to the tick clock and turns the clock's state back into text. drawGameSpeed
 * shows the line from gameSpeedText, so an empty string there means nothing is drawn, while
 * statisticsText builds its lines from the simulation and its clock.
 */
#include "halvo/view/GameSpeed.h"

#include <imgui.h>

#include <array>
#include <cinttypes>
#include <cstdio>

#include "halvo/sim/Simulation.h"
#include "halvo/view/KeyBindings.h"
#include "orvel/platform/Input.h"

namespace halvo {

namespace {

ImU32 imColour(uint32_t abgr) { return ImU32(abgr); }

std::string formatted(const char* format, double value) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), format, value);
    return text.data();
}

}  // namespace

void handleSpeedKeys(const orvel::Keyboard& keys, const KeyBindings& bindings, TickClock& clock) {
    // Separate tests, not a chain: two of these keys pressed in the same frame both take effect.
    if (bindings.pressed(keys, KeyAction::Pause)) clock.togglePause();
    if (bindings.pressed(keys, KeyAction::Slower)) clock.slower();
    if (bindings.pressed(keys, KeyAction::Faster)) clock.faster();
}

std::string gameSpeedText(const TickClock& clock) {
    if (clock.paused()) return "Paused";
    if (clock.speedIndex() == TickClock::kNormalSpeed) return "";
    return formatted("Speed %gx", double(clock.speed()));
}

void drawGameSpeed(const TickClock& clock, float width) {
    const std::string text = gameSpeedText(clock);
    if (text.empty()) return;
    ImFont* font = ImGui::GetFont();
    // Measured first so that it can be centred: in a window 1280 wide, text 100 wide starts at
    // 590.
    const ImVec2 size = font->CalcTextSizeA(kGameSpeedTextSize, width, 0.0f, text.c_str());
    const ImVec2 at((width - size.x) * 0.5f, kGameSpeedTop);
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    constexpr float kShadowOffset = 2.0f;
    // The shadow goes in first, so that the text covers it.
    list->AddText(font, kGameSpeedTextSize, ImVec2(at.x + kShadowOffset, at.y + kShadowOffset),
                  imColour(kGameSpeedShadowColour), text.c_str());
    list->AddText(font, kGameSpeedTextSize, at, imColour(kGameSpeedColour), text.c_str());
}

std::string statisticsText(const Simulation& simulation) {
    // Room enough: the longest tick has 20 digits and the hash 16, which makes 48 characters with
    // the labels and the end mark.
    std::array<char, 64> line{};
    const std::optional<uint64_t> hash = simulation.stateHash();
    if (hash) {
        std::snprintf(line.data(), line.size(), "tick %" PRIu64 "\nhash %016" PRIx64, simulation.tick(), *hash);
    } else {
        std::snprintf(line.data(), line.size(), "tick %" PRIu64 "\nhash -", simulation.tick());
    }
    std::string text = line.data();
    const TickClock& clock = simulation.clock();
    // The clock's rate is scaled by the chosen speed: a rate of 0.5 at speed 2 reads "1.0x".
    if (clock.lagging()) text += formatted("\nsimulation at %.1fx", clock.rate() * double(clock.speed()));
    return text;
}

}  // namespace halvo
