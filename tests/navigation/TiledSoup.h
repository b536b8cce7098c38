/*
 * Builds a square height grid as an indexed triangle list and hands it to the tiled navigation
 * mesh builder. wideHeightGridSoup samples the height function into the vertices, indices and
 * bounds of a WideTriangleSoup, and buildTiled passes that soup on by pointer with its counts. The
 * grid is centred on the origin with one unit between samples.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "orvel/navigation/NavigationMeshGeometry.h"
#include "tests/navigation/HeightGridSoup.h"

namespace testsupport {

// A height grid like `heightGridSoup`'s with 32-bit indices, for grids too large for 16-bit ones.
struct WideTriangleSoup {
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    float bounds[6] = {};

    int vertexCount() const { return int(vertices.size() / 3); }
    int indexCount() const { return int(indices.size()); }
};

inline WideTriangleSoup wideHeightGridSoup(int side, const std::function<float(float x, float z)>& height) {
    WideTriangleSoup soup;
    const float half = float(side - 1) * 0.5f;
    // The first corner's height seeds both limits; starting from zero would widen the bounds of a
    // grid that lies wholly above or below it.
    float minY = height(-half, -half), maxY = minY;
    soup.vertices.reserve(size_t(side) * size_t(side) * 3);
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) {
            const float wy = height(float(x) - half, float(z) - half);
            soup.vertices.insert(soup.vertices.end(), {float(x) - half, wy, float(z) - half});
            minY = std::min(minY, wy);
            maxY = std::max(maxY, wy);
        }
    }
    const uint32_t n = uint32_t(side);
    soup.indices.reserve(size_t(side - 1) * size_t(side - 1) * 6);
    for (uint32_t row = 0; row + 1 < n; ++row) {
        for (uint32_t column = 0; column + 1 < n; ++column) {
            const uint32_t a = row * n + column;
            // Both triangles of a cell wind the same way. With side 3, the first cell has a = 0
            // and gives 0, 1, 3 and 4, 3, 1.
            soup.indices.insert(soup.indices.end(), {a, a + 1, a + n, a + n + 1, a + n, a + 1});
        }
    }
    const float bounds[6] = {-half, minY, -half, half, maxY, half};
    std::copy(bounds, bounds + 6, soup.bounds);
    return soup;
}

inline bool buildTiled(orvel::NavigationMeshGeometry& geometry, const WideTriangleSoup& soup, float tileSize,
                       int threads = 1) {
    orvel::NavigationMeshBuildParameters parameters;
    parameters.tileSize = tileSize;
    return geometry.buildTiled(parameters, soup.bounds, soup.vertices.data(), soup.vertexCount(), soup.indices.data(),
                               soup.indexCount(), {}, threads);
}

}  // namespace testsupport
