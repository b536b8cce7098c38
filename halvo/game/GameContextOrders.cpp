/*
 * Turns the player's pointing into commands: a pixel becomes a ray, the ray a point in the world,
 * and the point an order for the selected units that are alive and the player's. The orders here
 * reach the simulation through give(). ordered_ and orderPoint_ remember the last move, so that
 * pointing near the same spot again gives no second command.
 */
#include "halvo/game/GameContext.h"

// The game context's orders: the player's clicks and keys turned into commands for the next tick.

#include <imgui.h>
#include <algorithm>
#include <glm/geometric.hpp>
#include <iterator>

#include "halvo/game/EngineContext.h"
#include "halvo/sim/Command.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/CameraFreeMove.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/DebugLineRenderer.h"

namespace halvo {

// An id the world does not find ends as null too, since dynamic_cast passes a null pointer
// through. Any faction but the player's counts as an enemy.
Unit* GameContext::enemyOfPlayer(EntityId id) const {
    auto* unit = dynamic_cast<Unit*>(world_->find(id));
    return unit != nullptr && unit->alive() && unit->faction() != kPlayerFaction ? unit : nullptr;
}

Unit* GameContext::playerUnit(EntityId id) const {
    auto* unit = dynamic_cast<Unit*>(world_->find(id));
    return unit != nullptr && unit->alive() && unit->faction() == kPlayerFaction ? unit : nullptr;
}

// Records one action for an order, not one for each unit: the first living unit of the player
// stands for the selection.
void GameContext::noteOrder() {
    for (EntityId id : selectedUnits()) {
        if (playerUnit(id) != nullptr) {
            actions_.push_back({PlayerAction::Kind::Ordered, id});
            return;
        }
    }
}

std::vector<EntityId> GameContext::ownSelectedUnits() const {
    std::vector<EntityId> own;
    for (EntityId id : selectedUnits()) {
        if (playerUnit(id) != nullptr) own.push_back(id);
    }
    return own;
}

// Callers leave tick and side unset, since both are stamped here. An order with no units, or one
// given while a replay is watched, is dropped, so callers need not test for either.
void GameContext::give(Command command) {
    if (command.units.empty() || watchingReplay) return;
    command.tick = simulation_->tick();
    command.side = kPlayerFaction;
    simulation_->give(std::move(command));
}

void GameContext::orderAttack(const Unit& enemy) {
    Command attack;
    attack.kind = CommandKind::Attack;
    attack.units = ownSelectedUnits();
    attack.target = enemy.entityId();
    give(std::move(attack));
}

// `ray` is filled whether or not anything is hit; orderMove() draws it.
RaycastHit GameContext::groundUnder(const orvel::AppState& input, PixelPosition at, Ray& ray) const {
    ray = camera_->renderCamera().screenRay(normalizedPosition(input, at), kPickRayLength);
    return world_->raycast(ray.start, ray.end);
}

void GameContext::queueOrder(const orvel::AppState& input, PixelPosition at) {
    // With the mouse over an ImGui window, the click is no order for the ground behind it.
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow)) return;
    Ray ray;
    const RaycastHit hit = groundUnder(input, at, ray);
    if (!hit.hit) return;
    give(Command{.kind = CommandKind::QueuedSquadMove, .units = ownSelectedUnits(), .point = hit.point});
    noteOrder();
}

void GameContext::orderMove(const orvel::AppState& input, PixelPosition at) {
    Ray ray;
    const RaycastHit hit = groundUnder(input, at, ray);
    if (!hit.hit) return;
    orvel::DebugLineRenderer* lines = engine_->debugLineRenderer().get();
    // Measured from the last point ordered, not the last pointed at, so small steps add up: with a
    // distance of 1, points 0.6 and then 1.2 away give no order and then one.
    if (!ordered_ || glm::distance(hit.point, orderPoint_) > kReorderDistance) {
        orderSelectionTo(hit.point);
    } else if (squad_.empty()) {
        // No new command, but draw() still shows the single unit's path this frame.
        orderedThisFrame_ = selectedEntity_;
    }
    if (lines != nullptr) {
        lines->begin();
        lines->setColor(kMarkerColor);
        lines->drawSegment(hit.point, hit.point + glm::vec3(0.0f, kMarkerHeight, 0.0f));
        lines->drawSegment(ray.start, ray.end);
        lines->end();
    }
}

void GameContext::orderSelectionTo(const glm::vec3& point) {
    if (!squad_.empty()) {
        std::vector<EntityId> own;
        std::copy_if(squad_.begin(), squad_.end(), std::back_inserter(own),
                     [&](EntityId id) { return playerUnit(id) != nullptr; });
        give(Command{.kind = CommandKind::SquadMove, .units = std::move(own), .point = point});
    } else if (playerUnit(selectedEntity_) != nullptr) {
        give(Command{.kind = CommandKind::Move, .units = {selectedEntity_}, .point = point});
        orderedThisFrame_ = selectedEntity_;
    }
    // clearSquad() and toggleInSelection() set ordered_ back, so that a changed selection can be
    // sent to the same point.
    ordered_ = true;
    orderPoint_ = point;
    noteOrder();
    if (orvel::DebugLineRenderer* lines = engine_->debugLineRenderer().get()) {
        lines->begin();
        lines->setColor(kMarkerColor);
        lines->drawSegment(point, point + glm::vec3(0.0f, kMarkerHeight, 0.0f));
        lines->end();
    }
}

}  // namespace halvo
