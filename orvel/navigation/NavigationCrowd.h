#pragma once

// Local avoidance for agents that walk on one navigation mesh: Detour's crowd, told each frame where
// the bodies that physics moves actually stand, hands back the velocity each agent should walk at so
// that agents steer around each other before they touch. The crowd never moves a body itself.
//
// Threading: one owning thread calls every function (the game's application thread). `startUpdate`
// hands one step to the crowd's own worker thread and returns at once, so that the owner can step
// physics meanwhile; until that step ends the crowd's Detour state is the worker's, and every other
// call (the const ones too) first waits for it, so the owner never reads or writes it mid-step. The
// worker touches only the crowd's Detour state and the mesh, which the bundle keeps unchanged. The
// crowd keeps its own Detour queries; it never takes the mesh bundle's locked query.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include <glm/vec3.hpp>

#include <DetourNavMesh.h>

namespace orvel {

class NavigationMeshData;

// An agent of a crowd: its slot and the mesh bundle it was made on. A handle made on an earlier
// bundle (before a load or a rebuild of the mesh) is stale.
struct NavigationAgent {
    int slot = -1;
    uint64_t epoch = 0;
};

// The body an agent stands for and how fast it may walk (world units, seconds).
struct NavigationAgentShape {
    float radius = 0.35f;
    float height = 1.7f;
    float maxSpeed = 3.0f;
    float maxAcceleration = 24.0f;
};

class NavigationCrowd {
public:
    // Agent slots a crowd starts with, and the most it grows to. A full crowd doubles its slots when an
    // agent joins; that starts the crowd over, so every handle made before goes stale.
    static constexpr int kInitialCapacity = 256;
    static constexpr int kMaxCapacity = 32768;
    // The widest agent; it also sets how far from the mesh an agent may stand and still be placed on it.
    static constexpr float kMaxAgentRadius = 0.5f;
    // The fewest agents whose step `startUpdate` hands to the crowd's own thread.
    static constexpr int kOwnThreadAgents = 64;

    explicit NavigationCrowd(int capacity = kInitialCapacity);
    ~NavigationCrowd();
    NavigationCrowd(const NavigationCrowd&) = delete;
    NavigationCrowd& operator=(const NavigationCrowd&) = delete;

    // Agents walk on `data` from now on. Another bundle than the current one (the mesh was loaded again
    // or rebuilt) drops every agent, so that every handle made before goes stale; null drops them too.
    void bind(std::shared_ptr<const NavigationMeshData> data);
    const NavigationMeshData* data() const { return data_.get(); }

    // Drops every agent and starts over with the slots the crowd was made with, on the same bundle: a
    // crowd that has held other agents before (their slots, corridors, neighbours and path requests)
    // then steps as a new one. Every handle made before goes stale.
    void restart();

    // A standing agent at `position`; a handle that is not `alive` when the crowd is unbound or has
    // grown to its most slots, or when no polygon lies near `position`.
    NavigationAgent add(const glm::vec3& position, const NavigationAgentShape& shape);
    // Drops the agent (a stale handle is ignored) and resets the handle.
    void remove(NavigationAgent& agent);
    // Whether the handle names an agent of the current bundle that stands on the mesh. An agent whose
    // polygon went away, or that was pushed too far from the mesh, is no longer alive.
    bool alive(const NavigationAgent& agent) const;

    // The agent walks to `target` along `corridor`, the polygons from where it stands to the target's.
    // False, leaving the agent as it was, when the agent is not alive or the corridor is empty.
    bool walk(const NavigationAgent& agent, const glm::vec3& target, std::span<const dtPolyRef> corridor);
    // The agent stands: it wants no velocity, and walking agents steer around it.
    void stand(const NavigationAgent& agent);
    // Where the agent's body stands now; called before each update, which slides the agent's corridor
    // there first (so does a call of `add`, `remove` or `walk` in between).
    void place(const NavigationAgent& agent, const glm::vec3& position);
    // One step of steering for every agent.
    void update(float seconds);
    // The same step on the crowd's worker thread; the caller goes on at once (see the threading note).
    // A crowd of fewer than kOwnThreadAgents agents steps at once on the calling thread instead.
    void startUpdate(float seconds);
    // Returns once the step started last has ended (at once when none runs).
    void waitForUpdate() const;

    // Whether a standing agent stands close to the walking agent on its side towards `toward`, with less
    // room between them than the walker's width: the agent is held up by those who stand, not by walls.
    bool heldByStanding(const NavigationAgent& agent, const glm::vec3& toward) const;
    // The velocity the agent should walk at (zero for a handle that is not alive).
    glm::vec3 velocity(const NavigationAgent& agent) const;
    int agentCount() const;
    int capacity() const { return capacity_; }
    // Memory the crowd holds for each agent slot.
    static size_t bytesPerAgent();

    // Whether crowds spare the work that standing and lone agents need not do (on unless switched off,
    // for a comparison in one process): a standing agent looks for neighbours only within its own
    // reach, a walker that had no neighbour in the step before walks that step without avoidance, and
    // a body that stands where its agent already stands leaves the agent's corridor as it is. A crowd
    // steps the same, bit for bit, on every run either way.
    static void setSparing(bool on);
    static bool sparing();

    // While on, the crowd adds the time each step takes, on whichever thread runs it, to `stepTime`: for
    // the benchmarks that say where a tick goes. Off at first; a step never reads it.
    void timeSteps(bool on);
    std::chrono::steady_clock::duration stepTime() const;

private:
    struct Detour;
    // A fresh Detour crowd of `capacity_` slots on the bound bundle; every handle goes stale.
    void start();
    bool current(const NavigationAgent& agent) const;
    // Slides the corridors of the agents `place` was called for under their bodies.
    void applyPlacements();
    // Detour's step, after setting which walkers avoid others in it (see `setSparing`).
    void step(float seconds);
    // applyPlacements and step, timed when asked to be.
    void placeAndStep(float seconds);
    void workerMain();

    // The worker and what it is handed. `stepRequested_` and `stepSeconds_` are guarded by `mutex_`;
    // `stepping_` is the owner's own record that a step was started and not yet waited for.
    std::thread worker_;
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_, stepDone_;
    bool stepRequested_ = false;
    bool quitting_ = false;
    float stepSeconds_ = 0.0f;
    mutable bool stepping_ = false;
    // Only the thread that steps touches these while a step runs, as with the Detour state.
    bool timingSteps_ = false;
    std::chrono::steady_clock::duration stepTime_{};

    int initialCapacity_;
    int capacity_;
    int agents_ = 0;
    uint64_t epoch_ = 0;
    std::shared_ptr<const NavigationMeshData> data_;
    // Declared after the bundle, so that the crowd and its queries go before the mesh they point to.
    std::unique_ptr<Detour> detour_;
};

}  // namespace orvel
