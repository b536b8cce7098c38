#pragma once

// A running mission: its script module, and whether its "LoadMission" has been called. The function is
// called once, in the first frame whose update finds the module loaded.

#include <string>

#include "halvo/resources/ScriptManager.h"

namespace halvo {

class Mission {
public:
    enum class State : uint32_t { WaitingForModule = 1, Loaded = 2 };
    static constexpr const char* kLoadFunction = "LoadMission";

    Mission(ScriptManager& scripts, const std::string& name);

    void update();
    State state() const { return state_; }

private:
    ScriptManager::ResourcePtr module_;
    State state_ = State::WaitingForModule;
};

}  // namespace halvo
