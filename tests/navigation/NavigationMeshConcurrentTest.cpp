#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "halvo/resources/NavigationMeshManager.h"
#include "orvel/core/TaskScheduler.h"
#include "tests/navigation/NavigationTestSupport.h"

using namespace orvel;
using navtest::build;

namespace {

// Reloads replace the mesh while other threads query it. Every query must see one whole mesh: the
// path starts and ends where asked on either of the two meshes the file alternates between.
class NavigationMeshConcurrent : public ::testing::Test {
protected:
    void SetUp() override {
        NavigationMeshGeometry hills;
        NavigationMeshGeometry flat;
        ASSERT_TRUE(build(hills, navtest::gentleHills()));
        ASSERT_TRUE(build(flat, navtest::flatSquare()));
        hillsFile = directory.path() / "hills.navmesh";
        flatFile = directory.path() / "flat.navmesh";
        ASSERT_TRUE(hills.save(hillsFile));
        ASSERT_TRUE(flat.save(flatFile));
    }

    static void checkPath(const NavigationPath& path) {
        ASSERT_GT(path.corridorCount, 0);
        ASSERT_GT(path.pointCount, 100);
        const glm::vec3 first = path.points[0];
        const glm::vec3 last = path.points[size_t(path.pointCount - 1)];
        EXPECT_NEAR(first.x, kStart.x, 1e-3f);
        EXPECT_NEAR(first.z, kStart.z, 1e-3f);
        EXPECT_NEAR(last.x, kEnd.x, 1e-3f);
        EXPECT_NEAR(last.z, kEnd.z, 1e-3f);
    }

    // Between the flat square's height (0) and the hills' (about 1), within reach of both.
    static constexpr glm::vec3 kStart{-5.0f, 0.5f, -5.0f};
    static constexpr glm::vec3 kEnd{5.0f, 0.5f, 5.0f};

    navtest::TemporaryDirectory directory;
    std::filesystem::path hillsFile;
    std::filesystem::path flatFile;
};

TEST_F(NavigationMeshConcurrent, LoadsOnOneThreadWhileTwoOthersQuery) {
    NavigationMeshGeometry geometry;
    ASSERT_TRUE(geometry.load(flatFile));
    std::atomic<bool> done{false};
    std::atomic<int> loads{0};
    std::thread loader([&] {
        for (int i = 0; i < 40; ++i) {
            EXPECT_TRUE(geometry.load(i % 2 ? flatFile : hillsFile));
            loads.fetch_add(1);
        }
        done = true;
    });
    auto queries = [&] {
        NavigationPath path;
        int count = 0;
        while (!done.load() || count < 5) {
            findPath(path, geometry, kStart, kEnd);
            checkPath(path);
            ++count;
        }
    };
    std::thread other(queries);
    queries();
    loader.join();
    other.join();
    EXPECT_EQ(loads.load(), 40);
}

// Detour's query keeps its search state inside; two threads querying the same mesh at once must still
// get exactly the answer a lone query gets.
TEST_F(NavigationMeshConcurrent, TwoThreadsQueryingOneMeshGetTheLoneAnswer) {
    NavigationMeshGeometry geometry;
    ASSERT_TRUE(geometry.load(hillsFile));
    const glm::vec3 start(-20.0f, 1.0f, -20.0f);
    const glm::vec3 end(20.0f, 1.0f, 20.0f);
    NavigationPath reference;
    findPath(reference, geometry, start, end);
    ASSERT_GT(reference.pointCount, 100);
    std::atomic<int> mismatches{0};
    auto queries = [&] {
        NavigationPath path;
        for (int i = 0; i < 60; ++i) {
            findPath(path, geometry, start, end);
            if (path.pointCount != reference.pointCount || path.corridorCount != reference.corridorCount ||
                path.points != reference.points || path.corridor != reference.corridor) {
                mismatches.fetch_add(1);
            }
        }
    };
    std::thread other(queries);
    queries();
    other.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(NavigationMeshConcurrent, ManagerReloadsOnTheLoaderWhileTheApplicationThreadQueries) {
    const auto folder = directory.path() / "terrains";
    std::filesystem::create_directories(folder / "default");
    const auto humans = folder / "default" / "humans.navmesh";
    std::filesystem::copy_file(hillsFile, humans);

    auto scheduler = std::make_shared<TaskScheduler>(1);
    auto manager = std::make_shared<halvo::NavigationMeshManager>(scheduler);
    manager->addSearchPath(folder);
    auto resource = manager->get("default/humans");
    NavigationPath path;
    for (int frame = 0; frame < 300; ++frame) {
        if (frame % 10 == 0) {
            // The developer menu's reload; the file changes between reloads through save's rename.
            NavigationMeshGeometry source;
            ASSERT_TRUE(source.load(frame % 20 ? hillsFile : flatFile));
            ASSERT_TRUE(source.save(humans));
            manager->reloadAll();
        }
        if (auto geometry = resource->value()) {
            findPath(path, *geometry, kStart, kEnd);
            checkPath(path);
        }
    }
    scheduler->wait();
    ASSERT_NE(resource->value(), nullptr);
}

TEST_F(NavigationMeshConcurrent, BuildOnOneThreadWhileAnotherQueries) {
    NavigationMeshGeometry geometry;
    ASSERT_TRUE(geometry.load(hillsFile));
    std::atomic<bool> done{false};
    std::thread builder([&] {
        const auto flat = navtest::flatSquare();
        const auto hills = navtest::gentleHills();
        for (int i = 0; i < 6; ++i) {
            EXPECT_TRUE(build(geometry, i % 2 ? hills : flat));
        }
        done = true;
    });
    NavigationPath path;
    while (!done.load()) {
        findPath(path, geometry, kStart, kEnd);
        checkPath(path);
    }
    builder.join();
}

}  // namespace
