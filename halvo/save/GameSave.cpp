#include "halvo/save/GameSave.h"

#include <btBulletDynamicsCommon.h>

#include <functional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "halvo/game/EngineContext.h"
#include "halvo/game/GameContext.h"
#include "halvo/save/SavedGlobals.h"
#include "halvo/script/ScriptingModule.h"
#include "halvo/sim/Animal.h"
#include "halvo/sim/Command.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Mission.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/CameraFreeMove.h"
#include "orvel/core/GameFolders.h"
#include "orvel/core/Log.h"
#include "orvel/core/ReplacingFile.h"
#include "orvel/physics/PhysicsWorld.h"
#include "orvel/platform/Platform.h"

namespace halvo {

namespace {

constexpr const char* kSaveFolder = "saves";
constexpr const char* kQuickSaveName = "quick.sav";
static_assert(kSavedCommandKinds == kCommandKindCount, "a save holds every kind of command");

glm::vec3 fromBullet(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btVector3 toBullet(const glm::vec3& v) { return {v.x, v.y, v.z}; }

SavedWalkState savedWalk(WalkState state) {
    switch (state) {
        case WalkState::Idle: return SavedWalkState::Idle;
        case WalkState::Walking: return SavedWalkState::Walking;
        case WalkState::Stopping: return SavedWalkState::Stopping;
        case WalkState::GaveUp: return SavedWalkState::GaveUp;
    }
    return SavedWalkState::Idle;
}

SavedObject captureUnit(const Unit& unit) {
    SavedObject saved;
    saved.kind = SavedObjectKind::Human;
    saved.faction = unit.faction();
    saved.hasUnitSections = true;
    if (const btRigidBody* body = unit.rigidBody() != nullptr ? unit.rigidBody()->body() : nullptr) {
        saved.body.linearVelocity = fromBullet(body->getLinearVelocity());
        saved.body.angularVelocity = fromBullet(body->getAngularVelocity());
    }
    saved.fight.health = unit.health();
    saved.fight.target = unit.fight().target;
    saved.fight.reloadSeconds = unit.fight().reloadSeconds;
    saved.fight.deadSeconds = unit.fight().deadSeconds;
    saved.order.walk = savedWalk(unit.walk().state());
    saved.order.target = unit.walk().target();
    saved.order.hasKeptOrder = unit.walk().hasKeptOrder();
    saved.order.keptOrder = unit.walk().keptOrder();
    saved.queue.holding = unit.holding();
    saved.queue.moves = unit.queuedMoves();
    return saved;
}

// The body's velocity, health, fight and order of a unit made from `saved`; `objectOf` maps saved ids.
void applyUnit(Unit& unit, const SavedObject& saved, const std::unordered_map<uint32_t, GameObject*>& objectOf) {
    unit.walk().restoreSaved(saved.order.walk == SavedWalkState::GaveUp ? WalkState::GaveUp : WalkState::Idle,
                             saved.order.target, saved.order.keptOrder);
    if (saved.fight.health <= 0) {
        unit.setHealth(0);
    } else {
        unit.setHealth(saved.fight.health);
        if (saved.queue.holding) unit.hold();
        if (saved.order.walk == SavedWalkState::Walking) unit.moveTo(saved.order.target);
        // A unit that has just been told to stop, hold or attack halts in the next step, as in the game saved.
        if (saved.order.walk == SavedWalkState::Stopping) unit.walk().stop();
        if (saved.order.hasKeptOrder) unit.orderMoveTo(saved.order.keptOrder);
        for (const glm::vec3& point : saved.queue.moves) unit.queueMove(point);
        if (const auto target = objectOf.find(saved.fight.target); target != objectOf.end()) {
            if (auto* enemy = dynamic_cast<Unit*>(target->second)) unit.fight().target = enemy->entityId();
        }
    }
    unit.fight().reloadSeconds = saved.fight.reloadSeconds;
    unit.fight().deadSeconds = saved.fight.deadSeconds;
    // Last: an order given again halts the body, which moved as saved.
    if (btRigidBody* body = unit.rigidBody() != nullptr ? unit.rigidBody()->body() : nullptr) {
        body->setLinearVelocity(toBullet(saved.body.linearVelocity));
        body->setAngularVelocity(toBullet(saved.body.angularVelocity));
    }
}

// Names the objects the globals' handles hold for a save that lists `saved`'s objects already: a live
// object by its entity id, a retired one (the world has deleted it) by an id no other object of the save
// has, listed once in `saved.retired`. A retired object the save has no room for is saved as null.
class RetiredObjectIds {
public:
    explicit RetiredObjectIds(SavedGame& saved) : saved_(saved) {
        for (const SavedObject& object : saved.objects) taken_.insert(object.id);
    }

    uint32_t idOf(const GameObject& object) {
        if (!object.retired()) return object.entityId();
        const auto [found, added] = ids_.try_emplace(&object, 0);
        if (!added || saved_.retired.size() >= kMaxSavedRetiredObjects) return found->second;
        SavedRetiredObject record;
        if (const auto* unit = dynamic_cast<const Unit*>(&object)) {
            record.kind = SavedObjectKind::Human;
            record.faction = unit->faction();
            record.health = unit->health();
        } else if (dynamic_cast<const Animal*>(&object) == nullptr) {
            return 0;
        }
        // Its entity id, unless a live object's came back to the same index and generation meanwhile.
        record.id = object.entityId();
        while (record.id == 0 || taken_.contains(record.id)) record.id = ++freeId_;
        taken_.insert(record.id);
        saved_.retired.push_back(record);
        found->second = record.id;
        return record.id;
    }

private:
    SavedGame& saved_;
    std::unordered_set<uint32_t> taken_;
    std::unordered_map<const GameObject*, uint32_t> ids_;
    // Entity ids have their top bit set: the small numbers are free of them.
    uint32_t freeId_ = 0;
};

SavedCommand savedCommand(const Command& command) {
    return {.tick = command.tick,
            .side = uint32_t(command.side),
            .kind = uint8_t(command.kind),
            .units = std::vector<uint32_t>(command.units.begin(), command.units.end()),
            .target = command.target,
            .point = command.point,
            .flags = command.flags};
}

// The simulation's part: the tick, the generator, the commands not yet applied and the deaths the
// mission has not heard of. A command's unit or target that is not among the saved objects is saved as
// none, which the simulation refuses alike; a death of a victim that is not among them is left out.
void captureSimulation(const GameContext& game, SavedGame& saved) {
    const Simulation& simulation = game.simulation();
    const GameWorld& world = game.world();
    saved.hasSimulation = true;
    saved.tick = simulation.tick();
    saved.random = world.random().state();
    std::unordered_set<uint32_t> objects;
    for (const SavedObject& object : saved.objects) objects.insert(object.id);
    const auto known = [&](uint32_t id) { return objects.contains(id) ? id : 0; };
    for (const Command& command : simulation.pendingCommands()) {
        SavedCommand record = savedCommand(command);
        for (uint32_t& id : record.units) id = known(id);
        record.target = known(record.target);
        saved.commands.push_back(std::move(record));
    }
    for (const UnitKill& kill : world.pendingKills()) {
        const Unit* victim = kill.victim();
        if (victim == nullptr || !objects.contains(victim->entityId())) continue;
        const Unit* killer = kill.killer();
        saved.kills.push_back({victim->entityId(), killer != nullptr ? known(killer->entityId()) : 0});
    }
}

void reportLoadFailure(GameContext& game, const std::filesystem::path& path, orvel::SaveFileStatus status) {
    orvel::logf(orvel::LogLevel::Error, "%s: cannot load the game: %s", path.string().c_str(),
                orvel::saveFileStatusText(status));
    // F9 before the first F5 is no fault of a file.
    if (status == orvel::SaveFileStatus::Missing && path == quickSavePath()) {
        game.showNotice("There is no quick save yet.");
        return;
    }
    game.showNotice(std::string("Could not load the game: ") + orvel::saveFileStatusText(status) + ".");
}

}  // namespace

std::filesystem::path quickSavePath() { return orvel::gameFolders().user / kSaveFolder / kQuickSaveName; }

SavedGame captureGame(const GameContext& game) {
    SavedGame saved;
    const GameWorld& world = game.world();
    saved.mission = game.missionName();
    if (const Mission* mission = game.mission()) saved.missionSeconds = mission->seconds();
    saved.endMessage = world.endMessage();
    saved.objective = world.objective();
    saved.terrain = world.chosenTerrain();
    saved.camera = *game.camera().transform().getWorldMatrix();
    saved.selected = world.find(game.selectedEntity()) != nullptr ? game.selectedEntity() : 0;
    for (EntityId id : game.squad()) {
        if (world.find(id) != nullptr) saved.squad.push_back(id);
    }
    saved.objects.reserve(world.objectCount());
    for (uint16_t i = 0; i < world.objectCount(); ++i) {
        const GameObject* object = world.objectAt(world.denseSlots()[i]);
        if (object == nullptr || object->retired() || object->transform() == nullptr) continue;
        SavedObject record;
        if (const auto* unit = dynamic_cast<const Unit*>(object)) {
            record = captureUnit(*unit);
        } else if (dynamic_cast<const Animal*>(object) != nullptr) {
            record.kind = SavedObjectKind::Animal;
        } else {
            continue;
        }
        record.id = object->entityId();
        record.world = *object->transform()->getWorldMatrix();
        saved.objects.push_back(record);
    }
    // A target that has left the world is no target.
    for (SavedObject& record : saved.objects) {
        if (record.fight.target != 0 && world.find(record.fight.target) == nullptr) record.fight.target = 0;
    }
    captureSimulation(game, saved);
    if (const Mission* mission = game.mission()) {
        if (const std::shared_ptr<ScriptingModule> module = mission->module()) {
            RetiredObjectIds retired(saved);
            module->withModule([&](asIScriptModule& built) {
                saved.globals = captureGlobals(built, [&](const GameObject& object) { return retired.idOf(object); });
            });
        }
    }
    return saved;
}

orvel::SaveFileStatus checkApplicable(const GameContext& game, const SavedGame& saved) {
    if (saved.mission != game.missionName()) return orvel::SaveFileStatus::WrongMission;
    const Mission* mission = game.mission();
    const std::shared_ptr<ScriptingModule> module = mission != nullptr ? mission->module() : nullptr;
    if (!module || module->module() == nullptr) return orvel::SaveFileStatus::NotReady;
    if (saved.objects.size() > GameWorld::kMaxObjects) return orvel::SaveFileStatus::NoRoom;
    if (!saved.terrain.empty() && !GameWorld::isTerrainName(saved.terrain)) return orvel::SaveFileStatus::BadRecord;
    return orvel::SaveFileStatus::Ok;
}

namespace {

Command loadedCommand(const SavedCommand& saved, const std::function<EntityId(uint32_t)>& idOf) {
    Command command{.tick = saved.tick,
                    .side = UnitFaction(saved.side),
                    .kind = CommandKind(saved.kind),
                    .units = {},
                    .target = idOf(saved.target),
                    .point = saved.point,
                    .flags = saved.flags};
    // A unit the save does not hold stays in the command as none, which the simulation refuses as it
    // refused the unit that had left the world.
    command.units.reserve(saved.units.size());
    for (uint32_t id : saved.units) command.units.push_back(idOf(id));
    return command;
}

// `sameGame`: `saved` was just taken of the running game, whose ids it holds (the control groups then
// follow their units).
void applySaved(GameContext& game, const SavedGame& saved, bool sameGame) {
    GameWorld& world = game.world();
    EngineContext& engine = game.engine();
    world.clear();
    // What Bullet and the crowd keep of the game before (pairs, manifolds, sleeping timers, corridors,
    // neighbours, slots) starts over, so that the objects made next simulate as they do in any game
    // that loads this save: the game that saved goes through here too (saveGame).
    engine.physicsWorld()->restart();
    world.crowd().restart();
    // The saved game's terrain before anything stands on it: a game loaded before its mission's first
    // tick has not run the "LoadMission" that chose it, and a later one never runs it again. An older
    // save names none and plays on the terrain the running game has.
    if (!saved.terrain.empty() && world.chooseTerrain(saved.terrain)) world.applyTerrainChoice();
    std::unordered_map<uint32_t, GameObject*> objectOf;
    objectOf.reserve(saved.objects.size() + saved.retired.size());
    // The objects that had left the world, made and deleted again first, so that they take no room
    // from the live ones; held here until the globals' handles hold them.
    std::vector<GameObject*> retired;
    retired.reserve(saved.retired.size());
    for (const SavedRetiredObject& record : saved.retired) {
        GameObject* object = nullptr;
        if (record.kind == SavedObjectKind::Human) {
            Unit* unit = GameObject::create<Human>(&world, UnitFaction(record.faction));
            unit->setHealth(record.health);
            object = unit;
        } else {
            object = GameObject::create<Animal>(&world);
        }
        object->addRef();
        GameObject::destroy(object);
        retired.push_back(object);
        objectOf.emplace(record.id, object);
    }
    std::vector<std::pair<Unit*, const SavedObject*>> units;
    {
        // The bodies enter the physics world together, each where its object stands.
        const RigidBodyComponentManager::WorldEntryBatch batch(engine.rigidBodies());
        for (const SavedObject& record : saved.objects) {
            GameObject* object = nullptr;
            if (record.kind == SavedObjectKind::Human) {
                Unit* unit = GameObject::create<Human>(&world, UnitFaction(record.faction));
                units.emplace_back(unit, &record);
                object = unit;
            } else {
                object = GameObject::create<Animal>(&world);
            }
            if (object->transform() != nullptr) object->transform()->setWorldMatrix(record.world);
            objectOf.emplace(record.id, object);
        }
    }
    for (const auto& [unit, record] : units) applyUnit(*unit, *record, objectOf);
    // The dead of the save died before it was made: the mission has heard of them, but for the deaths
    // of the last tick, which it hears of at the start of the next.
    world.takeKills();
    for (const SavedKill& kill : saved.kills) {
        auto* victim = dynamic_cast<Unit*>(objectOf.at(kill.victim));
        const auto killer = objectOf.find(kill.killer);
        if (victim != nullptr) {
            world.reportKill(victim, killer != objectOf.end() ? dynamic_cast<Unit*>(killer->second) : nullptr);
        }
    }
    world.setEndMessage(saved.endMessage);
    world.setObjective(saved.objective);

    const std::function<EntityId(uint32_t)> idOf = [&](uint32_t id) -> EntityId {
        const auto found = objectOf.find(id);
        return found != objectOf.end() && !found->second->retired() ? found->second->entityId() : 0;
    };
    std::vector<EntityId> squad;
    for (uint32_t id : saved.squad) {
        if (const EntityId mapped = idOf(id)) squad.push_back(mapped);
    }
    game.restoreSelection(idOf(saved.selected), squad);
    if (sameGame) game.controlGroups().rename(idOf);
    game.camera().setPose(saved.camera);

    std::vector<Command> commands;
    commands.reserve(saved.commands.size());
    for (const SavedCommand& command : saved.commands) commands.push_back(loadedCommand(command, idOf));
    game.simulation().resume(saved.tick, std::move(commands));

    Mission* mission = game.mission();
    const std::shared_ptr<ScriptingModule> module = mission->module();
    // A game saved before its first tick has not run "LoadMission" yet.
    mission->resume(saved.missionSeconds, !saved.hasSimulation || saved.tick > 0);
    // The initial values first, so that a global the save does not hold starts as the script says.
    if (module->initialiseGlobals()) {
        module->withModule([&](asIScriptModule& built) {
            restoreGlobals(built, saved.globals, [&](uint32_t id) -> GameObject* {
                const auto found = objectOf.find(id);
                return found != objectOf.end() ? found->second : nullptr;
            });
        });
    }
    // A retired object no handle took goes now.
    for (GameObject* object : retired) object->release();
    // Last: the globals' initial values may draw from the generator, as they did when the script loaded.
    // A save without a generator's state (all zero) goes on from the game's seed.
    if (saved.hasSimulation) world.random().setState(saved.random);
}

// The game that saved goes on from what it saved, made again exactly as a load makes it, so that it
// plays on as the save does once loaded (GameSave.h).
void rebuildFrom(GameContext& game, std::span<const uint8_t> file) {
    SavedGame written;
    if (decodeSavedGame(file, written) == orvel::SaveFileStatus::Ok &&
        checkApplicable(game, written) == orvel::SaveFileStatus::Ok) {
        applySaved(game, written, true);
    }
}

}  // namespace

void applySavedGame(GameContext& game, const SavedGame& saved) { applySaved(game, saved, false); }

std::vector<uint8_t> rebuildFromSave(GameContext& game) {
    std::vector<uint8_t> file = encodeSavedGame(captureGame(game));
    rebuildFrom(game, file);
    return file;
}

bool saveGame(GameContext& game, const std::filesystem::path& path) {
    const std::vector<uint8_t> file = encodeSavedGame(captureGame(game));
    // The first save makes the saves' folder; a folder that cannot be made shows in the write.
    if (path.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    if (const orvel::WriteStatus written = orvel::writeFileReplacing(path, file); !written) {
        orvel::logf(orvel::LogLevel::Error, "%s: cannot save the game: %s; the file there is kept as it was",
                    path.string().c_str(), written.reason());
        game.showNotice(std::string("Could not save the game: ") + written.reason() + ". An earlier save is kept.");
        return false;
    }
    orvel::logf(orvel::LogLevel::Info, "%s: saved the game", path.string().c_str());
    rebuildFrom(game, file);
    if (game.saveListener) game.saveListener(false, file);
    game.showNotice("Game saved.", NoticeKind::Done);
    return true;
}

bool loadGame(GameContext& game, const std::filesystem::path& path) {
    std::vector<uint8_t> file;
    SavedGame saved;
    orvel::SaveFileStatus status = orvel::readSaveFileBytes(path, file);
    if (status == orvel::SaveFileStatus::Ok) status = decodeSavedGame(file, saved);
    if (status == orvel::SaveFileStatus::Ok) status = checkApplicable(game, saved);
    if (status != orvel::SaveFileStatus::Ok) {
        reportLoadFailure(game, path, status);
        return false;
    }
    applySavedGame(game, saved);
    if (game.saveListener) game.saveListener(true, file);
    orvel::logf(orvel::LogLevel::Info, "%s: loaded the game", path.string().c_str());
    game.showNotice("Game loaded.", NoticeKind::Done);
    return true;
}

void handleQuickSaveKeys(GameContext& game, const orvel::AppState& input) {
    if (!input.keyboard || game.watchingReplay) return;
    const KeyBindings& keys = game.settings().keys;
    if (keys.pressed(*input.keyboard, KeyAction::QuickSave)) saveGame(game, quickSavePath());
    if (keys.pressed(*input.keyboard, KeyAction::QuickLoad)) loadGame(game, quickSavePath());
}

}  // namespace halvo
