#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "orvel/core/FileIO.h"
#include "orvel/navigation/NavigationMeshGeometry.h"
#include "support/TempDir.h"
#include "tests/navigation/HeightGridSoup.h"

namespace testsupport {

// The agent the tests build for: a soldier-sized agent, the engine's defaults.
inline constexpr orvel::NavigationMeshBuildParameters kAgent{};

inline bool build(orvel::NavigationMeshGeometry& geometry, const TriangleSoup& soup) {
    return geometry.build(kAgent, soup.bounds, soup.vertices.data(), soup.vertexCount(), soup.indices.data(),
                          soup.indexCount());
}

inline TriangleSoup flatSquare(int side = 21, float height = 0.0f) {
    return heightGridSoup(side, [height](float, float) { return height; });
}

inline std::vector<uint8_t> tileBytes(const orvel::NavigationMeshGeometry& geometry) {
    auto data = geometry.data();
    if (!data) {
        return {};
    }
    auto tile = data->tileData();
    return {tile.begin(), tile.end()};
}

// Two navigation mesh files, gentle hills and a flat square, for tests that reload one while others
// query it. Every query must see one whole mesh: the path starts and ends where asked on either.
class TwoMeshFiles : public ::testing::Test {
protected:
    void SetUp() override {
        orvel::NavigationMeshGeometry hills;
        orvel::NavigationMeshGeometry flat;
        ASSERT_TRUE(build(hills, gentleHills()));
        ASSERT_TRUE(build(flat, flatSquare()));
        hillsFile = directory.path() / "hills.navmesh";
        flatFile = directory.path() / "flat.navmesh";
        ASSERT_TRUE(hills.save(hillsFile));
        ASSERT_TRUE(flat.save(flatFile));
    }

    static void checkPath(const orvel::NavigationPath& path) {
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

    TempDir directory;
    std::filesystem::path hillsFile;
    std::filesystem::path flatFile;
};

}  // namespace testsupport
