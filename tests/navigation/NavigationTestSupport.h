#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "halvo/game/NavigationRebuild.h"
#include "orvel/core/FileIO.h"
#include "orvel/navigation/NavigationMeshGeometry.h"
#include "tests/navigation/HeightGridSoup.h"

namespace navtest {

// A directory of its own under the system's temporary folder, removed with the object.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("orvel-navigation-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline bool build(orvel::NavigationMeshGeometry& geometry, const TriangleSoup& soup) {
    return geometry.build(halvo::kHumanNavigationParameters, soup.bounds, soup.vertices.data(), soup.vertexCount(),
                          soup.indices.data(), soup.indexCount());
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

}  // namespace navtest
