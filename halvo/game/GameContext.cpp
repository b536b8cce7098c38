#include "halvo/game/GameContext.h"

#include <imgui.h>
#include <algorithm>
#include <glm/geometric.hpp>
#include <iterator>

#include "halvo/ecs/MeshRendererComponentManager.h"
#include "halvo/ecs/MeshSelectableComponentManager.h"
#include "halvo/game/BattleOverlay.h"
#include "halvo/game/CameraFreeMove.h"
#include "halvo/game/DeveloperMenu.h"
#include "halvo/game/EngineContext.h"
#include "halvo/game/GameObject.h"
#include "halvo/game/GameObjectBindings.h"
#include "halvo/game/GameSave.h"
#include "halvo/game/GameWorld.h"
#include "halvo/game/Mission.h"
#include "halvo/game/SavedGlobals.h"
#include "halvo/game/Squad.h"
#include "halvo/game/Unit.h"
#include "halvo/resources/MaterialManager.h"
#include "halvo/resources/MeshManager.h"
#include "halvo/resources/NavigationMeshManager.h"
#include "halvo/resources/TextureManager.h"
#include "halvo/script/ScriptEngine.h"
#include "halvo/script/ScriptManager.h"
#include "orvel/core/GameFolders.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/DebugLineRenderer.h"
#include "orvel/render/Renderer.h"

namespace halvo {

namespace {
constexpr float kCameraStartAspect = 1.0f;

// The platform reports a Shift key itself as a key without a code of its own, carrying its modifier.
bool shiftHeld(const orvel::AppState& input) {
    return input.keyboard &&
           input.keyboard->isDown(orvel::Key::None, orvel::Modifier::LeftShift | orvel::Modifier::RightShift);
}
}  // namespace

GameContext::GameContext(EngineContext* engine) : engine_(engine), renderCallback_(engine->renderer(), this) {
    engine_->scriptManager()->addSearchPath("./missions");
    engine_->meshManager()->addSearchPath("./meshes");
    // A navigation mesh the player rebuilt is kept in their folder, found there first and saved there.
    const std::filesystem::path& user = orvel::gameFolders().user;
    if (!orvel::sameFolder(user, orvel::gameFolders().data)) {
        engine_->navigationMeshManager()->addSearchPath(user / "terrains");
        engine_->navigationMeshManager()->setSaveFolder(user / "terrains");
    }
    engine_->navigationMeshManager()->addSearchPath("./terrains");
    engine_->materialManager()->addSearchPath("./materials");
    engine_->textureManager()->addSearchPath("./textures");

    world_ = std::make_unique<GameWorld>(engine_);
    GameWorld* world = world_.get();
    engine_->scriptEngine()->registerTypes([world](asIScriptEngine& scripts) {
        registerGameWorldType(scripts);
        registerGameObjectTypes(scripts, world);
    });
    engine_->scriptEngine()->setGlobalsCarrier(std::make_shared<GameGlobalsCarrier>(world));

    cursor_ =
        std::make_unique<MouseCursor>(*engine_->shaderProgramManager(), *engine_->textureManager(), kCursorTexture);
    selectionRectangle_ = std::make_unique<SelectionRectangle>(*engine_->shaderProgramManager());
    camera_ =
        std::make_unique<CameraFreeMove>(engine_, kCameraFovyDegrees, kCameraStartAspect, kCameraNear, kCameraFar);

    world_->loadTerrain(kDefaultTerrain);
}

GameContext::~GameContext() {
    engine_->scriptEngine()->setGlobalsCarrier(nullptr);
    selectionRectangle_.reset();
    cursor_.reset();
    camera_.reset();
    mission_.reset();
    world_.reset();
}

void GameContext::loadMission(const std::string& name) {
    missionName_ = name;
    world_->clear();
    // The new record first: the module the old one holds is then found again, not loaded anew.
    auto mission = std::make_unique<Mission>(*engine_->scriptManager(), name, engine_->rigidBodies());
    mission_ = std::move(mission);
}

const glm::mat4& GameContext::viewMatrix() const { return *camera_->renderCamera().getViewMatrix(); }
const glm::mat4& GameContext::projectionMatrix() const { return *camera_->renderCamera().getProjectionMatrix(); }

void GameContext::update(orvel::AppState& input, uint32_t frameNumber) {
    camera_->renderCamera().setAspectRatio(engine_->renderer()->aspectRatio());
    drawDeveloperMenu(*this);
    handleQuickSaveKeys(*this, input);
    if (mission_) {
        mission_->reportKills(world_->takeKills());
        mission_->update(engine_->frameTimer().frameSeconds());
    }
    dropDeadFromSelection();

    const orvel::Mouse::Position mouse = input.mouse->position();
    mousePosition_ = {mouse.x, mouse.y};
    const std::array<float, 2> normalized = input.mouse->normalizedPosition();
    const bool left = input.mouse->button(orvel::MouseButton::Left);
    const bool right = input.mouse->button(orvel::MouseButton::Right);

    MeshSelectableComponentManager& selectables = *engine_->meshSelectables();
    selectables.setPickPosition(normalized[0], normalized[1]);

    const bool leftPressed = left && !leftWasDown_;
    leftWasDown_ = left;
    if (!left) {
        if (dragging_ && squadDrag_) selectSquad(input);
        dragging_ = false;
        squadDrag_ = false;
    } else if (!dragging_ && !ImGui::IsAnyItemActive() && !ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow)) {
        dragStart_ = mousePosition_;
        dragging_ = true;
        squadDrag_ = shiftHeld(input);
    }
    // A plain left press goes back to the single selection.
    if (leftPressed && !squadDrag_ && !squad_.empty()) clearSquad();

    // The single selection follows the cursor, except during a squad's drag. The read-back may still
    // name a unit that has died since.
    const EntityId picked = livingOrNone(selectables.pickedEntity(frameNumber));
    if (left && !squadDrag_ && picked != selectedEntity_) {
        setBoundsShown(selectedEntity_, false);
        setBoundsShown(picked, true);
        selectedEntity_ = picked;
    }

    if (right) {
        if (Unit* enemy = enemyOfPlayer(picked)) {
            orderAttack(*enemy);
        } else {
            orderMove(input);
        }
    } else {
        squadOrdered_ = false;
    }
    drawSelectedPaths();
    drawHealthBars(*world_, projectionMatrix() * viewMatrix(), float(input.width), float(input.height),
                   selectedUnits());
    drawMissionEnd(world_->endMessage(), float(input.width), float(input.height));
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

void GameContext::dropDeadFromSelection() {
    if (livingOrNone(selectedEntity_) == 0 && selectedEntity_ != 0) {
        setBoundsShown(selectedEntity_, false);
        selectedEntity_ = 0;
    }
    std::erase_if(squad_, [&](EntityId id) {
        if (livingOrNone(id) != 0) return false;
        setBoundsShown(id, false);
        return true;
    });
}

void GameContext::orderAttack(Unit& enemy) {
    for (EntityId id : selectedUnits()) {
        if (Unit* unit = playerUnit(id)) unit->attack(&enemy);
    }
}

void GameContext::selectSquad(const orvel::AppState& input) {
    clearSquad();
    setBoundsShown(selectedEntity_, false);
    selectedEntity_ = 0;
    const glm::mat4 viewProjection = projectionMatrix() * viewMatrix();
    squad_ = unitsInRectangle(*world_, viewProjection, dragStart_, mousePosition_, input.width, input.height);
    for (EntityId id : squad_) setBoundsShown(id, true);
}

void GameContext::restoreSelection(EntityId selected, const std::vector<EntityId>& squad) {
    clearSquad();
    setBoundsShown(selectedEntity_, false);
    selectedEntity_ = world_->find(selected) != nullptr ? selected : 0;
    setBoundsShown(selectedEntity_, true);
    for (EntityId id : squad) {
        if (world_->find(id) != nullptr) squad_.push_back(id);
    }
    for (EntityId id : squad_) setBoundsShown(id, true);
}

void GameContext::clearSquad() {
    for (EntityId id : squad_) setBoundsShown(id, false);
    squad_.clear();
    squadOrdered_ = false;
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

void GameContext::setBoundsShown(EntityId id, bool shown) {
    if (id == 0) return;
    const Entity entity = engine_->entityManager()->findEntity(id);
    if (!entity) return;
    MeshRendererComponentManager& renderers = *engine_->meshRenderers();
    if (const auto renderer = renderers.componentOf(renderers.handleOf(id))) renderer->setShowBounds(shown);
}

void GameContext::orderMove(orvel::AppState& input) {
    const std::array<float, 2> normalized = input.mouse->normalizedPosition();
    const Ray ray = camera_->renderCamera().screenRay(glm::vec2(normalized[0], normalized[1]), kPickRayLength);
    const RaycastHit hit = world_->raycast(ray.start, ray.end);
    if (!hit.hit) return;
    orvel::DebugLineRenderer* lines = engine_->debugLineRenderer().get();
    if (!squad_.empty()) {
        if (!squadOrdered_ || glm::distance(hit.point, squadOrderPoint_) > kSquadReorderDistance) {
            std::vector<EntityId> own;
            std::copy_if(squad_.begin(), squad_.end(), std::back_inserter(own),
                         [&](EntityId id) { return playerUnit(id) != nullptr; });
            orderSquad(*world_, own, hit.point);
            squadOrdered_ = true;
            squadOrderPoint_ = hit.point;
        }
    } else if (selectedEntity_ != 0) {
        if (Unit* unit = playerUnit(selectedEntity_)) {
            unit->moveTo(hit.point);
            if (lines != nullptr) {
                lines->begin();
                unit->drawPath(*lines);
                lines->end();
            }
        }
    }
    if (lines != nullptr) {
        lines->begin();
        lines->setColor(kMarkerColor);
        lines->drawSegment(hit.point, hit.point + glm::vec3(0.0f, kMarkerHeight, 0.0f));
        lines->drawSegment(ray.start, ray.end);
        lines->end();
    }
}

void GameContext::render(orvel::RenderPass pass, const glm::mat4&, const glm::mat4&) {
    if (pass != orvel::RenderPass::Overlay) return;
    const kit::ViewId view = kit::ViewId(orvel::RenderPass::Overlay);
    if (dragging_) selectionRectangle_->draw(dragStart_, mousePosition_, view);
    cursor_->draw(mousePosition_, view);
}

}  // namespace halvo
