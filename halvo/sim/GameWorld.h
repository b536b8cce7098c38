#pragma once

// Everything that exists in a running mission: the game objects, the terrain and the navigation mesh
// units walk on. Missions fill it through scripts; loading a mission empties it. It answers ray queries
// against the terrain and finds the game object of an entity; the view draws it (halvo/view/WorldDrawing.h,
// ObjectLooks.h). Application thread only.

#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "halvo/resources/NavigationMeshManager.h"
#include "halvo/sim/Fights.h"
#include "halvo/sim/NavigationRebuildJob.h"
#include "halvo/sim/SimRandom.h"
#include "halvo/sim/SimServices.h"
#include "halvo/sim/Terrain.h"
#include "halvo/sim/WorldEvents.h"
#include "orvel/core/Handles.h"
#include "orvel/navigation/NavigationCrowd.h"

namespace halvo {

class GameObject;
enum UnitFaction : uint32_t;

struct RaycastHit {
    glm::vec3 point{0.0f};
    bool hit = false;
};

class GameWorld {
public:
    static constexpr uint32_t kIndexSlots = 49152;
    static constexpr uint16_t kMaxObjects = 32768;
    static constexpr size_t kObjectGrowStep = 512;
    // Collision filter bit of the terrain tiles: the only objects a world ray can hit.
    static constexpr int kTerrainRayMask = 64;
    static constexpr const char* kNavigationMeshName = "default/humans";
    static constexpr const char* kDefaultTerrainName = "default";

    explicit GameWorld(SimServices services);
    ~GameWorld();
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    const SimServices& services() const { return services_; }
    // Whether the caller runs on the thread that made the world (the application thread), the only
    // one that may create, change or destroy game objects.
    bool onApplicationThread() const { return std::this_thread::get_id() == applicationThread_; }

    // Called when a fully built game object enters the world (GameObject::create) and when it retires.
    void add(GameObject* object);
    void remove(GameObject* object);

    GameObject* find(uint32_t entityId) const;
    // Deletes every game object, and forgets the fights' tracers, the deaths not yet reported and the
    // mission's ending; the generator starts again from the game's seed, so that a mission started
    // again plays as it did.
    void clear();

    // The simulation's random numbers (SimRandom.h), seeded per game.
    SimRandom& random() { return random_; }
    const SimRandom& random() const { return random_; }
    uint64_t seed() const { return seed_; }
    // The game's seed; the generator starts from it now and at every clear.
    void setSeed(uint64_t seed) {
        seed_ = seed;
        random_.seed(seed);
    }

    Fights& fights() { return fights_; }
    // Shots, hits and deaths, for presentation to read.
    WorldEvents& events() { return events_; }
    const WorldEvents& events() const { return events_; }
    // Every object that entered, died or left since the last take, in order, once `keepObjectChanges`
    // was called (by presentation; a run without it keeps none).
    void keepObjectChanges() { keepObjectChanges_ = true; }
    void noteObjectChange(ObjectChange::Kind kind, uint32_t entityId) {
        if (keepObjectChanges_) objectChanges_.push_back({kind, entityId});
    }
    std::vector<ObjectChange> takeObjectChanges() { return std::exchange(objectChanges_, {}); }
    // The living units of `faction`.
    int countLivingUnits(UnitFaction faction) const;
    // A unit's death, for the mission (Mission::reportKills) to take.
    void reportKill(Unit* victim, Unit* killer) { kills_.emplace_back(victim, killer); }
    std::vector<UnitKill> takeKills() { return std::exchange(kills_, {}); }
    // The deaths the mission has not heard of yet (those of the last tick), in order.
    const std::vector<UnitKill>& pendingKills() const { return kills_; }
    // The message a mission ends with, shown until the world is cleared; empty while it runs.
    const std::string& endMessage() const { return endMessage_; }
    void setEndMessage(std::string message) { endMessage_ = std::move(message); }
    // What the mission asks the player to do (SetObjective), shown until the world is cleared.
    const std::string& objective() const { return objective_; }
    void setObjective(std::string text) { objective_ = std::move(text); }

    bool loadTerrain(const std::string& path);
    // The terrain a mission plays on, by name: the heights of "terrains/NAME/NAME.hff" and the navigation
    // mesh "NAME/humans". The navigation mesh is the chosen terrain's at once (units made after the
    // choice walk on it, and a simulation that is not ready waits for it); the heights load when
    // `applyTerrainChoice` runs. A name that is not a plain file name (letters, digits, '_' and '-')
    // is refused: false, and nothing changes.
    bool chooseTerrain(const std::string& name);
    // Whether `name` can name a terrain: a plain file name, as chooseTerrain takes.
    static bool isTerrainName(const std::string& name);
    // Loads the chosen terrain's heights when they are not the ones loaded, then waits until its
    // navigation mesh has loaded or failed to: so that the tick after a choice runs on the same world
    // however fast the loads were. False when the heights could not load (they stay as they were).
    bool applyTerrainChoice();
    const std::string& chosenTerrain() const { return chosenTerrain_; }
    // The closest terrain point between `from` and `to`.
    RaycastHit raycast(const glm::vec3& from, const glm::vec3& to) const;
    // Loads the chosen terrain's heights again from its file, keeping which tiles changed
    // (Terrain::heightChanges) for the next navigation rebuild. False when they could not load (they
    // stay as they were). Between ticks only: a tick walks on the heights it started with.
    bool reloadTerrain();
    // Starts building the navigation mesh again on the loader's thread (NavigationRebuildJob.h): only
    // the tiles whose heights changed since it was built, or the whole mesh when none did, then saved
    // where the navigation mesh manager loads it from. False while a rebuild runs or while the
    // navigation mesh resource holds no geometry. A failed build or save is logged.
    bool rebuildNavigationMesh();
    bool rebuildingNavigationMesh() const { return navigationRebuild_.running(); }
    // Called by the simulation at the start of every tick, before anything in it: swaps in a rebuilt
    // mesh that has finished, and logs it.
    void swapInRebuiltNavigation(uint64_t tick);
    // How many tiles the last rebuild swapped in built (-1 for a failed one); none before the first.
    std::optional<int> lastRebuiltTiles() const { return lastRebuiltTiles_; }

    Terrain& terrain() { return *terrain_; }
    const Terrain& terrain() const { return *terrain_; }
    const NavigationMeshManager::ResourcePtr& navigationMesh() const { return navigationMesh_; }
    // The crowd every unit stands and walks in, on the world's navigation mesh (UnitWalk.h).
    orvel::NavigationCrowd& crowd() { return crowd_; }

    // Bookkeeping, for tests and tools.
    size_t objectArraySize() const { return objects_.size(); }
    uint16_t objectCount() const { return slots_.count(); }
    const uint16_t* denseSlots() const { return slots_.handles(); }
    GameObject* objectAt(uint16_t slot) const { return slot < objects_.size() ? objects_[slot] : nullptr; }

private:
    SimServices services_;
    std::thread::id applicationThread_ = std::this_thread::get_id();
    std::unique_ptr<Terrain> terrain_;
    NavigationMeshManager::ResourcePtr navigationMesh_;
    std::string chosenTerrain_ = kDefaultTerrainName;
    // The terrain whose heights are loaded, by name; empty when they came from elsewhere (loadTerrain).
    std::string loadedTerrain_;
    orvel::NavigationCrowd crowd_;
    orvel::HandleHashMap<kIndexSlots, uint32_t> objectIndex_;
    orvel::HandleAlloc<kMaxObjects> slots_;
    std::vector<GameObject*> objects_;
    Fights fights_{*this};
    WorldEvents events_;
    std::vector<UnitKill> kills_;
    std::vector<ObjectChange> objectChanges_;
    bool keepObjectChanges_ = false;
    std::string endMessage_;
    std::string objective_;
    NavigationRebuildJob navigationRebuild_;
    std::optional<int> lastRebuiltTiles_;
    uint64_t seed_ = 0;
    SimRandom random_{seed_};
};

}  // namespace halvo
