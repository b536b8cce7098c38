/*
 * Saves the running game to a file and puts it back. captureGame() copies the world, selection,
 * camera, mission time and script globals into a SavedGame, which is encoded and written;
 * loadGame() reads, decodes and checks one, and changes the game only when all three succeed.
 * applySavedGame() makes the objects anew, so their entity ids can differ from the saved ones:
 * references in the save are looked up in a map from saved id to new object. Objects the world has
 * deleted but script globals still hold are saved in a list of their own.
 */
#include "halvo/game/GameSave.h"

#include <btBulletDynamicsCommon.h>

#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "halvo/game/Animal.h"
#include "halvo/game/CameraFreeMove.h"
#include "halvo/game/EngineContext.h"
#include "halvo/game/GameContext.h"
#include "halvo/game/GameWorld.h"
#include "halvo/game/Mission.h"
#include "halvo/game/SavedGlobals.h"
#include "halvo/game/Unit.h"
#include "halvo/script/ScriptingModule.h"
#include "orvel/core/GameFolders.h"
#include "orvel/core/Log.h"
#include "orvel/core/ReplacingFile.h"
#include "orvel/platform/Platform.h"

namespace halvo {

namespace {

constexpr const char* kSaveFolder = "saves";
constexpr const char* kQuickSaveName = "quick.sav";

glm::vec3 fromBullet(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btVector3 toBullet(const glm::vec3& v) { return {v.x, v.y, v.z}; }

// Without a default case the compiler can point out a state added later; the return below the
// switch takes a value outside the four.
SavedWalkState savedWalk(WalkState state) {
    switch (state) {
        case WalkState::Idle: return SavedWalkState::Idle;
        case WalkState::Walking: return SavedWalkState::Walking;
        case WalkState::Stopping: return SavedWalkState::Stopping;
        case WalkState::GaveUp: return SavedWalkState::GaveUp;
    }
    return SavedWalkState::Idle;
}

// Fills in what belongs to a unit alone; captureGame() adds the id and the world matrix. A unit
// without a body keeps the velocities a new SavedObject starts with.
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
    if (btRigidBody* body = unit.rigidBody() != nullptr ? unit.rigidBody()->body() : nullptr) {
        body->setLinearVelocity(toBullet(saved.body.linearVelocity));
        body->setAngularVelocity(toBullet(saved.body.angularVelocity));
    }
    // The dead take no orders: a saved health of -5 is set to 0, and the walk, queue and target
    // are skipped.
    if (saved.fight.health <= 0) {
        unit.setHealth(0);
    } else {
        unit.setHealth(saved.fight.health);
        if (saved.queue.holding) unit.hold();
        // Only a Walking unit is sent on; for Idle, Stopping and GaveUp this line starts no walk.
        if (saved.order.walk == SavedWalkState::Walking) unit.moveTo(saved.order.target);
        if (saved.order.hasKeptOrder) unit.orderMoveTo(saved.order.keptOrder);
        for (const glm::vec3& point : saved.queue.moves) unit.queueMove(point);
        // The target is a saved id, so it is looked up and the new unit's entity id stored. An id
        // that is not in the save, or is no unit's, sets no target.
        if (const auto target = objectOf.find(saved.fight.target); target != objectOf.end()) {
            if (auto* enemy = dynamic_cast<Unit*>(target->second)) unit.fight().target = enemy->entityId();
        }
    }
    // Set last, and for the dead as well, so that the saved times stand whatever the calls above
    // did to them.
    unit.fight().reloadSeconds = saved.fight.reloadSeconds;
    unit.fight().deadSeconds = saved.fight.deadSeconds;
}

// Names the objects the globals' handles hold for a save that lists `saved`'s objects already: a live
// object by its entity id, a retired one (the world has deleted it) by an id no other object of the save
// has, listed once in `saved.retired`. A retired object the save has no room for is saved as null.
class RetiredObjectIds {
public:
    // The ids in use are read once, here: an object added to the save afterwards could share its
    // id with a retired one.
    explicit RetiredObjectIds(SavedGame& saved) : saved_(saved) {
        for (const SavedObject& object : saved.objects) taken_.insert(object.id);
    }

    uint32_t idOf(const GameObject& object) {
        if (!object.retired()) return object.entityId();
        // Entered as 0 before anything is decided, so that an object refused below is remembered
        // as null, and one held by several handles is listed once and gets the same id each time.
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
        // Claimed at once against the next retired object: if the entity ids of two are taken, the
        // first is saved as 1 and the second as 2.
        taken_.insert(record.id);
        saved_.retired.push_back(record);
        found->second = record.id;
        return record.id;
    }

private:
    SavedGame& saved_;
    std::unordered_set<uint32_t> taken_;
    // Keyed by the object, not by its entity id, since an id can come back for another object.
    std::unordered_map<const GameObject*, uint32_t> ids_;
    // Entity ids have their top bit set: the small numbers are free of them.
    uint32_t freeId_ = 0;
};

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
    saved.camera = *game.camera().transform().getWorldMatrix();
    saved.selected = world.find(game.selectedEntity()) != nullptr ? game.selectedEntity() : 0;
    for (EntityId id : game.squad()) {
        if (world.find(id) != nullptr) saved.squad.push_back(id);
    }
    saved.objects.reserve(world.objectCount());
    for (uint16_t i = 0; i < world.objectCount(); ++i) {
        const GameObject* object = world.objectAt(world.denseSlots()[i]);
        // Retired objects are left to RetiredObjectIds, which lists only those a script global
        // holds; an object without a transform has no place to save.
        if (object == nullptr || object->retired() || object->transform() == nullptr) continue;
        SavedObject record;
        if (const auto* unit = dynamic_cast<const Unit*>(object)) {
            record = captureUnit(*unit);
        } else if (dynamic_cast<const Animal*>(object) != nullptr) {
            record.kind = SavedObjectKind::Animal;
        } else {
            // Objects that are neither units nor animals are not saved.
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
    if (const Mission* mission = game.mission()) {
        if (const std::shared_ptr<ScriptingModule> module = mission->module()) {
            // Made after the loop above, as it reads the ids of the saved objects. idOf() adds to
            // saved.retired while the globals are being captured, so that list is complete only
            // after this block.
            RetiredObjectIds retired(saved);
            module->withModule([&](asIScriptModule& built) {
                saved.globals = captureGlobals(built, [&](const GameObject& object) { return retired.idOf(object); });
            });
        }
    }
    return saved;
}

// Changes nothing, and must return Ok before applySavedGame() runs, which clears the world at once
// and uses the mission and its module without a test.
orvel::SaveFileStatus checkApplicable(const GameContext& game, const SavedGame& saved) {
    if (saved.mission != game.missionName()) return orvel::SaveFileStatus::WrongMission;
    const Mission* mission = game.mission();
    const std::shared_ptr<ScriptingModule> module = mission != nullptr ? mission->module() : nullptr;
    if (!module || module->module() == nullptr) return orvel::SaveFileStatus::NotReady;
    // Only the live objects count, and exactly kMaxObjects of them still fit.
    if (saved.objects.size() > GameWorld::kMaxObjects) return orvel::SaveFileStatus::NoRoom;
    return orvel::SaveFileStatus::Ok;
}

// Rebuilds in a fixed order: retired objects, live objects, unit state, selection and camera,
// mission time, script globals. The later steps find objects through objectOf, so both kinds must
// be made before them. The mission goes on with the module it has already; it is not started anew.
void applySavedGame(GameContext& game, const SavedGame& saved) {
    GameWorld& world = game.world();
    EngineContext& engine = game.engine();
    world.clear();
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
        // This reference keeps the object alive when destroy() takes it out of the world; the
        // release at the end gives it back.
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
    // A second pass, since a unit's target can come later in the save: when the first record
    // targets the second, the map has no entry for it until both are made.
    for (const auto& [unit, record] : units) applyUnit(*unit, *record, objectOf);
    // The dead of the save died before it was made: the mission has heard of them.
    world.takeKills();
    world.setEndMessage(saved.endMessage);

    // Turns a saved id into the present entity id: an object saved as 0x80000007 and made anew as
    // 0x80000002 gives 0x80000002. An unknown or retired one gives 0, so that it cannot be
    // selected.
    auto idOf = [&](uint32_t id) -> EntityId {
        const auto found = objectOf.find(id);
        return found != objectOf.end() && !found->second->retired() ? found->second->entityId() : 0;
    };
    std::vector<EntityId> squad;
    for (uint32_t id : saved.squad) {
        if (const EntityId mapped = idOf(id)) squad.push_back(mapped);
    }
    game.restoreSelection(idOf(saved.selected), squad);
    game.camera().setPose(saved.camera);

    Mission* mission = game.mission();
    const std::shared_ptr<ScriptingModule> module = mission->module();
    mission->resume(saved.missionSeconds);
    // The initial values first, so that a global the save does not hold starts as the script says.
    if (module->initialiseGlobals()) {
        module->withModule([&](asIScriptModule& built) {
            // Here, unlike in idOf, retired objects are given out too, since a global may hold
            // one; an unknown id becomes null.
            restoreGlobals(built, saved.globals, [&](uint32_t id) -> GameObject* {
                const auto found = objectOf.find(id);
                return found != objectOf.end() ? found->second : nullptr;
            });
        });
    }
    // A retired object no handle took goes now.
    for (GameObject* object : retired) object->release();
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
    game.showNotice("Game saved.", NoticeKind::Done);
    return true;
}

bool loadGame(GameContext& game, const std::filesystem::path& path) {
    std::vector<uint8_t> file;
    SavedGame saved;
    orvel::SaveFileStatus status = orvel::readSaveFileBytes(path, file);
    // Each step runs only when the one before it gave Ok, so status names the first thing that
    // failed.
    if (status == orvel::SaveFileStatus::Ok) status = decodeSavedGame(file, saved);
    if (status == orvel::SaveFileStatus::Ok) status = checkApplicable(game, saved);
    if (status != orvel::SaveFileStatus::Ok) {
        reportLoadFailure(game, path, status);
        return false;
    }
    applySavedGame(game, saved);
    orvel::logf(orvel::LogLevel::Info, "%s: loaded the game", path.string().c_str());
    game.showNotice("Game loaded.", NoticeKind::Done);
    return true;
}

// With both keys pressed in one frame the save comes first, and the load then reads that same
// file.
void handleQuickSaveKeys(GameContext& game, const orvel::AppState& input) {
    if (!input.keyboard) return;
    if (input.keyboard->wasPressed(orvel::Key::F5)) saveGame(game, quickSavePath());
    if (input.keyboard->wasPressed(orvel::Key::F9)) loadGame(game, quickSavePath());
}

}  // namespace halvo
