#include "halvo/game/GameContext.h"

// The game context's missions: starting one, and what the running one reports.

#include "halvo/game/EngineContext.h"
#include "halvo/script/ScriptEngine.h"
#include "halvo/script/ScriptManager.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Mission.h"
#include "halvo/sim/Simulation.h"
#include "halvo/view/DrawnPoses.h"

namespace halvo {

void GameContext::loadMission(const std::string& name) {
    missionName_ = name;
    world_->clear();
    // A mission that does not choose its terrain plays on the default one.
    world_->chooseTerrain(GameWorld::kDefaultTerrainName);
    drawnPoses_->reset();
    feed_.clear();
    // The errors shown were the last run's.
    engine_->scriptEngine()->output().forgetErrors();
    // The new record first: the module the old one holds is then found again, not loaded anew, unless
    // its file has been edited since: then it is built again at once, so that the first tick runs the
    // new script (a build that fails leaves the old one running and says why).
    ScriptManager& scripts = *engine_->scriptManager();
    auto mission = std::make_unique<Mission>(scripts, name, engine_->rigidBodies());
    if (scripts.changedSinceBuild(mission->resource())) scripts.reloadNow(mission->resource());
    simulation_->startMission(std::move(mission));
}

std::string GameContext::scriptError() const { return engine_->scriptEngine()->output().latestError(); }

Mission* GameContext::mission() const { return simulation_->mission(); }

}  // namespace halvo
