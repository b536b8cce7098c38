/*
 * Keeps a mission's game objects in slots, beside the terrain and the navigation mesh. A slot
 * indexes objects_, slots_ lists the live slots densely for walks over them, and objectIndex_
 * leads from an entity id to its slot; add and remove change all three together. A terrain choice
 * takes two steps: chooseTerrain switches the mesh at once, applyTerrainChoice loads the heights
 * and waits for the mesh.
 */
#include "halvo/sim/GameWorld.h"

#include <algorithm>
#include <vector>

#include "halvo/sim/GameObject.h"
#include "halvo/sim/NavigationRebuild.h"
#include "halvo/sim/Unit.h"
#include "orvel/core/FileIO.h"
#include "orvel/core/Log.h"
#include "orvel/core/TaskScheduler.h"
#include "orvel/physics/PhysicsWorld.h"

namespace halvo {

namespace {

// Refuses '/' and '.', so a name cannot lead out of its folder: "hill_2" gives
// "terrains/hill_2/hill_2.hff", while "../a" and the empty name fail.
bool plainName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

std::string terrainFile(const std::string& name) { return "terrains/" + name + "/" + name + ".hff"; }

}  // namespace

// No heights are loaded here: loadedTerrain_ stays empty and so differs from chosenTerrain_, which
// makes the first applyTerrainChoice load them.
GameWorld::GameWorld(SimServices services) : services_(std::move(services)) {
    terrain_ = std::make_unique<Terrain>(kWorldTerrainMinHeight, kWorldTerrainMaxHeight, services_.physicsWorld);
    navigationMesh_ = services_.navigationMeshes->get(kNavigationMeshName);
}

GameWorld::~GameWorld() {
    clear();
    terrain_.reset();
    objects_.clear();
    navigationMesh_.reset();
}

// When no slot is free or the index refuses the entity, the object gets no slot, no reference and
// no change note.
void GameWorld::add(GameObject* object) {
    const uint16_t slot = slots_.alloc();
    if (slot == orvel::kInvalidHandle) return;
    if (!objectIndex_.insert(object->entityId(), slot)) {
        slots_.free(slot);
        return;
    }
    // One step covers a slot up to 511 past the end: slot 512 with 512 entries grows the array to
    // 1024, the new entries null.
    if (slot >= objects_.size()) objects_.resize(objects_.size() + kObjectGrowStep, nullptr);
    object->setSlot(slot);
    objects_[slot] = object;
    object->addRef();
    noteObjectChange(ObjectChange::Kind::Entered, object->entityId());
}

// A second call finds no slot and does nothing. The reference add took is dropped last, since the
// object may not outlive it.
void GameWorld::remove(GameObject* object) {
    const uint16_t slot = object->slot();
    if (slot == orvel::kInvalidHandle) return;
    objects_[slot] = nullptr;
    objectIndex_.removeIfMapped(object->entityId(), slot);
    slots_.free(slot);
    object->setSlot(orvel::kInvalidHandle);
    noteObjectChange(ObjectChange::Kind::Left, object->entityId());
    object->dropWorldReference();
}

GameObject* GameWorld::find(uint32_t entityId) const {
    const uint16_t slot = objectIndex_.find(entityId);
    return slot != orvel::kInvalidHandle && slot < objects_.size() ? objects_[slot] : nullptr;
}

void GameWorld::clear() {
    // Retiring an object changes the dense list, so walk a copy.
    const std::vector<uint16_t> live(slots_.handles(), slots_.handles() + slots_.count());
    for (uint16_t slot : live) {
        // An entry is null when its object already left earlier in this walk.
        if (GameObject* object = objects_[slot]) GameObject::destroy(object);
    }
    // objectChanges_ is kept, so the Left entries of the objects just destroyed still reach
    // takeObjectChanges.
    fights_.clear();
    kills_.clear();
    endMessage_.clear();
    objective_.clear();
    random_.seed(seed_);
}

int GameWorld::countLivingUnits(UnitFaction faction) const {
    int living = 0;
    for (uint16_t i = 0; i < slots_.count(); ++i) {
        const auto* unit = asUnit(objects_[slots_.handles()[i]]);
        if (unit != nullptr && unit->faction() == faction && unit->alive()) ++living;
    }
    return living;
}

namespace {

bool loadHeights(Terrain& terrain, orvel::FileReader* given, const std::string& path) {
    if (given != nullptr) return terrain.load(*given, path);
    orvel::FileReader reader;
    return terrain.load(reader, path);
}

}  // namespace

bool GameWorld::loadTerrain(const std::string& path) {
    // Any path but the default terrain's leaves the name empty, so reloadTerrain refuses and the
    // next applyTerrainChoice loads the chosen terrain over these heights.
    loadedTerrain_ = path == terrainFile(kDefaultTerrainName) ? kDefaultTerrainName : "";
    const bool loaded = loadHeights(*terrain_, services_.fileReader, path);
    // Another terrain comes with a navigation mesh of its own heights.
    terrain_->forgetHeightChanges();
    return loaded;
}

bool GameWorld::reloadTerrain() {
    if (loadedTerrain_.empty()) return false;
    return loadHeights(*terrain_, services_.fileReader, terrainFile(loadedTerrain_));
}

bool GameWorld::isTerrainName(const std::string& name) { return plainName(name); }

bool GameWorld::chooseTerrain(const std::string& name) {
    if (!plainName(name)) return false;
    if (name != chosenTerrain_) {
        chosenTerrain_ = name;
        navigationMesh_ = services_.navigationMeshes->get(name + "/humans");
    }
    return true;
}

bool GameWorld::applyTerrainChoice() {
    bool loaded = true;
    if (chosenTerrain_ != loadedTerrain_) {
        // loadTerrain overwrites loadedTerrain_, so the chosen name has to be stored after it.
        loaded = loadTerrain(terrainFile(chosenTerrain_));
        // A failed load is not tried again every tick.
        loadedTerrain_ = chosenTerrain_;
    }
    const std::shared_ptr<orvel::TaskScheduler>& loader = services_.loader;
    // A mesh that failed to load keeps a null value; the wait then ends once the loader has
    // nothing pending.
    while (navigationMesh_ && navigationMesh_->value() == nullptr && loader && loader->pendingCount() > 0) {
        loader->wait();
    }
    return loaded;
}

RaycastHit GameWorld::raycast(const glm::vec3& from, const glm::vec3& to) const {
    const orvel::RayHit hit = services_.physicsWorld->rayTest(from, to, kTerrainRayMask);
    return {hit.point, hit.hit};
}

bool GameWorld::rebuildNavigationMesh() {
    return services_.loader && navigationRebuild_.start(*terrain_, navigationMesh_, *services_.loader);
}

void GameWorld::swapInRebuiltNavigation(uint64_t tick) {
    const std::optional<int> tiles = navigationRebuild_.finish();
    if (!tiles) return;
    lastRebuiltTiles_ = tiles;
    // A failed rebuild is recorded for lastRebuiltTiles, but no new mesh is in use, so there is
    // nothing to announce.
    if (*tiles < 0) return;
    orvel::logf(orvel::LogLevel::Warning,
                "Navigation mesh: the rebuilt mesh (%d tiles built) is in use from tick %llu on; a rebuild during a "
                "game is outside its determinism, as reloading a simulation resource is",
                *tiles, static_cast<unsigned long long>(tick));
}

}  // namespace halvo
