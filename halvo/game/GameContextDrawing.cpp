/*
 * Draws one frame from the state the ticks have just left. draw() first drops the dead, so that
 * the paths, rings, health bars and HUD after it see the same selection; deaths and script prints
 * then enter the feed before the HUD reads its lines, and so show in the same frame. render() adds
 * the selection rectangle and the cursor in the overlay pass. Without a debug line renderer the
 * paths, markers and rings are left out and the rest is still drawn.
 */
#include "halvo/game/GameContext.h"

// The game context's drawing: the frame's paths, markers, overlays and the cursor.

#include "halvo/game/EngineContext.h"
#include "halvo/script/ScriptEngine.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Mission.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/BattleOverlay.h"
#include "halvo/view/DeveloperMenu.h"
#include "halvo/view/GameSpeed.h"
#include "halvo/view/Hud.h"
#include "halvo/view/Minimap.h"
#include "halvo/view/PathDrawing.h"
#include "halvo/view/SelectionRings.h"
#include "halvo/view/SquadSelection.h"
#include "kit/kit.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/DebugLineRenderer.h"
#include "orvel/render/Renderer.h"

namespace halvo {

void GameContext::draw(const orvel::AppState& input) {
    // The ticks may have killed some of the selection.
    dropDeadFromSelection();
    if (const Unit* ordered = playerUnit(orderedThisFrame_)) {
        if (orvel::DebugLineRenderer* lines = engine_->debugLineRenderer().get()) {
            lines->begin();
            drawPath(*ordered, *lines);
            lines->end();
        }
    }
    drawSelectedPaths();
    drawQueuedMoves();
    // showHud switches off the rings here and the HUD further down; paths, health bars and notices
    // do not depend on it.
    if (orvel::DebugLineRenderer* lines = engine_->debugLineRenderer().get(); lines != nullptr && showHud) {
        drawSelectionRings(*world_, selectedUnits(), *lines);
    }
    drawHealthBars(*world_, projectionMatrix() * viewMatrix(), float(input.width), float(input.height),
                   selectedUnits());
    feedLostSoldiers();
    drawMissionEnd(world_->endMessage(), developerWindowRight(), float(input.width), float(input.height));
    uint64_t print = 0;
    std::string printed = engine_->scriptEngine()->output().latestPrint(print);
    // The number tells a new print from the one already shown: without it the same text would
    // enter the feed on every frame.
    if (print != printShown_) {
        printShown_ = print;
        // The feed takes its copy before the text is moved away; showNotice() does not feed a
        // Printed notice itself.
        feed_.add(printed, clockSeconds_);
        showNotice(std::move(printed), NoticeKind::Printed);
    }
    if (showHud) {
        drawHud(hudContent(*world_, selectedUnits(), simulation_->tick(), feed_.linesAt(clockSeconds_)),
                float(input.width), float(input.height), developerWindowRight());
    }
    minimap_->draw();
    notice_.draw(clockSeconds_, float(input.width));
    drawNoticeLine(scriptError(), kNoticeFailureColour, kScriptErrorTop, float(input.width));
    const TickClock& clock = simulation_->clock();
    drawGameSpeed(clock, float(input.width));
    kit::setStatsText(statisticsText(*simulation_).c_str());
}

// Gathers the ids first, so that the line renderer is not begun for nothing. Objects other than
// units fail the cast and are skipped; the faction is not asked.
void GameContext::drawSelectedPaths() {
    orvel::DebugLineRenderer* lines = engine_->debugLineRenderer().get();
    if (lines == nullptr) return;
    std::vector<EntityId> walking;
    auto addIfWalking = [&](EntityId id) {
        if (const auto* unit = dynamic_cast<const Unit*>(world_->find(id)); unit != nullptr && unit->walk().walking()) {
            walking.push_back(id);
        }
    };
    for (EntityId id : squad_) addIfWalking(id);
    if (selectedEntity_ != 0) addIfWalking(selectedEntity_);
    if (walking.empty()) return;
    lines->begin();
    drawWalkingPaths(*world_, walking, *lines);
    lines->end();
}

void GameContext::drawQueuedMoves() {
    orvel::DebugLineRenderer* lines = engine_->debugLineRenderer().get();
    if (lines == nullptr) return;
    bool begun = false;
    for (EntityId id : selectedUnits()) {
        const Unit* unit = playerUnit(id);
        if (unit == nullptr || unit->queuedMoves().empty()) continue;
        // Begun at the first unit with queued moves, so that a selection without them opens no
        // batch and end() stays paired with begin().
        if (!begun) {
            lines->begin();
            lines->setColor(kMarkerColor);
            begun = true;
        }
        for (const glm::vec3& point : unit->queuedMoves()) {
            lines->drawSegment(point, point + glm::vec3(0.0f, kMarkerHeight, 0.0f));
        }
    }
    if (begun) lines->end();
}

void GameContext::render(orvel::RenderPass pass, const glm::mat4&, const glm::mat4&) {
    if (pass != orvel::RenderPass::Overlay) return;
    const kit::ViewId view = kit::ViewId(orvel::RenderPass::Overlay);
    if (dragging_) selectionRectangle_->draw(dragStart_, mousePosition_, view);
    (overEnemy_ ? attackCursor_ : cursor_)->draw(mousePosition_, view);
}

// A failure goes to the notice and the feed, other kinds to the notice alone; the feed is given
// the text before it is moved.
void GameContext::showNotice(std::string text, NoticeKind kind) {
    if (kind == NoticeKind::Failure) feed_.add(text, clockSeconds_);
    notice_.show(std::move(text), clockSeconds_, kind);
}

void GameContext::feedLostSoldiers() {
    // visitSince() hands back the position for the next call, so that a death is fed once and not
    // again on the next frame.
    eventsSeen_ = world_->events().visitSince(eventsSeen_, [&](const WorldEvent& event) {
        if (event.kind == WorldEvent::Kind::Death && event.faction == kPlayerFaction) {
            feed_.add(kSoldierLostMessage, clockSeconds_);
        }
    });
}

}  // namespace halvo
