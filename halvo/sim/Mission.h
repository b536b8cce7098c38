#pragma once

// A running mission: its script module, and whether its "LoadMission" has been called. The simulation
// (halvo/sim/Simulation.h) updates it once a tick: the function is called once, in the first update that
// finds the module loaded. From the next tick on, the mission's optional
// "void UpdateMission(float seconds)" is called once a tick with the tick's seconds of game time, so a
// mission can give orders and react over time, and its optional
// "void OnUnitKilled(Unit@ victim, Unit@ killer)" once for each unit that died (killer null when the
// mission itself set the victim's health to 0). The mission's clock counts game time from
// "LoadMission" on.

#include <memory>
#include <string>

#include <vector>

#include "halvo/ecs/RigidBodyComponentManager.h"
#include "halvo/script/ScriptManager.h"
#include "halvo/sim/Fights.h"

namespace halvo {

class Mission {
public:
    enum class State : uint32_t { WaitingForModule = 1, Loaded = 2 };
    static constexpr const char* kLoadFunction = "LoadMission";
    static constexpr const char* kUpdateFunction = "void UpdateMission(float)";
    static constexpr const char* kUnitKilledFunction = "void OnUnitKilled(Unit@, Unit@)";

    // `bodies` (may be empty): the rigid bodies the script's objects get; they enter the physics world
    // together once "LoadMission" has placed them.
    Mission(ScriptManager& scripts, const std::string& name,
            std::shared_ptr<RigidBodyComponentManager> bodies = nullptr);

    // Once a tick; `seconds` is the tick's game time.
    void update(float seconds = 0.0f);
    // The tick's game time passed, at the tick's end (from "LoadMission" on).
    void advanceClock(double seconds);
    // Tells the loaded mission of each death, in order; a mission not yet loaded hears of none.
    void reportKills(const std::vector<UnitKill>& kills);
    State state() const { return state_; }
    // The module, once it has loaded; null before.
    std::shared_ptr<ScriptingModule> module() const { return module_->value(); }
    // The held script resource.
    const ScriptManager::ResourcePtr& resource() const { return module_; }
    // Seconds the mission has run since its "LoadMission".
    double seconds() const { return seconds_; }
    // Goes on from a saved game: the mission counts as loaded ("LoadMission" is not called) and has run
    // `seconds`; with `loaded` false (a game saved before its first tick), "LoadMission" runs at the next.
    void resume(double seconds, bool loaded = true);

private:
    ScriptManager::ResourcePtr module_;
    std::shared_ptr<RigidBodyComponentManager> bodies_;
    State state_ = State::WaitingForModule;
    double seconds_ = 0.0;
};

}  // namespace halvo
