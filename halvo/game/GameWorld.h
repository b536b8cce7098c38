#pragma once

// Everything that exists in a running mission: the game objects, the terrain and the navigation mesh
// units walk on. Missions fill it through scripts; loading a mission empties it. It draws the terrain
// and three optional debug views, answers ray queries against the terrain and finds the game object of
// an entity. Application thread only.

#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "halvo/game/Fights.h"
#include "halvo/game/Terrain.h"
#include "halvo/game/WorldEvents.h"
#include "halvo/resources/NavigationMeshManager.h"
#include "halvo/sim/SimRandom.h"
#include "orvel/core/Handles.h"
#include "orvel/navigation/NavigationCrowd.h"
#include "orvel/render/Renderer.h"

namespace halvo {

class EngineContext;
class GameObject;
class Sky;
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

    explicit GameWorld(EngineContext* engine);
    ~GameWorld();
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    EngineContext& engine() const { return *engine_; }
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
    // The closest terrain point between `from` and `to`.
    RaycastHit raycast(const glm::vec3& from, const glm::vec3& to) const;
    // Builds the navigation mesh from the terrain and saves it where the navigation mesh manager loads
    // it from; does nothing while the navigation mesh resource holds no geometry. Returns false, and
    // logs why, when the mesh could not be built or saved.
    bool rebuildNavigationMesh();

    Terrain& terrain() { return *terrain_; }
    const Terrain& terrain() const { return *terrain_; }
    const NavigationMeshManager::ResourcePtr& navigationMesh() const { return navigationMesh_; }
    // The crowd every unit stands and walks in, on the world's navigation mesh (UnitWalk.h).
    orvel::NavigationCrowd& crowd() { return crowd_; }

    bool showNavigationMesh() const { return showNavigationMesh_; }
    void setShowNavigationMesh(bool show) { showNavigationMesh_ = show; }
    bool showTerrainBounds() const { return showTerrainBounds_; }
    void setShowTerrainBounds(bool show) { showTerrainBounds_ = show; }
    bool showPhysicsDebug() const { return showPhysicsDebug_; }
    void setShowPhysicsDebug(bool show) { showPhysicsDebug_ = show; }
    // The sky and the ground beyond the field (on unless the frame's benchmark measures without them).
    bool showSky() const { return showSky_; }
    void setShowSky(bool show) { showSky_ = show; }

    // Bookkeeping, for tests and tools.
    size_t objectArraySize() const { return objects_.size(); }
    uint16_t objectCount() const { return slots_.count(); }
    const uint16_t* denseSlots() const { return slots_.handles(); }
    GameObject* objectAt(uint16_t slot) const { return slot < objects_.size() ? objects_[slot] : nullptr; }

private:
    friend class orvel::RenderCallbackLink<GameWorld>;
    void render(orvel::RenderPass pass, const glm::mat4& view, const glm::mat4& projection);

    EngineContext* engine_;
    std::thread::id applicationThread_ = std::this_thread::get_id();
    std::unique_ptr<Terrain> terrain_;
    std::unique_ptr<Sky> sky_;
    NavigationMeshManager::ResourcePtr navigationMesh_;
    orvel::NavigationCrowd crowd_;
    orvel::HandleHashMap<kIndexSlots, uint32_t> objectIndex_;
    orvel::HandleAlloc<kMaxObjects> slots_;
    std::vector<GameObject*> objects_;
    bool showNavigationMesh_ = false;
    bool showTerrainBounds_ = false;
    bool showPhysicsDebug_ = false;
    bool showSky_ = true;
    Fights fights_{*this};
    WorldEvents events_;
    std::vector<UnitKill> kills_;
    std::string endMessage_;
    std::string objective_;
    uint64_t seed_ = 0;
    SimRandom random_{seed_};
    // Last, so that the renderer no longer reaches the world while its other members go.
    orvel::RenderCallbackLink<GameWorld> renderCallback_;
};

}  // namespace halvo
