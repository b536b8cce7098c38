// The navigation mesh manager reloads on the loader thread while the application thread queries.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "halvo/resources/NavigationMeshManager.h"
#include "orvel/core/TaskScheduler.h"
#include "tests/navigation/NavigationTestSupport.h"

using namespace orvel;

namespace {

class NavigationMeshManagerConcurrent : public testsupport::TwoMeshFiles {};

TEST_F(NavigationMeshManagerConcurrent, ReloadsOnTheLoaderWhileTheApplicationThreadQueries) {
    const auto folder = directory.path() / "terrains";
    std::filesystem::create_directories(folder / "default");
    const auto humans = folder / "default" / "humans.navmesh";
    std::filesystem::copy_file(hillsFile, humans);

    // The one worker runs the loads and reloads, so they overlap with the path queries this thread
    // makes in the loop below.
    auto scheduler = std::make_shared<TaskScheduler>(1);
    auto manager = std::make_shared<halvo::NavigationMeshManager>(scheduler);
    manager->addSearchPath(folder);
    auto resource = manager->get("default/humans");
    NavigationPath path;
    for (int frame = 0; frame < 300; ++frame) {
        if (frame % 10 == 0) {
            // The developer menu's reload; the file changes between reloads through save's rename.
            NavigationMeshGeometry source;
            // Frames 0, 20, 40 and so on save the flat mesh and frames 10, 30, 50 the hills, so
            // successive reloads swap between two different meshes.
            ASSERT_TRUE(source.load(frame % 20 ? hillsFile : flatFile));
            ASSERT_TRUE(source.save(humans));
            manager->reloadAll();
        }
        // The value stays null until the first load has finished, so early frames may have nothing
        // to query.
        if (auto geometry = resource->value()) {
            findPath(path, *geometry, kStart, kEnd);
            checkPath(path);
        }
    }
    // Drains the queue, so the last check does not depend on how far the loader got.
    scheduler->wait();
    ASSERT_NE(resource->value(), nullptr);
}

}  // namespace
