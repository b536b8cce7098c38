#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace testsupport {

// A triangle soup laid out like the terrain's: a square grid of samples one unit apart centred on the
// origin, rows along z, triangles (a, a + 1, a + n) and (a + n + 1, a + n, a + 1) whose normals point up.
struct TriangleSoup {
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    float bounds[6] = {};

    int vertexCount() const { return int(vertices.size() / 3); }
    int indexCount() const { return int(indices.size()); }
};

inline TriangleSoup heightGridSoup(int side, const std::function<float(float x, float z)>& height,
                                   bool flipWinding = false) {
    TriangleSoup soup;
    const float half = float(side - 1) * 0.5f;
    float minY = height(-half, -half);
    float maxY = minY;
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) {
            const float wx = float(x) - half;
            const float wz = float(z) - half;
            const float wy = height(wx, wz);
            soup.vertices.insert(soup.vertices.end(), {wx, wy, wz});
            minY = std::min(minY, wy);
            maxY = std::max(maxY, wy);
        }
    }
    for (int row = 0; row + 1 < side; ++row) {
        for (int column = 0; column + 1 < side; ++column) {
            const uint16_t a = uint16_t(row * side + column);
            const uint16_t n = uint16_t(side);
            if (!flipWinding) {
                soup.indices.insert(soup.indices.end(), {a, uint16_t(a + 1), uint16_t(a + n)});
                soup.indices.insert(soup.indices.end(), {uint16_t(a + n + 1), uint16_t(a + n), uint16_t(a + 1)});
            } else {
                soup.indices.insert(soup.indices.end(), {a, uint16_t(a + n), uint16_t(a + 1)});
                soup.indices.insert(soup.indices.end(), {uint16_t(a + n + 1), uint16_t(a + 1), uint16_t(a + n)});
            }
        }
    }
    const float bounds[6] = {-half, minY, -half, half, maxY, half};
    std::copy(bounds, bounds + 6, soup.bounds);
    return soup;
}

// The terrain's 46 by 46 grid with gentle hills: heights are bytes scaled to 0..2 units, as the terrain
// stores them, and no slope exceeds about 5 degrees.
inline TriangleSoup gentleHills() {
    auto soup = heightGridSoup(46, [](float x, float z) {
        const float byte = std::round(128.0f + 40.0f * std::sin(x * 0.27f) * std::cos(z * 0.2f));
        return byte * (2.0f * 0.003921569f);
    });
    // The terrain reports its full height range as its bounds.
    soup.bounds[1] = 0.0f;
    soup.bounds[4] = 2.0f;
    return soup;
}

}  // namespace testsupport
