/*
 * Keeps the selection in two places: selectedEntity_ for a single object, 0 for none, and squad_
 * for a group. select() fills one and empties the other, and selectedUnits() joins them for the
 * readers. The player's picks are recorded in actions_, a squad by its first member.
 */
#include "halvo/game/GameContext.h"

// The game context's selection: the selected unit and squad, their bounds shown, the dead dropped.

#include <algorithm>

#include "halvo/game/EngineContext.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/MeshRendererComponentManager.h"
#include "halvo/view/ObjectLooks.h"

namespace halvo {

// Gives 0 only for a dead unit or for 0 itself: an id that is no unit, or that the world does not
// find, comes back unchanged.
EntityId GameContext::livingOrNone(EntityId id) const {
    const auto* unit = dynamic_cast<const Unit*>(world_->find(id));
    return unit != nullptr && !unit->alive() ? 0 : id;
}

std::vector<EntityId> GameContext::selectedUnits() const {
    std::vector<EntityId> selected = squad_;
    if (selectedEntity_ != 0) selected.push_back(selectedEntity_);
    return selected;
}

void GameContext::dropDeadFromSelection() {
    if (livingOrNone(selectedEntity_) == 0 && selectedEntity_ != 0) {
        selectedEntity_ = 0;
    }
    std::erase_if(squad_, [&](EntityId id) {
        if (livingOrNone(id) != 0) return false;
        return true;
    });
}

// Leaves the squad as it is; select() and selectSquad() clear it first.
void GameContext::selectSingle(EntityId id) {
    if (id == selectedEntity_) return;
    if (id != 0) actions_.push_back({PlayerAction::Kind::Selected, id});
    selectedEntity_ = id;
}

// An empty list goes to selectSquad() and so clears the selection.
void GameContext::select(std::vector<EntityId> units) {
    if (units.size() == 1) {
        clearSquad();
        selectSingle(units.front());
        return;
    }
    selectSquad(std::move(units));
}

void GameContext::selectSquad(std::vector<EntityId> units) {
    clearSquad();
    selectSingle(0);
    squad_ = std::move(units);
    if (!squad_.empty()) actions_.push_back({PlayerAction::Kind::Selected, squad_.front()});
}

// With 5 selected, toggling 7 makes the squad {5, 7} and leaves no single selection; toggling 5
// next leaves {7}.
void GameContext::toggleInSelection(EntityId id) {
    if (id == 0) return;
    // The selection becomes a squad that the single selected soldier joins.
    if (selectedEntity_ != 0) {
        if (std::find(squad_.begin(), squad_.end(), selectedEntity_) == squad_.end()) squad_.push_back(selectedEntity_);
        selectedEntity_ = 0;
    }
    if (const auto member = std::find(squad_.begin(), squad_.end(), id); member != squad_.end()) {
        squad_.erase(member);
    } else {
        squad_.push_back(id);
        actions_.push_back({PlayerAction::Kind::Selected, id});
    }
    ordered_ = false;
}

// Sets the members directly, not through select(), so that a load records no player action.
void GameContext::restoreSelection(EntityId selected, const std::vector<EntityId>& squad) {
    clearSquad();
    selectedEntity_ = world_->find(selected) != nullptr ? selected : 0;
    for (EntityId id : squad) {
        if (world_->find(id) != nullptr) squad_.push_back(id);
    }
}

void GameContext::clearSquad() {
    squad_.clear();
    ordered_ = false;
}

}  // namespace halvo
