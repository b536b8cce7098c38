#include "halvo/game/GameContext.h"

#include <imgui.h>
#include <algorithm>
#include <cstdlib>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <iterator>

#include "halvo/ecs/DrawnPoses.h"
#include "halvo/ecs/MeshRendererComponentManager.h"
#include "halvo/ecs/MeshSelectableComponentManager.h"
#include "halvo/game/BattleOverlay.h"
#include "halvo/game/CameraFreeMove.h"
#include "halvo/game/DeveloperMenu.h"
#include "halvo/game/EngineContext.h"
#include "halvo/game/GameObject.h"
#include "halvo/game/GameObjectBindings.h"
#include "halvo/game/GameSave.h"
#include "halvo/game/GameSpeed.h"
#include "halvo/game/GameWorld.h"
#include "halvo/game/Hud.h"
#include "halvo/game/Minimap.h"
#include "halvo/game/Mission.h"
#include "halvo/game/SavedGlobals.h"
#include "halvo/game/SelectionRings.h"
#include "halvo/game/Squad.h"
#include "halvo/game/Unit.h"
#include "halvo/resources/MaterialManager.h"
#include "halvo/resources/MeshManager.h"
#include "halvo/resources/NavigationMeshManager.h"
#include "halvo/resources/TextureManager.h"
#include "halvo/script/ScriptEngine.h"
#include "halvo/script/ScriptManager.h"
#include "halvo/sim/Command.h"
#include "halvo/sim/RandomBindings.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/StateHash.h"
#include "kit/kit.h"
#include "orvel/core/GameFolders.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/DebugLineRenderer.h"
#include "orvel/render/Renderer.h"

namespace halvo {

namespace {
constexpr float kCameraStartAspect = 1.0f;

// Either Shift key, each tracked by itself: releasing another modifier meanwhile leaves Shift held.
bool shiftHeld(const orvel::AppState& input) {
    return input.keyboard &&
           (input.keyboard->isDown(orvel::Key::LeftShift) || input.keyboard->isDown(orvel::Key::RightShift));
}
}  // namespace

GameContext::GameContext(EngineContext* engine) : engine_(engine), renderCallback_(engine->renderer(), this) {
    engine_->scriptManager()->addSearchPath("./missions");
    engine_->meshManager()->addSearchPath("./meshes");
    // A navigation mesh the player rebuilt is kept in their folder, found there first and saved there.
    const std::filesystem::path& user = orvel::gameFolders().user;
    if (!orvel::writesIntoDataFolder()) {
        engine_->navigationMeshManager()->addSearchPath(user / "terrains");
        engine_->navigationMeshManager()->setSaveFolder(user / "terrains");
    }
    engine_->navigationMeshManager()->addSearchPath("./terrains");
    engine_->materialManager()->addSearchPath("./materials");
    engine_->textureManager()->addSearchPath("./textures");

    world_ = std::make_unique<GameWorld>(engine_);
    simulation_ = std::make_unique<Simulation>(*engine_, *world_);
    // What a save holds is known here, with the whole game.
    simulation_->setFullHasher(
        [this](uint64_t tick) { return fullHash(tick, world_->random().state(), captureGame(*this)); });
    drawnPoses_ = std::make_unique<DrawnPoses>();
    GameWorld* world = world_.get();
    engine_->scriptEngine()->registerTypes([world](asIScriptEngine& scripts) {
        registerGameWorldType(scripts);
        registerGameObjectTypes(scripts, world);
        registerRandomFunctions(scripts, world);
    });
    engine_->scriptEngine()->setGlobalsCarrier(std::make_shared<GameGlobalsCarrier>(world));

    cursor_ =
        std::make_unique<MouseCursor>(*engine_->shaderProgramManager(), *engine_->textureManager(), kCursorTexture);
    attackCursor_ = std::make_unique<MouseCursor>(*engine_->shaderProgramManager(), *engine_->textureManager(),
                                                  kAttackCursorTexture, kAttackCursorHotSpot);
    selectionRectangle_ = std::make_unique<SelectionRectangle>(*engine_->shaderProgramManager());
    camera_ =
        std::make_unique<CameraFreeMove>(engine_, kCameraFovyDegrees, kCameraStartAspect, kCameraNear, kCameraFar);
    camera_->setGround([world](float x, float z) { return world->terrain().heightAt(x, z); });
    camera_->setSelectionDragging([this] { return dragging_; });

    world_->loadTerrain(kDefaultTerrain);
    minimap_ = std::make_unique<Minimap>(*this);
}

GameContext::~GameContext() {
    minimap_.reset();
    engine_->scriptEngine()->setGlobalsCarrier(nullptr);
    setRandomWorld(*engine_->scriptEngine()->engine(), nullptr);
    selectionRectangle_.reset();
    attackCursor_.reset();
    cursor_.reset();
    camera_.reset();
    simulation_.reset();
    world_.reset();
}

void GameContext::loadMission(const std::string& name) {
    missionName_ = name;
    world_->clear();
    drawnPoses_->reset();
    feed_.clear();
    // The errors shown were the last run's.
    engine_->scriptEngine()->output().forgetErrors();
    // The new record first: the module the old one holds is then found again, not loaded anew, unless
    // its file has been edited since: then it is built again at once, so that the first tick runs the
    // new script (a build that fails leaves the old one running and says why).
    ScriptManager& scripts = *engine_->scriptManager();
    auto mission = std::make_unique<Mission>(scripts, name, engine_->rigidBodies());
    if (scripts.changedSinceBuild(mission->resource())) scripts.reloadNow(mission->resource());
    simulation_->startMission(std::move(mission));
}

std::string GameContext::scriptError() const { return engine_->scriptEngine()->output().latestError(); }

Mission* GameContext::mission() const { return simulation_->mission(); }

const glm::mat4& GameContext::viewMatrix() const { return *camera_->renderCamera().getViewMatrix(); }
const glm::mat4& GameContext::projectionMatrix() const { return *camera_->renderCamera().getProjectionMatrix(); }

void GameContext::update(orvel::AppState& input, uint32_t frameNumber) {
    actions_.clear();
    camera_->renderCamera().setAspectRatio(engine_->renderer()->aspectRatio());
    if (input.keyboard->wasPressed(orvel::Key::F1)) setDeveloperWindowShown(!developerWindowShown());
    drawDeveloperMenu(*this);
    handleQuickSaveKeys(*this, input);
    dropDeadFromSelection();
    orderedThisFrame_ = 0;

    const orvel::Mouse& mouse = *input.mouse;
    mousePosition_ = {mouse.position().x, mouse.position().y};
    clockSeconds_ += engine_->frameTimer().frameSeconds();
    lastWidth_ = input.width;
    lastHeight_ = input.height;
    // A click on the minimap is the minimap's: the world takes no button while the map holds the mouse,
    // and no press that landed on the map.
    const bool onMinimap = minimap_->update(input);

    // The pick follows the cursor, except while a click waits for what is under it: then it stays
    // where the click was until a read-back of that spot has come in.
    MeshSelectableComponentManager& selectables = *engine_->meshSelectables();
    if (!pendingClicks_.empty() && pendingClicks_.front().read == 0) {
        pendingClicks_.front().read = selectables.pickReadsStarted() + 1;
    }
    const PixelPosition pickAt = pendingClicks_.empty() ? mousePosition_ : pendingClicks_.front().at;
    const glm::vec2 pickPosition = normalizedPosition(input, pickAt);
    selectables.setPickPosition(pickPosition.x, pickPosition.y);
    // The read-back may still name a unit that has died since.
    const EntityId picked = livingOrNone(selectables.pickedEntity(frameNumber));
    overEnemy_ = pendingClicks_.empty() && enemyOfPlayer(picked) != nullptr;
    const bool answered = !pendingClicks_.empty() &&
                          (!selectables.canPick() || selectables.pickReadsCompleted() >= pendingClicks_.front().read);
    if (answered) {
        const PendingClick click = pendingClicks_.front();
        pendingClicks_.pop_front();
        resolveClick(input, click.kind, click.at, selectables.canPick() ? picked : 0);
    }

    // Every press and release in the order they came, so that a click shorter than a frame counts.
    for (const orvel::Mouse::ButtonTransition& transition : mouse.transitions()) {
        const PixelPosition at{transition.x, transition.y};
        if (onMinimap || (transition.down && minimap_->contains(at))) continue;
        // A press on the panel is the panel's, as one on the minimap is the map's.
        if (transition.down && hudContains(float(input.width), float(input.height), developerWindowRight(), at))
            continue;
        if (transition.button == orvel::MouseButton::Left) {
            transition.down ? pressLeft(input, at) : releaseLeft(at);
        } else if (transition.button == orvel::MouseButton::Right && transition.down) {
            // Like a left click, a right click waits for the pick at its own spot: the pick that follows
            // the cursor is frames behind a pointer that has just arrived on an enemy.
            shiftHeld(input) ? queueOrder(input, at) : clickAt(at, ClickKind::Order);
        }
    }
    // A release the pump could not report (a flood of clicks) still ends the drag.
    if (dragging_ && !mouse.button(orvel::MouseButton::Left)) releaseLeft(mousePosition_);
    // The single selection follows the cursor while a plain left drag lasts.
    if (dragging_ && !squadDrag_ && pendingClicks_.empty()) selectSingle(picked);

    // Once its press has been answered, the right button held follows the cursor with its order.
    const bool rightHeld = mouse.button(orvel::MouseButton::Right) && !mouse.wasPressed(orvel::MouseButton::Right);
    if (rightHeld && !onMinimap && !shiftHeld(input) && pendingClicks_.empty() && !answered) {
        if (Unit* enemy = enemyOfPlayer(picked)) {
            orderAttack(*enemy);
        } else {
            orderMove(input, mousePosition_);
        }
    } else if (!mouse.button(orvel::MouseButton::Right)) {
        ordered_ = false;
    }
    handleKeys(input);
}

void GameContext::draw(const orvel::AppState& input) {
    // The ticks may have killed some of the selection.
    dropDeadFromSelection();
    if (const Unit* ordered = playerUnit(orderedThisFrame_)) {
        if (orvel::DebugLineRenderer* lines = engine_->debugLineRenderer().get()) {
            lines->begin();
            ordered->drawPath(*lines);
            lines->end();
        }
    }
    drawSelectedPaths();
    drawQueuedMoves();
    if (orvel::DebugLineRenderer* lines = engine_->debugLineRenderer().get(); lines != nullptr && showHud) {
        drawSelectionRings(*world_, selectedUnits(), *lines);
    }
    drawHealthBars(*world_, projectionMatrix() * viewMatrix(), float(input.width), float(input.height),
                   selectedUnits());
    feedLostSoldiers();
    drawMissionEnd(world_->endMessage(), developerWindowRight(), float(input.width), float(input.height));
    uint64_t print = 0;
    std::string printed = engine_->scriptEngine()->output().latestPrint(print);
    if (print != printShown_) {
        printShown_ = print;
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

EntityId GameContext::livingOrNone(EntityId id) const {
    const auto* unit = dynamic_cast<const Unit*>(world_->find(id));
    return unit != nullptr && !unit->alive() ? 0 : id;
}

Unit* GameContext::enemyOfPlayer(EntityId id) const {
    auto* unit = dynamic_cast<Unit*>(world_->find(id));
    return unit != nullptr && unit->alive() && unit->faction() != kPlayerFaction ? unit : nullptr;
}

Unit* GameContext::playerUnit(EntityId id) const {
    auto* unit = dynamic_cast<Unit*>(world_->find(id));
    return unit != nullptr && unit->alive() && unit->faction() == kPlayerFaction ? unit : nullptr;
}

std::vector<EntityId> GameContext::selectedUnits() const {
    std::vector<EntityId> selected = squad_;
    if (selectedEntity_ != 0) selected.push_back(selectedEntity_);
    return selected;
}

void GameContext::noteOrder() {
    for (EntityId id : selectedUnits()) {
        if (playerUnit(id) != nullptr) {
            actions_.push_back({PlayerAction::Kind::Ordered, id});
            return;
        }
    }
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

std::vector<EntityId> GameContext::ownSelectedUnits() const {
    std::vector<EntityId> own;
    for (EntityId id : selectedUnits()) {
        if (playerUnit(id) != nullptr) own.push_back(id);
    }
    return own;
}

void GameContext::give(Command command) {
    if (command.units.empty()) return;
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

void GameContext::pressLeft(const orvel::AppState& input, PixelPosition at) {
    // A press on the developer window is the window's.
    if (ImGui::IsAnyItemActive() || ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow)) return;
    if (doubleClick_.press(kLeftClick, clockSeconds_, at)) {
        clickAt(at, ClickKind::SelectSide);
        return;
    }
    dragStart_ = at;
    dragging_ = true;
    squadDrag_ = shiftHeld(input);
    // A plain left press goes back to the single selection.
    if (!squadDrag_) {
        if (!squad_.empty()) clearSquad();
        clickAt(at, ClickKind::Select);
    }
}

void GameContext::releaseLeft(PixelPosition at) {
    if (!dragging_) return;
    if (squadDrag_) {
        const bool click = std::abs(at.x - dragStart_.x) <= kClickSlop && std::abs(at.y - dragStart_.y) <= kClickSlop;
        if (click) {
            clickAt(dragStart_, ClickKind::Toggle);
        } else {
            const glm::mat4 viewProjection = projectionMatrix() * viewMatrix();
            selectSquad(unitsInRectangle(*world_, viewProjection, dragStart_, at, lastWidth_, lastHeight_));
        }
    }
    dragging_ = false;
    squadDrag_ = false;
}

void GameContext::clickAt(PixelPosition at, ClickKind kind) {
    if (pendingClicks_.size() < kMaxPendingClicks) pendingClicks_.push_back({kind, at, 0});
}

void GameContext::resolveClick(const orvel::AppState& input, ClickKind kind, PixelPosition at, EntityId picked) {
    switch (kind) {
        case ClickKind::Select: selectSingle(picked); break;
        case ClickKind::SelectSide:
            if (picked != 0) {
                select(sideOnScreen(*world_, picked, projectionMatrix() * viewMatrix(), input.width, input.height));
            }
            break;
        case ClickKind::Toggle: toggleInSelection(picked); break;
        case ClickKind::Order:
            if (Unit* enemy = enemyOfPlayer(picked)) {
                orderAttack(*enemy);
            } else {
                ordered_ = false;
                orderMove(input, at);
            }
            noteOrder();
            break;
    }
}

glm::vec2 GameContext::normalizedPosition(const orvel::AppState& input, PixelPosition at) {
    return {input.width != 0 ? float(at.x) / float(input.width) : 0.0f,
            input.height != 0 ? float(at.y) / float(input.height) : 0.0f};
}

void GameContext::selectSingle(EntityId id) {
    if (id == selectedEntity_) return;
    if (id != 0) actions_.push_back({PlayerAction::Kind::Selected, id});
    selectedEntity_ = id;
}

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

void GameContext::handleKeys(const orvel::AppState& input) {
    const orvel::Keyboard& keys = *input.keyboard;
    constexpr int kCtrl = orvel::Modifier::LeftCtrl | orvel::Modifier::RightCtrl;
    for (int digit = ControlGroups::kFirstGroup; digit <= ControlGroups::kLastGroup; ++digit) {
        const orvel::Key key = orvel::Key(int(orvel::Key::Key0) + digit);
        if (!keys.wasPressed(key)) continue;
        if (keys.wasPressed(key, kCtrl)) {
            groups_.store(digit, selectedUnits(), *world_);
            continue;
        }
        select(groups_.recall(digit, *world_));
        glm::vec3 centre;
        if (doubleTap_.press(digit, clockSeconds_) && groupCentre(*world_, groups_.members(digit), centre)) {
            camera_->centreOn(centre);
        }
    }
    if (keys.wasPressed(orvel::Key::Space) || keys.wasPressed(orvel::Key::KeyH)) noteOrder();
    if (keys.wasPressed(orvel::Key::Space)) give(Command{.kind = CommandKind::Stop, .units = ownSelectedUnits()});
    if (keys.wasPressed(orvel::Key::KeyH)) give(Command{.kind = CommandKind::Hold, .units = ownSelectedUnits()});
    handleSpeedKeys(keys, simulation_->clock());
}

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

RaycastHit GameContext::groundUnder(const orvel::AppState& input, PixelPosition at, Ray& ray) const {
    ray = camera_->renderCamera().screenRay(normalizedPosition(input, at), kPickRayLength);
    return world_->raycast(ray.start, ray.end);
}

void GameContext::queueOrder(const orvel::AppState& input, PixelPosition at) {
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow)) return;
    Ray ray;
    const RaycastHit hit = groundUnder(input, at, ray);
    if (!hit.hit) return;
    give(Command{.kind = CommandKind::QueuedSquadMove, .units = ownSelectedUnits(), .point = hit.point});
    noteOrder();
}

void GameContext::drawQueuedMoves() {
    orvel::DebugLineRenderer* lines = engine_->debugLineRenderer().get();
    if (lines == nullptr) return;
    bool begun = false;
    for (EntityId id : selectedUnits()) {
        const Unit* unit = playerUnit(id);
        if (unit == nullptr || unit->queuedMoves().empty()) continue;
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

void GameContext::orderMove(const orvel::AppState& input, PixelPosition at) {
    Ray ray;
    const RaycastHit hit = groundUnder(input, at, ray);
    if (!hit.hit) return;
    orvel::DebugLineRenderer* lines = engine_->debugLineRenderer().get();
    if (!ordered_ || glm::distance(hit.point, orderPoint_) > kReorderDistance) {
        orderSelectionTo(hit.point);
    } else if (squad_.empty()) {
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

void GameContext::render(orvel::RenderPass pass, const glm::mat4&, const glm::mat4&) {
    if (pass != orvel::RenderPass::Overlay) return;
    const kit::ViewId view = kit::ViewId(orvel::RenderPass::Overlay);
    if (dragging_) selectionRectangle_->draw(dragStart_, mousePosition_, view);
    (overEnemy_ ? attackCursor_ : cursor_)->draw(mousePosition_, view);
}

void GameContext::showNotice(std::string text, NoticeKind kind) {
    if (kind == NoticeKind::Failure) feed_.add(text, clockSeconds_);
    notice_.show(std::move(text), clockSeconds_, kind);
}

void GameContext::feedLostSoldiers() {
    eventsSeen_ = world_->events().visitSince(eventsSeen_, [&](const WorldEvent& event) {
        if (event.kind == WorldEvent::Kind::Death && event.faction == kPlayerFaction) {
            feed_.add(kSoldierLostMessage, clockSeconds_);
        }
    });
}

}  // namespace halvo
