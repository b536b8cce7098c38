/*
 * Checks how navigation meshes are found by name, loaded on a worker thread and reloaded in place.
 * The fixture builds two meshes in memory and points a manager at a temporary "terrains" folder;
 * its tests save a mesh to the file the manager looks for, wait on the scheduler and compare tile
 * bytes. The wait has to come before a value is read, because loads and reloads are queued tasks.
 * One test outside the fixture runs with neither a scheduler nor a search folder.
 */
#include <gtest/gtest.h>

#include "halvo/resources/NavigationMeshManager.h"
#include "orvel/core/TaskScheduler.h"
#include "tests/navigation/NavigationTestSupport.h"

using namespace orvel;
using halvo::NavigationMeshManager;
using testsupport::build;
using testsupport::tileBytes;

namespace {

class NavigationMeshManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(build(hills, testsupport::gentleHills()));
        ASSERT_TRUE(build(flat, testsupport::flatSquare()));
        manager->addSearchPath(directory.path() / "terrains");
        std::filesystem::create_directories(directory.path() / "terrains" / "default");
    }
    // Lets queued loads finish before the members they use are destroyed.
    void TearDown() override { scheduler->wait(); }

    std::filesystem::path humansFile() const { return directory.path() / "terrains" / "default" / "humans.navmesh"; }

    testsupport::TempDir directory;
    // Must be declared before the manager, whose initializer takes this pointer.
    std::shared_ptr<TaskScheduler> scheduler = std::make_shared<TaskScheduler>(1);
    std::shared_ptr<NavigationMeshManager> manager = std::make_shared<NavigationMeshManager>(scheduler);
    NavigationMeshGeometry hills;
    NavigationMeshGeometry flat;
};

TEST_F(NavigationMeshManagerTest, GetLoadsTheNamedFileFromTheSearchFolder) {
    ASSERT_TRUE(hills.save(humansFile()));
    auto resource = manager->get("default/humans");
    EXPECT_EQ(manager->get("default/humans"), resource);
    // The load data holds the path relative to the search folder, with the extension added; only
    // filePath joins it to the folder.
    EXPECT_EQ(manager->loadDataOf(resource->handle).path, std::filesystem::path("default/humans.navmesh"));
    scheduler->wait();
    auto geometry = resource->value();
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(tileBytes(*geometry), tileBytes(hills));
    EXPECT_EQ(manager->filePath(resource), humansFile());
}

TEST_F(NavigationMeshManagerTest, MissingFileLeavesTheResourceEmptyUntilAReloadFindsIt) {
    auto resource = manager->get("default/humans");
    scheduler->wait();
    EXPECT_EQ(resource->value(), nullptr);
    // Where a rebuild would save it: the file the manager looks for.
    EXPECT_EQ(manager->filePath(resource), humansFile());

    ASSERT_TRUE(flat.save(humansFile()));
    manager->reloadAll();
    scheduler->wait();
    ASSERT_NE(resource->value(), nullptr);
    EXPECT_EQ(tileBytes(*resource->value()), tileBytes(flat));
}

TEST_F(NavigationMeshManagerTest, RebuildSavedToTheFilePathIsWhatTheNextReloadShows) {
    ASSERT_TRUE(hills.save(humansFile()));
    auto resource = manager->get("default/humans");
    scheduler->wait();
    auto geometry = resource->value();
    ASSERT_NE(geometry, nullptr);

    // The rebuild: build into the held geometry, save where the manager reads.
    ASSERT_TRUE(build(*geometry, testsupport::flatSquare()));
    // Taken before the reload, which loads into this same geometry object and would leave nothing
    // independent to compare with.
    const auto rebuilt = tileBytes(*geometry);
    ASSERT_TRUE(geometry->save(manager->filePath(resource)));
    const auto before = geometry->data();

    manager->reloadAll();
    scheduler->wait();
    // Reloaded in place: the same geometry object, a new mesh with the rebuilt tile.
    EXPECT_EQ(resource->value(), geometry);
    EXPECT_NE(geometry->data(), before);
    EXPECT_EQ(tileBytes(*geometry), rebuilt);
}

TEST_F(NavigationMeshManagerTest, FailedReloadKeepsTheLoadedMesh) {
    ASSERT_TRUE(hills.save(humansFile()));
    auto resource = manager->get("default/humans");
    scheduler->wait();
    auto geometry = resource->value();
    ASSERT_NE(geometry, nullptr);
    const auto before = geometry->data();

    // Six bytes that do not form a mesh: the file is found, but reading it fails. The removal
    // further down covers the other case, where no file is found at all.
    ASSERT_TRUE(writeFile(humansFile(), "broken", 6));
    manager->reloadAll();
    scheduler->wait();
    EXPECT_EQ(resource->value(), geometry);
    EXPECT_EQ(geometry->data(), before);

    std::filesystem::remove(humansFile());
    manager->reloadAll();
    scheduler->wait();
    EXPECT_EQ(geometry->data(), before);
}

// With a null scheduler there is no queue to wait for, so the value is read straight after get.
// Both a resource whose file has no search folder and a null resource give an empty path.
TEST(NavigationMeshManagerPaths, WithoutSearchFoldersNothingLoadsAndNothingIsSaved) {
    auto manager = std::make_shared<NavigationMeshManager>(nullptr);
    auto resource = manager->get("default/humans");
    EXPECT_EQ(resource->value(), nullptr);
    EXPECT_TRUE(manager->filePath(resource).empty());
    EXPECT_TRUE(manager->filePath(nullptr).empty());
}

}  // namespace
