#include "halvo/game/GameContext.h"

#include <imgui.h>
#include <algorithm>
#include <cstdlib>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "halvo/game/EngineContext.h"
#include "halvo/resources/MaterialManager.h"
#include "halvo/resources/MeshManager.h"
#include "halvo/resources/NavigationMeshManager.h"
#include "halvo/resources/TextureManager.h"
#include "halvo/save/FullHash.h"
#include "halvo/save/GameSave.h"
#include "halvo/save/SavedGlobals.h"
#include "halvo/script/ScriptEngine.h"
#include "halvo/script/ScriptManager.h"
#include "halvo/sim/Command.h"
#include "halvo/sim/GameObject.h"
#include "halvo/sim/GameObjectBindings.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Mission.h"
#include "halvo/sim/RandomBindings.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/Squad.h"
#include "halvo/sim/StateHash.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/CameraFreeMove.h"
#include "halvo/view/DeveloperMenu.h"
#include "halvo/view/DrawnPoses.h"
#include "halvo/view/GameSpeed.h"
#include "halvo/view/Hud.h"
#include "halvo/view/MeshRendererComponentManager.h"
#include "halvo/view/MeshSelectableComponentManager.h"
#include "halvo/view/Minimap.h"
#include "halvo/view/ObjectLooks.h"
#include "halvo/view/SquadSelection.h"
#include "halvo/view/WorldDrawing.h"
#include "orvel/core/GameFolders.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/Renderer.h"

namespace halvo {

namespace {
// Holds only until the first `update`, which sets the renderer's real aspect ratio.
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

    world_ = std::make_unique<GameWorld>(engine_->simServices());
    worldDrawing_ = std::make_unique<WorldDrawing>(*engine_, *world_);
    looks_ = std::make_unique<ObjectLooks>(*engine_, *world_);
    simulation_ = std::make_unique<Simulation>(*world_);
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
    camera_->setMapBounds([world] { return world->terrain().bounds(); });
    camera_->setSelectionDragging([this] { return dragging_; });
    camera_->setInput(&settings_.keys, [this] { return inputBlocked_; });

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
    looks_.reset();
    worldDrawing_.reset();
    world_.reset();
}

void GameContext::setSettings(const PlayerSettings& settings) {
    settings_ = settings;
    camera_->setSpeeds(settings_.cameraSpeed, settings_.edgeScrollSpeed);
}

const glm::mat4& GameContext::viewMatrix() const { return *camera_->renderCamera().getViewMatrix(); }
const glm::mat4& GameContext::projectionMatrix() const { return *camera_->renderCamera().getProjectionMatrix(); }

void GameContext::update(orvel::AppState& input, uint32_t frameNumber) {
    actions_.clear();
    camera_->renderCamera().setAspectRatio(engine_->renderer()->aspectRatio());
    if (settings_.keys.pressed(*input.keyboard, KeyAction::DeveloperWindow))
        setDeveloperWindowShown(!developerWindowShown());
    drawDeveloperMenu(*this);
    if (replayWindow) replayWindow();
    if (!inputBlocked_) handleQuickSaveKeys(*this, input);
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
        selectables.requestPick();  // drawn even where the pointer rests, and read back for the click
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
        if (inputBlocked_ && transition.down) continue;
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
    if (rightHeld && !inputBlocked_ && !onMinimap && !shiftHeld(input) && pendingClicks_.empty() && !answered) {
        if (Unit* enemy = enemyOfPlayer(picked)) {
            orderAttack(*enemy);
        } else {
            orderMove(input, mousePosition_);
        }
    } else if (!mouse.button(orvel::MouseButton::Right)) {
        ordered_ = false;
    }
    if (!inputBlocked_) handleKeys(input);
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
    plainPress_ = !shiftHeld(input);
    squadDrag_ = !plainPress_ || settings_.squadDrag;
    // A plain left press goes back to the single selection.
    if (plainPress_) {
        if (!squad_.empty()) clearSquad();
        clickAt(at, ClickKind::Select);
    }
}

void GameContext::releaseLeft(PixelPosition at) {
    if (!dragging_) return;
    if (squadDrag_) {
        const bool click = std::abs(at.x - dragStart_.x) <= kClickSlop && std::abs(at.y - dragStart_.y) <= kClickSlop;
        if (click) {
            // A plain press has selected what is under it already.
            if (!plainPress_) clickAt(dragStart_, ClickKind::Toggle);
        } else {
            // The press's own selection, if it still waits for the pick, would undo the squad's.
            const PixelPosition start = dragStart_;
            std::erase_if(pendingClicks_, [&](const PendingClick& pending) {
                return pending.kind == ClickKind::Select && pending.at.x == start.x && pending.at.y == start.y;
            });
            const glm::mat4 viewProjection = projectionMatrix() * viewMatrix();
            selectSquad(unitsInRectangle(*world_, viewProjection, dragStart_, at, lastWidth_, lastHeight_));
        }
    }
    dragging_ = false;
    squadDrag_ = false;
    plainPress_ = false;
}

// Clicks beyond kMaxPendingClicks are dropped. The 0 marks a click whose read-back has not been
// chosen yet; `update` fills it in.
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

// Maps pixels to fractions of the window: x = 320 in a width of 1280 gives 0.25. A window without
// width or height gives 0 and no division by zero.
glm::vec2 GameContext::normalizedPosition(const orvel::AppState& input, PixelPosition at) {
    return {input.width != 0 ? float(at.x) / float(input.width) : 0.0f,
            input.height != 0 ? float(at.y) / float(input.height) : 0.0f};
}

void GameContext::handleKeys(const orvel::AppState& input) {
    const orvel::Keyboard& keys = *input.keyboard;
    constexpr int kCtrl = orvel::Modifier::LeftCtrl | orvel::Modifier::RightCtrl;
    for (int digit = ControlGroups::kFirstGroup; digit <= ControlGroups::kLastGroup; ++digit) {
        const KeyAction group = groupAction(digit);
        if (!settings_.keys.pressed(keys, group)) continue;
        if (settings_.keys.pressed(keys, group, kCtrl)) {
            groups_.store(digit, selectedUnits(), *world_);
            continue;
        }
        select(groups_.recall(digit, *world_));
        glm::vec3 centre;
        if (doubleTap_.press(digit, clockSeconds_) && groupCentre(*world_, groups_.members(digit), centre)) {
            camera_->centreOn(centre);
        }
    }
    const bool stop = settings_.keys.pressed(keys, KeyAction::Stop),
               hold = settings_.keys.pressed(keys, KeyAction::Hold);
    if (stop || hold) noteOrder();
    if (stop) give(Command{.kind = CommandKind::Stop, .units = ownSelectedUnits()});
    if (hold) give(Command{.kind = CommandKind::Hold, .units = ownSelectedUnits()});
    handleSpeedKeys(keys, settings_.keys, simulation_->clock());
}

}  // namespace halvo
