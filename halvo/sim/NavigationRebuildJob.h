#pragma once

// "Rebuild navigation mesh" while the game goes on: the terrain's triangles and the tiles whose heights
// changed since the mesh was built are taken on the application thread, the mesh is built aside on the
// loader's thread (from the current mesh, so that every other tile is kept) and saved there, and the
// simulation swaps it in at the start of a tick (Simulation::runTick), never in the middle of one: what
// a tick's paths and crowd see is one mesh. A rebuild while a game runs is outside its determinism, as
// the reload of a simulation resource is: the log says so.
//
// Threading: start, running and finish on the application thread; the build on the loader's.

#include <memory>
#include <optional>

#include "halvo/resources/NavigationMeshManager.h"

namespace orvel {
class TaskScheduler;
}

namespace halvo {

class Terrain;

class NavigationRebuildJob {
public:
    // Starts the rebuild of the mesh `navigation` holds on `loader`. False, starting nothing, while one
    // runs, or when the resource holds no mesh yet. The terrain's changes are taken (forgotten by it).
    bool start(Terrain& terrain, const NavigationMeshManager::ResourcePtr& navigation, orvel::TaskScheduler& loader);
    // Whether a rebuild has been started and not yet swapped in.
    bool running() const { return state_ != nullptr; }
    // When the rebuild has finished: swaps the built mesh into the geometry it was started on and gives
    // the tiles built, or -1 when the build failed (the mesh stays as it was). Nothing while none runs
    // or the build is not done.
    std::optional<int> finish();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace halvo
