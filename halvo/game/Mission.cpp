/*
 * Drives a mission's script: the first update that finds the module calls only the load function,
 * and later ones pass the frame's seconds to the update function.
 */
#include "halvo/game/Mission.h"

#include "halvo/script/ScriptingModule.h"

namespace halvo {

Mission::Mission(ScriptManager& scripts, const std::string& name) : module_(scripts.get(name)) {}

void Mission::update(float seconds) {
    const std::shared_ptr<ScriptingModule> module = module_->value();
    if (!module) return;
    if (state_ == State::Loaded) {
        module->callFunction(kUpdateFunction, seconds);
        return;
    }
    module->callFunction(kLoadFunction);
    state_ = State::Loaded;
}

}  // namespace halvo
