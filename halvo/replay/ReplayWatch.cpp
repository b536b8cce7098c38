/*
 * Drives a ReplayPlayer from the game's frames and draws its control window. The window only notes
 * what is asked for: a seek waits in seek_ until beforeFrame carries it out at the next frame, and
 * fastest_ makes beforeFrame run extra ticks itself. Pause and speed go straight to the
 * simulation's clock, which the game shares.
 */
#include "halvo/replay/ReplayWatch.h"

#include <imgui.h>

#include <cinttypes>
#include <cstdio>

#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/game/EngineContext.h"
#include "halvo/game/GameContext.h"
#include "halvo/replay/ReplayPlayer.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/TickClock.h"
#include "halvo/view/DrawnPoses.h"

namespace halvo {

namespace {

// The game's speeds the window's buttons set, by their index in TickClock::kSpeeds.
struct SpeedButton {
    const char* label;
    size_t speed;
};
constexpr SpeedButton kSpeedButtons[] = {{"1x", 2}, {"2x", 3}, {"4x", 4}, {"8x", 5}};
constexpr float kTimelineWidth = 420.0f;

}  // namespace

// Keeps the simulation from running past the replay's end and hooks the window into the game. Both
// outlast this object unless undone, which the destructor does.
ReplayWatch::ReplayWatch(GameContext& game, std::unique_ptr<ReplayPlayer> player)
    : game_(game), player_(std::move(player)) {
    game_.simulation().stopAt(player_->lastTick());
    game_.replayWindow = [this] { window(); };
}

ReplayWatch::~ReplayWatch() {
    game_.replayWindow = {};
    game_.simulation().stopAt(std::nullopt);
}

void ReplayWatch::beforeFrame() {
    Simulation& simulation = game_.simulation();
    if (seek_) {
        const uint64_t target = *seek_;
        // Cleared before the seek, so that one that fails is not tried again every frame.
        seek_.reset();
        // What was drawn between two ticks belongs to the game before the seek.
        game_.drawnPoses().reset();
        // On failure the reason stays in failure_ for the window to show until a later seek
        // succeeds, and this frame runs no extra ticks.
        if (!player_->seek(target, failure_)) return;
        failure_.clear();
    }
    if (!fastest_ || simulation.clock().paused()) return;
    // The time is checked before each tick, so the last may overrun: with ticks of 10 ms they
    // start at 0, 10 and 20 ms and end at 30.
    const auto until = std::chrono::steady_clock::now() + kFastestFrameBudget;
    DrawnPoses& poses = game_.drawnPoses();
    TransformComponentManager& transforms = *game_.engine().transforms();
    // Passes each tick's moved entities to the drawn poses, so that drawing keeps up with ticks
    // run here.
    const Simulation::TickEnd tickEnd = [&](const ChangedEntitySet& moved) { poses.endTick(transforms, moved); };
    while (!player_->atEnd() && std::chrono::steady_clock::now() < until) simulation.runTick(tickEnd);
}

std::string ReplayWatch::statusText() const {
    const Simulation& simulation = game_.simulation();
    const uint64_t tick = simulation.tick();
    const double seconds = double(tick) * TickClock::kTickSeconds;
    // 95.5 seconds give 1 whole minute and a rest of 35.5, shown as "1:35.5"; the rest is padded,
    // so 5 seconds show as "0:05.0".
    const int minutes = int(seconds / 60.0);
    std::string speed;
    if (simulation.clock().paused()) {
        speed = "paused";
    } else if (fastest_) {
        speed = "as fast as possible";
    } else {
        char text[16];
        std::snprintf(text, sizeof(text), "%gx", double(simulation.clock().speed()));
        speed = text;
    }
    char line[160];
    std::snprintf(line, sizeof(line), "Tick %" PRIu64 " of %" PRIu64 "  |  game time %d:%04.1f  |  %s", tick,
                  player_->lastTick(), minutes, seconds - 60.0 * minutes, speed.c_str());
    return line;
}

void ReplayWatch::window() {
    TickClock& clock = game_.simulation().clock();
    // The pivot of (0.5, 1) puts the window's bottom middle 10 pixels above the screen's lower
    // edge, on first use only, so that it can be moved.
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y - 10.0f),
                            ImGuiCond_FirstUseEver, ImVec2(0.5f, 1.0f));
    ImGui::Begin("Replay", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::TextUnformatted(statusText().c_str());
    // A replay begun from a save has no ticks before its start tick, so the timeline begins there.
    const uint64_t first = player_->replay().header.startTick, last = player_->lastTick();
    ImGui::SetNextItemWidth(kTimelineWidth);
    // Follows the game only while no item is held; otherwise the tick being dragged to would be
    // overwritten each frame.
    if (!ImGui::IsAnyItemActive()) timeline_ = game_.simulation().tick();
    ImGui::SliderScalar("##timeline", ImGuiDataType_U64, &timeline_, &first, &last, "tick %llu");
    // Fires once when the slider is let go, so a drag costs one seek and not one for each tick
    // passed.
    if (ImGui::IsItemDeactivatedAfterEdit()) seekTo(timeline_);
    // fastest_ is left as it is, so Play goes back to full speed if that was on before the pause.
    if (ImGui::Button(clock.paused() ? "Play" : "Pause")) clock.togglePause();
    for (const SpeedButton& button : kSpeedButtons) {
        ImGui::SameLine();
        if (ImGui::Button(button.label)) {
            clock.setPaused(false);
            clock.setSpeedIndex(button.speed);
            // Without this beforeFrame would go on running extra ticks and the chosen speed would
            // not show.
            fastest_ = false;
        }
    }
    ImGui::SameLine();
    if (ImGui::Button("Fastest")) {
        clock.setPaused(false);
        fastest_ = true;
    }
    if (player_->atEnd()) {
        ImGui::TextUnformatted(player_->replay().cut ? "The replay was cut short here: the game did not close it."
                                                     : "The replay has ended.");
    }
    if (const std::optional<ReplayDivergence>& diverged = player_->divergence()) {
        ImGui::Text("The game diverged from the replay at tick %" PRIu64 ".", diverged->tick);
    }
    if (!failure_.empty()) ImGui::TextUnformatted(failure_.c_str());
    ImGui::End();
}

}  // namespace halvo
