#include "halvo/sim/NavigationRebuildJob.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <vector>

#include "halvo/sim/NavigationRebuild.h"
#include "halvo/sim/Terrain.h"
#include "orvel/core/TaskScheduler.h"
#include "orvel/navigation/NavigationMeshGeometry.h"

namespace halvo {

struct NavigationRebuildJob::State {
    std::shared_ptr<orvel::NavigationMeshGeometry> target;
    std::array<float, 6> bounds{};
    TerrainNavigationGeometry soup;
    std::vector<TerrainHeightChange> changes;
    std::filesystem::path file;
    // Written by the loader's task before `done`; read once `done` is seen.
    orvel::NavigationMeshGeometry built;
    int tiles = -1;
    std::atomic<bool> done{false};
};

bool NavigationRebuildJob::start(Terrain& terrain, const NavigationMeshManager::ResourcePtr& navigation,
                                 orvel::TaskScheduler& loader) {
    if (state_ || !navigation) return false;
    std::shared_ptr<orvel::NavigationMeshGeometry> geometry = navigation->value();
    if (!geometry) return false;
    auto state = std::make_shared<State>();
    state->target = std::move(geometry);
    state->bounds = terrain.bounds();
    state->soup = terrain.navigationGeometry();
    state->changes = terrain.heightChanges();
    terrain.forgetHeightChanges();
    state->file = navigation->manager->filePath(navigation);
    // From the mesh in use: the tiles no change reaches are kept as they are.
    state->built.replaceData(state->target->data());
    loader.submit([state] {
        // A save folder of the user's may not hold the mesh's folder yet; a failure here shows in the save.
        if (state->file.has_parent_path()) {
            std::error_code ignored;
            std::filesystem::create_directories(state->file.parent_path(), ignored);
        }
        state->tiles = rebuildNavigationFrom(state->bounds, state->soup, state->changes, state->built, state->file);
        state->done.store(true, std::memory_order_release);
    });
    state_ = std::move(state);
    return true;
}

std::optional<int> NavigationRebuildJob::finish() {
    if (!state_ || !state_->done.load(std::memory_order_acquire)) return std::nullopt;
    const std::shared_ptr<State> state = std::move(state_);
    // A failed build leaves the mesh aside as it was, or half built: the mesh in use stays.
    if (state->tiles >= 0) state->target->replaceData(state->built.data());
    return state->tiles;
}

}  // namespace halvo
