/*
 * Runs path queries against one shared NavigationMeshGeometry while another thread loads, builds
 * or queries too. Each thread fills a NavigationPath of its own, so the geometry is the only
 * navigation object they share; atomics carry the stop signal and the counts. The threads are
 * joined before the geometry goes out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "orvel/core/TaskScheduler.h"
#include "tests/navigation/NavigationTestSupport.h"

using namespace orvel;
using testsupport::build;

namespace {

class NavigationMeshConcurrent : public testsupport::TwoMeshFiles {};

TEST_F(NavigationMeshConcurrent, LoadsOnOneThreadWhileTwoOthersQuery) {
    NavigationMeshGeometry geometry;
    ASSERT_TRUE(geometry.load(flatFile));
    std::atomic<bool> done{false};
    std::atomic<int> loads{0};
    std::thread loader([&] {
        for (int i = 0; i < 40; ++i) {
            // Starts with the hills because the flat file is already loaded, so each load changes
            // the mesh. EXPECT and not ASSERT: leaving early would skip setting `done`, and the
            // query loops would never end.
            EXPECT_TRUE(geometry.load(i % 2 ? flatFile : hillsFile));
            loads.fetch_add(1);
        }
        done = true;
    });
    auto queries = [&] {
        NavigationPath path;
        int count = 0;
        // At least five queries per thread, even if the loader finishes first.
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
    // A long path, so that a disturbed search has many points in which to show.
    ASSERT_GT(reference.pointCount, 100);
    std::atomic<int> mismatches{0};
    auto queries = [&] {
        NavigationPath path;
        for (int i = 0; i < 60; ++i) {
            findPath(path, geometry, start, end);
            // Exact comparison: both threads ask the same question, so any difference means that
            // one search disturbed the other.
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

TEST_F(NavigationMeshConcurrent, BuildOnOneThreadWhileAnotherQueries) {
    NavigationMeshGeometry geometry;
    ASSERT_TRUE(geometry.load(hillsFile));
    std::atomic<bool> done{false};
    std::thread builder([&] {
        const auto flat = testsupport::flatSquare();
        const auto hills = testsupport::gentleHills();
        for (int i = 0; i < 6; ++i) {
            // Flat comes first, over the loaded hills, so each of the six builds changes the mesh
            // under the querying thread.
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
