/*
 * Runs a mission's script through its module: the first update that finds the module calls the
 * load function, later ones the update function. The clock and the kill reports do nothing until
 * that first call has been made.
 */
#include "halvo/sim/Mission.h"

#include "halvo/script/ScriptingModule.h"

namespace halvo {

Mission::Mission(ScriptManager& scripts, const std::string& name, std::shared_ptr<RigidBodyComponentManager> bodies)
    : module_(scripts.get(name)), bodies_(std::move(bodies)) {}

void Mission::update(float seconds) {
    // The local pointer keeps the module alive until the script call returns, even if the resource
    // lets go of it.
    const std::shared_ptr<ScriptingModule> module = module_->value();
    if (!module) return;
    if (state_ == State::Loaded) {
        module->callFunction(kUpdateFunction, seconds);
        return;
    }
    {
        const RigidBodyComponentManager::WorldEntryBatch batch(bodies_);
        module->callFunction(kLoadFunction);
    }
    state_ = State::Loaded;
}

void Mission::advanceClock(double seconds) {
    if (state_ == State::Loaded) seconds_ += seconds;
}

void Mission::resume(double seconds, bool loaded) {
    state_ = loaded ? State::Loaded : State::WaitingForModule;
    seconds_ = seconds;
}

void Mission::reportKills(const std::vector<UnitKill>& kills) {
    if (kills.empty() || state_ != State::Loaded) return;
    const std::shared_ptr<ScriptingModule> module = module_->value();
    if (!module) return;
    for (const UnitKill& kill : kills) module->callFunction(kUnitKilledFunction, kill.victim(), kill.killer());
}

}  // namespace halvo
